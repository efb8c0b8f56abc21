// Random valid scene scripts written in the text form, from a fixed seed:
// each compiles, disassembles back to the same bytes, and runs for a few
// hundred ticks with its end reported at most once and nothing run after it.
#include <set>

#include "scene/tests/engine_fixture.h"

namespace scene_test {
namespace {

// Writes scripts as text, drawing each choice from one running number sequence. Program starts the
// text and labels afresh but carries the sequence on, so successive programs differ while a whole
// run repeats exactly for the same seed. A GoTo may jump backwards, so a program need not end.
class ProgramWriter {
 public:
  explicit ProgramWriter(uint32_t seed) : seed_(seed) {}

  std::string Program(bool mayCall) {
    mayCall_ = mayCall;
    out_.clear();
    // One flag for each of L0, L1 and L2, set once the label is written, so that none is defined
    // twice.
    labels_.assign(3, false);
    Body(0);
    // Every label a GoTo may name is defined once.
    for (size_t k = 0; k < labels_.size(); ++k)
      if (!labels_[k]) out_ += "L" + std::to_string(k) + ": NOP\n";
    return out_;
  }

 private:
  // Gives 0 to n - 1; n must not be 0. The value is taken from the upper bits because the low bits
  // of such a generator repeat after short cycles.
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
    // Picks 22 and up open a block and are drawn only at depths 0 to 2, which limits blocks to
    // three levels and ends the recursion between Body and Statement.
    const uint32_t pick = Next(depth < 3 ? 26 : 22);
    // The label is written without a line end, and pick 0 then falls to Refresh below, giving for
    // example "L1: Refresh". If the label is taken already, a bare Refresh is written.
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
      // Without mayCall_ the script names SUB-, which the test does not store, so the call finds
      // no script; with it the name is one of SUB0 to SUB2, possibly the calling script itself.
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
        // Zero cases gives an empty Switch; a Default is written only after at least one Case.
        const uint32_t cases = Next(4);
        for (uint32_t c = 0; c < cases; ++c) {
          Line("Case " + Tested());
          Body(depth + 1);
          Line("EndCase");
        }
        if (cases > 0 && Next(2)) {
          Line("Default");
          Body(depth + 1);
        }
        Line("EndSwitch");
        return;
      }
      default: {
        // One loop in three is the sync form, and its closing word must match. The count runs from
        // 0 to 3, so a loop with count 0 is tried too.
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

// Each round stores four scripts, runs MAIN for a fixed number of steps and checks the engine's
// limits after every step. Since a program may loop for good, reaching the end is not required in
// a single round, only in more than 30 of the 150.
TEST_F(EngineTest, RandomProgramsRunWithTheirEndReportedAtMostOnce) {
  ProgramWriter writer(2026);
  env.config[0] = "FR";
  int ended = 0;
  for (int n = 0; n < 150; ++n) {
    // Three scripts that the main one (and they themselves) may call.
    std::vector<std::string> sources;
    // On even rounds the three scripts may call each other and themselves, which can drive the
    // call level up to its limit; on odd rounds only MAIN calls them.
    for (int s = 0; s < 3; ++s) sources.push_back(writer.Program(n % 2 == 0));
    sources.push_back(writer.Program(true));
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(sources[size_t(s)]);
      scenec::CompileResult r = scenec::Compile(sources[size_t(s)], "random");
      ASSERT_TRUE(r.ok()) << r.errors[0].Format();
      // The bytes are compared rather than the text, since the disassembly need not be spelled
      // like the source.
      scenec::CompileResult again = scenec::Compile(scenec::Disassemble(r.bytes), "dis");
      ASSERT_TRUE(again.ok());
      ASSERT_EQ(again.bytes, r.bytes);
      // The first three sources become SUB0 to SUB2 and the fourth, index 3, is MAIN.
      Raw(s < 3 ? "SUB" + std::to_string(s) : "MAIN", r.bytes);
    }
    SCOPED_TRACE(sources[3]);
    host.ends = 0;
    trace.lines.clear();
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    size_t linesAtEnd = 0;
    // The clock moves 50 on each step, so waits and timers can run out; 300 steps bound a program
    // that never ends.
    for (int t = 0; t < 300; ++t) {
      vte.Step();
      clock.now += 50;
      ASSERT_LE(vte.CallLevel(), TVTE::kMaxCallLevel);
      ASSERT_LE(int(vte.LoopStack.Count), TVTE::kMaxLoopDepth);
      // The length of the trace is noted at the first step that sees the end; the remaining steps
      // must not add a line to it.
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
    // A program may still be running after its 300 steps, so the engine is reset before the next
    // round.
    vte.Reset();
  }
  // The programs are not all endless loops.
  EXPECT_GT(ended, 30);
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

// Random structured programs without jumps of their own, run by the engine
// and by a plain reading of the text: the Timer values they set must come
// in the same order.
struct Test {
  int kind = 0;   // 0: %LANG% = "FR" (true), 1: 150 = "" (true), 2: $var = text
  int var = 0;
  std::string text;
};

// One statement of a program kept as a tree. The kind decides which of the other fields count;
// blocks hold their statements as nested lists.
struct Stmt {
  enum Kind { Timer, BmpExist, Dialog, Create, Clear, ClearAll, Exit, Plain, If, Switch, Loop };
  Kind kind = Plain;
  int value = 0;   // Timer value, object id, loop pass count
  int var = 0;     // result element
  std::string plain;
  Test test;
  bool hasElse = false, sync = false, hasDefault = false;
  std::vector<Stmt> body, other;                       // If: then, else; Loop: body; Switch: Default
  std::vector<std::pair<Test, std::vector<Stmt>>> cases;
};

// Builds the tree that both Write and Model read, so the engine and the model get the same
// program. There is no GoTo or Call and each loop has a fixed count, so every program ends.
class TreeWriter {
 public:
  explicit TreeWriter(uint32_t seed) : seed_(seed) {}
  std::vector<Stmt> Body(int depth) {
    std::vector<Stmt> out;
    // The outermost list has 4 to 7 statements and a nested one 1 to 4, so no block is empty.
    const uint32_t n = (depth == 0 ? 4 : 1) + Next(4);
    for (uint32_t k = 0; k < n; ++k) out.push_back(One(depth));
    return out;
  }

 private:
  uint32_t Next(uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return ((seed_ >> 16) & 0x7FFF) % n;
  }
  Test MakeTest() {
    Test t;
    t.kind = int(Next(4));
    // A draw of 3 is folded into 2, so half of the tests look at a variable and can fail; kinds 0
    // and 1 hold in every program.
    if (t.kind > 2) t.kind = 2;
    t.var = int(Next(3));
    const char* const texts[] = {"TRUE", "FALSE", "OK", ""};
    t.text = texts[Next(4)];
    return t;
  }
  Stmt One(int depth) {
    Stmt s;
    const uint32_t pick = Next(depth < 3 ? 13 : 10);
    switch (pick) {
      case 0: case 1: s.kind = Stmt::Timer; s.value = int(10 + Next(90)); break;
      case 2: s.kind = Stmt::BmpExist; s.value = int(1 + Next(3)); s.var = int(Next(3)); break;
      case 3: s.kind = Stmt::Dialog; s.var = int(Next(3)); break;
      case 4: s.kind = Stmt::Create; s.value = int(1 + Next(3)); break;
      case 5: s.kind = Stmt::Clear; s.value = int(1 + Next(3)); break;
      // Exit comes up in one of three such picks, which keeps most programs from being cut short
      // early.
      case 6: s.kind = Next(3) ? Stmt::ClearAll : Stmt::Exit; break;
      case 7: case 8: case 9: {
        const char* const plain[] = {"Refresh", "Sync", "NOP", "Suspend 1", "Numline 5", "TagEntete"};
        s.plain = plain[Next(6)];
        break;
      }
      case 10:
        s.kind = Stmt::If;
        s.test = MakeTest();
        s.body = Body(depth + 1);
        s.hasElse = Next(2) != 0;
        if (s.hasElse) s.other = Body(depth + 1);
        break;
      case 11: {
        s.kind = Stmt::Switch;
        const uint32_t cases = Next(4);
        // The braces fix the order of the draws: the test first, then the body.
        for (uint32_t c = 0; c < cases; ++c) s.cases.push_back({MakeTest(), Body(depth + 1)});
        s.hasDefault = cases > 0 && Next(2) != 0;
        if (s.hasDefault) s.other = Body(depth + 1);
        break;
      }
      default:
        s.kind = Stmt::Loop;
        s.sync = Next(3) == 0;
        s.value = int(1 + Next(3));
        s.body = Body(depth + 1);
        break;
    }
    return s;
  }
  uint32_t seed_;
};

std::string TestText(const Test& t) {
  if (t.kind == 0) return "%LANG% = \"FR\"";
  if (t.kind == 1) return "150 = \"\"";
  return "$" + std::to_string(t.var) + " = \"" + t.text + "\"";
}

// Appends the script text of the list to out and calls itself for nested blocks. The id string
// serves as Timer value, object id or loop count, depending on the kind.
void Write(const std::vector<Stmt>& list, std::string& out) {
  for (const Stmt& s : list) {
    const std::string var = "$" + std::to_string(s.var), id = std::to_string(s.value);
    switch (s.kind) {
      case Stmt::Timer: out += "Timer " + id + "\n"; break;
      case Stmt::BmpExist: out += "BmpExist " + id + " -> " + var + "\n"; break;
      case Stmt::Dialog: out += "DialogBox \"q\", YESNO -> " + var + "\n"; break;
      case Stmt::Create: out += "Bmp[" + id + "].Bmp \"P\", 0, 0\n"; break;
      case Stmt::Clear: out += "Bmp[" + id + "].Clear\n"; break;
      case Stmt::ClearAll: out += "ClearAllBmp\n"; break;
      case Stmt::Exit: out += "Exit\n"; break;
      case Stmt::Plain: out += s.plain + "\n"; break;
      case Stmt::If:
        out += "If " + TestText(s.test) + "\n";
        Write(s.body, out);
        if (s.hasElse) {
          out += "Else\n";
          Write(s.other, out);
        }
        out += "EndIf\n";
        break;
      case Stmt::Switch:
        out += "Switch\n";
        for (const auto& c : s.cases) {
          out += "Case " + TestText(c.first) + "\n";
          Write(c.second, out);
          out += "EndCase\n";
        }
        if (s.hasDefault) {
          out += "Default\n";
          Write(s.other, out);
        }
        out += "EndSwitch\n";
        break;
      case Stmt::Loop:
        out += (s.sync ? "SyncLoop " : "Loop ") + id + "\n";
        Write(s.body, out);
        out += s.sync ? "EndSyncLoop\n" : "EndLoop\n";
        break;
    }
  }
}

// What the text says, read plainly.
struct Model {
  std::vector<std::string> vars;
  // The ids created and not cleared since; BmpExist is answered from this set.
  std::set<int> bmps;
  std::vector<int> timers;
  bool stopped = false;

  // An index past the end appends at the end, not at that index. With no variables yet, storing
  // "OK" in $2 fills element 0: $0 then reads "OK" and $2 still reads as empty.
  void Store(int r, const std::string& t) {
    if (r < int(vars.size())) vars[size_t(r)] = t;
    else vars.push_back(t);
  }
  // Kinds 0 and 1 hold because the test sets the language to FR and element 150 counts as empty. A
  // variable beyond the list reads as empty text, so comparing it with "" holds.
  bool Holds(const Test& t) const {
    if (t.kind < 2) return true;
    return (t.var < int(vars.size()) ? vars[size_t(t.var)] : std::string()) == t.text;
  }
  void Run(const std::vector<Stmt>& list) {
    for (const Stmt& s : list) {
      // Checked before each statement, so an Exit deep in nested blocks also ends every list
      // around it.
      if (stopped) return;
      switch (s.kind) {
        case Stmt::Timer: timers.push_back(s.value); break;
        case Stmt::BmpExist: Store(s.var, bmps.count(s.value) ? "TRUE" : "FALSE"); break;
        case Stmt::Dialog: Store(s.var, "OK"); break;
        case Stmt::Create: bmps.insert(s.value); break;
        case Stmt::Clear: bmps.erase(s.value); break;
        case Stmt::ClearAll: bmps.clear(); break;
        case Stmt::Exit: stopped = true; break;
        case Stmt::Plain: break;
        case Stmt::If:
          if (Holds(s.test)) Run(s.body);
          else if (s.hasElse) Run(s.other);
          break;
        case Stmt::Switch: {
          bool matched = false;
          // Only the first case that holds is run, even if later ones would hold too.
          for (const auto& c : s.cases)
            if (Holds(c.first)) {
              Run(c.second);
              matched = true;
              break;
            }
          if (!matched && s.hasDefault) Run(s.other);
          break;
        }
        case Stmt::Loop:
          for (int k = 0; k < s.value && !stopped; ++k) Run(s.body);
          break;
      }
    }
  }
};

// Passes the interval on to the real timer and also records it, repeats included, since the order
// of all values is what the test compares.
struct RecordingTimer : scene::SceneTimer {
  void SetInterval(int ms) override {
    scene::SceneTimer::SetInterval(ms);
    set.push_back(ms);
  }
  std::vector<int> set;
};

TEST_F(EngineTest, RandomProgramsDoWhatTheirTextSays) {
  TreeWriter writer(77);
  RecordingTimer timer;
  ports.timer = &timer;
  // Bound again so that the engine takes up the recording timer in place of the fixture's.
  vte.Bind(ports);
  env.config[0] = "FR";
  env.flags = 0;   // no trace: the Timer values are the observation
  for (int n = 0; n < 300; ++n) {
    const std::vector<Stmt> program = writer.Body(0);
    std::string source;
    Write(program, source);
    SCOPED_TRACE(source);
    Script("MAIN", source);
    Model model;
    model.Run(program);
    vte.Reset();
    // Cleared after Reset, so that an interval set by the reset itself is not counted.
    timer.set.clear();
    host.ends = 0;
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    // The count is only a guard against hanging: these programs are finite, so the end must have
    // been reported exactly once by then.
    RunToEnd(100000);
    ASSERT_EQ(host.ends, 1);
    EXPECT_EQ(timer.set, model.timers);
  }
}

}  // namespace
}  // namespace scene_test
