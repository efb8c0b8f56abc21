// Random valid scene scripts written in the text form, from a fixed seed:
// each compiles, disassembles back to the same bytes, and runs for a few
// hundred ticks with its end reported at most once and nothing run after it.
#include "scene/tests/engine_fixture.h"

namespace scene_test {
namespace {

class ProgramWriter {
 public:
  explicit ProgramWriter(uint32_t seed) : seed_(seed) {}

  std::string Program(bool mayCall) {
    mayCall_ = mayCall;
    out_.clear();
    labels_.assign(3, false);
    Body(0);
    // Every label a GoTo may name is defined once.
    for (size_t k = 0; k < labels_.size(); ++k)
      if (!labels_[k]) out_ += "L" + std::to_string(k) + ": NOP\n";
    return out_;
  }

 private:
  uint32_t Next(uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return ((seed_ >> 16) & 0x7FFF) % n;
  }
  std::string Var() { return "$" + std::string(1, char('a' + Next(3))); }
  std::string Id() { return std::to_string(1 + Next(4)); }
  std::string Tested() {
    switch (Next(3)) {
      case 0: return "%LANG% = \"FR\"";
      case 1: return "150 = \"\"";
      default: return Var() + (Next(2) ? " = \"TRUE\"" : " = \"YES\"");
    }
  }

  void Line(const std::string& s) { out_ += s + "\n"; }

  void Body(int depth) {
    const uint32_t n = 1 + Next(5);
    for (uint32_t k = 0; k < n; ++k) Statement(depth);
  }

  void Statement(int depth) {
    const uint32_t pick = Next(depth < 3 ? 26 : 22);
    if (pick == 0) {   // a label on the next statement
      const uint32_t l = Next(uint32_t(labels_.size()));
      if (!labels_[l]) {
        labels_[l] = true;
        out_ += "L" + std::to_string(l) + ": ";
      }
    }
    switch (pick) {
      case 0: case 1: Line("Refresh"); return;
      case 2: Line("Suspend " + std::to_string(Next(3))); return;
      case 3: Line("Sync"); return;
      case 4: Line("Timer " + std::to_string(10 + Next(70))); return;
      case 5: Line("BmpExist " + Id() + " -> " + Var()); return;
      case 6: Line("DialogBox \"q\", YESNO -> " + Var()); return;
      case 7: Line("Bmp[" + Id() + "].Bmp \"P\", 1, 2"); return;
      case 8: Line("Bmp[" + Id() + "].Clear"); return;
      case 9: Line("Bmp[" + Id() + "].Show"); return;
      case 10: Line("Bmp[" + Id() + "].BringFront"); return;
      case 11: Line("Swap " + Id() + ", " + Id()); return;
      case 12: Line("Play \"S\", ASYNC"); return;
      case 13: Line("ReadMessage 3 -> " + Var()); return;
      case 14: Line("Bmp[" + Id() + "].Zoom 1.5"); return;
      case 15: Line("Numline " + std::to_string(Next(500))); return;
      case 16: Line(Next(4) ? "NOP" : "Exit"); return;
      case 17: Line(Next(6) ? "TagEntete" : "Symbol"); return;
      case 18: Line("GoTo L" + std::to_string(Next(uint32_t(labels_.size())))); return;
      case 19:
        if (mayCall_) Line("Call \"SUB" + std::to_string(Next(3)) + "\"");
        else Line("Call \"SUB-\"");
        return;
      case 20: Line("ClearAllBmp"); return;
      case 21: Line("Bmp[" + Id() + "].Insert " + std::to_string(Next(6))); return;
      case 22:
        Line("If " + Tested() + (Next(2) ? " Then" : ""));
        Body(depth + 1);
        if (Next(2)) {
          Line("Else");
          Body(depth + 1);
        }
        Line("EndIf");
        return;
      case 23: {
        Line("Switch");
        const uint32_t cases = 1 + Next(3);
        for (uint32_t c = 0; c < cases; ++c) {
          Line("Case " + Tested());
          Body(depth + 1);
          Line("EndCase");
        }
        if (Next(2)) {
          Line("Default");
          Body(depth + 1);
        }
        Line("EndSwitch");
        return;
      }
      default: {
        const bool sync = Next(3) == 0;
        Line(std::string(sync ? "SyncLoop " : "Loop ") + std::to_string(Next(4)));
        Body(depth + 1);
        Line(sync ? "EndSyncLoop" : "EndLoop");
        return;
      }
    }
  }

  uint32_t seed_;
  bool mayCall_ = true;
  std::string out_;
  std::vector<bool> labels_;
};

TEST_F(EngineTest, RandomProgramsRunWithTheirEndReportedAtMostOnce) {
  ProgramWriter writer(2026);
  env.config[0] = "FR";
  int ended = 0;
  for (int n = 0; n < 150; ++n) {
    // Three scripts that the main one (and they themselves) may call.
    std::vector<std::string> sources;
    for (int s = 0; s < 3; ++s) sources.push_back(writer.Program(n % 2 == 0));
    sources.push_back(writer.Program(true));
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(sources[size_t(s)]);
      scenec::CompileResult r = scenec::Compile(sources[size_t(s)], "random");
      ASSERT_TRUE(r.ok()) << r.errors[0].Format();
      scenec::CompileResult again = scenec::Compile(scenec::Disassemble(r.bytes), "dis");
      ASSERT_TRUE(again.ok());
      ASSERT_EQ(again.bytes, r.bytes);
      Raw(s < 3 ? "SUB" + std::to_string(s) : "MAIN", r.bytes);
    }
    SCOPED_TRACE(sources[3]);
    host.ends = 0;
    trace.lines.clear();
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    size_t linesAtEnd = 0;
    for (int t = 0; t < 300; ++t) {
      vte.Step();
      clock.now += 50;
      ASSERT_LE(vte.CallLevel(), TVTE::kMaxCallLevel);
      ASSERT_LE(int(vte.LoopStack.Count), TVTE::kMaxLoopDepth);
      if (host.ends && !linesAtEnd) {
        linesAtEnd = trace.lines.size();
        EXPECT_EQ(vte.CallLevel(), 0);
        EXPECT_TRUE(vte.IsFinished());
      }
    }
    ASSERT_LE(host.ends, 1);
    // After the end nothing more is read.
    if (host.ends) {
      EXPECT_EQ(trace.lines.size(), linesAtEnd);
      ++ended;
    }
    vte.Reset();
  }
  // The programs are not all endless loops.
  EXPECT_GT(ended, 30);
}

}  // namespace
}  // namespace scene_test
