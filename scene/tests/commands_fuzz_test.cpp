// Scripts no course should hold: broken operands written byte by byte,
// and seeded random scripts over every command with extreme operands. The
// engine runs them on fake controls without a crash (the sanitizers watch
// in CI), and its object table stays consistent.
#include <cmath>
#include <cstring>

#include "core/config.h"
#include "scene/codes.h"
#include "scene/tests/display_fixture.h"

namespace scene_test {
namespace {

class HostileTest : public DisplayTest {
 protected:
  HostileTest() {
    Picture("BMP/A.BMP", Solid(10, 10, 0xFF0000));
    Picture("BMP/MASK/A.BMP", Solid(10, 10, 0));
    const char* chars = "0123456789#-";
    // One picture per character that a value display on "D" can draw, each in its own grey: '0' is
    // black, '9' is 0x999999 and '-', at index 11, is 0xBBBBBB.
    for (int k = 0; chars[k]; ++k) Picture(std::string("BMP/D") + chars[k] + ".BMP", Solid(4, 6, 0x111111u * uint32_t(k)));
    Picture("BMP/D.BMP", Solid(4, 6, 0xFFFFFF));
    Picture("BMP/F#00.BMP", Solid(10, 10, 0x00FF00));
    drive.write("AVI/CLIP.AVI", "RIFF");
    // The menu lines cover the odd shapes: a picture that exists, a path leading upwards, ":" with
    // neither caption nor picture, and "::", whose picture part is a lone colon.
    texts.catalogues["MSG\\\\VALVE.MSG"] = {"Valve:t", "H\nOpen:A\nShut:..\\..\\X\n:\n::"};
  }

  // The timer fires before the clock moves, so the first tick sees the time at which the script
  // was started.
  void Ticks(int n) {
    for (int k = 0; k < n; ++k) {
      vte.TimerTimer();
      clock.now += 50;
    }
  }

  // The object table's own rules, whatever the script did.
  void ExpectConsistent(const std::string& what) {
    for (int t = 0; t < scene::kTypeCount; ++t) {
      // An EXPECT does not stop the method, so the slot loop below bounds itself by kMaxSlots as
      // well as by Count.
      EXPECT_LE(vte.Ids[t].Count, uint32_t(TVTE::kMaxSlots)) << what;
      for (uint32_t k = 0; k < vte.ZOrder[t].Count; ++k) {
        const int slot = vte.ZOrder[t].Get(int32_t(k));
        // The drawing order holds slots, not ids. The range must be asserted before the slot is
        // used as an index; a failure leaves only this method, not the test that called it.
        ASSERT_TRUE(slot >= 0 && slot < TVTE::kMaxSlots) << what;
        EXPECT_NE(vte.Ids[t].Get(slot), -1) << what;
      }
      for (uint32_t k = 0; k < vte.Active[t].Count; ++k) {
        const int slot = vte.Active[t].Get(int32_t(k));
        ASSERT_TRUE(slot >= 0 && slot < TVTE::kMaxSlots) << what;
        // An active entry whose object is gone would leave the timer working on a null pointer.
        EXPECT_NE(vte.Objects[t][slot], nullptr) << what;
      }
      // Id -1 marks a free slot, and the two tables must agree both ways: no id without an object,
      // no object without an id.
      for (int s = 0; s < int(vte.Ids[t].Count) && s < TVTE::kMaxSlots; ++s)
        EXPECT_EQ(vte.Ids[t].Get(s) == -1, vte.Objects[t][s] == nullptr) << what << " " << t << "/" << s;
    }
    EXPECT_LE(vte.GaugeSlots.Count, uint32_t(TVTE::kMaxGauges)) << what;
    // The slot list, the gauge list and the controls still alive are counted separately; a gauge
    // leaked or freed twice would make them differ.
    EXPECT_EQ(vte.GaugeSlots.Count, vte.Gauges.size()) << what;
    EXPECT_EQ(controls.LiveGauges(), int(vte.GaugeSlots.Count)) << what;
  }
};

TEST_F(HostileTest, BrokenOperandsDoNoHarm) {
  const std::string longText(515, 'L');
  // The source is a std::string because some rows are put together around longText at run time.
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"real operands that are not finite",
       "Bmp[1].Bmp \"D\", 0, 0\nBmp[1].MetrixLin 0, 1, 0, 1, 1\n"
       ".i16 35, -1, 6\n.bytes 0 0 0xC0 0x7F\n.i16 6\n.bytes 0 0 0x80 0x7F\n"
       ".i16 5, 3, 5, 1, 5, 0, 1, 2\n"
       ".i16 40, -1, 6\n.bytes 0 0 0xC0 0x7F\n.i16 1, 2\n"
       ".i16 38, -1, 6\n.bytes 0 0 0x80 0xFF\n.i16 6\n.bytes 0 0 0xC0 0x7F\n.i16 5, 2, 5, 1, 1, 2\n"},
      {"huge value displays",
       "Bmp[1].Bmp \"D\", 0, 0\nBmp[1].MetrixLin -3e38, 3e38, 32767, 1, 0\n"
       "Bmp[1].MetrixExp 3e38, -3e38, -32768, -1, -1\nBmp[1].Alea -3e38, 3e38, 9, 0\n"},
      {"zero periods and durations",
       "Bmp[1].Bmp \"D\", 0, 0\nBmp[1].MetrixLin 0, 5, 0, 0, 0\nBmp[1].MetrixExp 0, 5, 0, 0, 0\n"
       "Bmp[1].Alea 0, 0, 0, 0\nBmp[1].Mask -32768\nBmp[1].Mask 32767\n"},
      {"extreme moves and sizes",
       "Bmp[1].Bmp \"A\", -32768, 32767\nBmp[1].MoveTo 32767, -32768, -32768\n"
       "Bmp[1].Height -32768, 32767\nBmp[1].Width 32767, -1\nBmp[1].Flat 32767, 1\n"
       "Bmp[1].Narrow -32768, 7\nBmp[1].Size -5, -5\nBmp[1].Restore\nBmp[1].Trunc 32767, 32767\n"
       "Bmp[1].Insert 32767\nBmp[1].Insert -32768\n"},
      {"long names everywhere",
       "Bmp[1].Bmp \"" + longText + "\", 0, 0\nBmp[2].Bmp \"A\", 0, 0\nBmp[2].Tag \"" + longText +
           "\"\nBmp[2].Hint \"" + longText + "\"\nBmp[2].Load \"" + longText + "\"\nBmp[2].ZoomBmp \"" +
           longText + "\", 2\nBmp[2].Mask \"" + longText + "\", 1\nBmp[2].SaveToFile \"" + longText +
           "\"\nAvi[3].Avi \"" + longText + "\", 0, 0, LOOP\nAvi[3].Avi \"" + longText + "\", 0, 0\n"},
      {"names that leave their directory",
       "Bmp[1].Bmp \"..\\..\\A\", 0, 0\nBmp[2].Bmp \"A\", 0, 0\nBmp[2].Mask \"..\\F\", 1\n"
       "Bmp[2].ZoomBmp \"..\\A\", 1\nBmp[2].Tag \"..\\VALVE\"\nBmp[2].Tag \"VALVE\"\n"},
      {"keyword indexes outside their lists",
       "Bmp[1].Bmp \"A\", 0, 0\n.i16 44, -1, 5, 99, 1, 2\n.i16 44, -1, 5, -7, 1, 2\n"
       ".i16 82, -1, 7\n.str \"CLIP\"\n.i16 5, 0, 5, 0, 5, 9, 3, 3\n"},
      {"objects of every type and the engine's own",
       "Background.Clear\nPanel.Clear\nBackground.MoveTo 5, 5, 5\nPanel.Height 10, 2\n"
       "Background.Mask 3\nPanel.GaugeCreateH 0, 0, 10, 0\nVar[4].Bmp \"A\", 0, 0\n"
       "Var[4].Mask 0\nVar[4].MetrixLin 0, 9, 0, 1, 1\nBackground.Color RED\nBackground.Fix\n"
       "Panel.Tag \"VALVE\"\nBackground.SetOpaque\nBackground.Update\nBackground.Load \"A\", 1, 1\n"},
      {"masks of everything, then the global mask commands",
       "Bmp[1].Bmp \"A\", 0, 0\nBmp[2].Bmp \"A\", 5, 5\nBmp[1].Mask 1\nBmp[2].Mask \"F\", 1\n"
       "ShowMask\nHideMask\nBmp[1].Mask 2\nClearAllMask\nClearAllMask\nShowMask\nClearAllBmp\n"},
      {"gauges beyond their limit, freed in every way",
       "Bmp[1].Bmp \"A\", 0, 0\nBmp[2].Bmp \"A\", 0, 0\nBmp[3].Bmp \"A\", 0, 0\n"
       "Avi[1].Bmp \"A\", 0, 0\nAvi[2].Bmp \"A\", 0, 0\nVar[1].Bmp \"A\", 0, 0\n"
       "Bmp[1].GaugeCreateH 0, 0, -5, 0\nBmp[2].GaugeCreateV 0, 0, 32767, 0\n"
       "Bmp[3].GaugeCreateH 0, 0, 1, 0\nAvi[1].GaugeCreateH 0, 0, 1, 0\n"
       "Avi[2].GaugeCreateH 0, 0, 1, 0\nVar[1].GaugeCreateH 0, 0, 1, 0\n"
       "Bmp[2].GaugeTrackBar 32767, -32768, 0\nBmp[2].Clear\nVar[1].GaugeCreateH 0, 0, 1, 0\n"
       "ClearAllAvi\nBmp[1].GaugeDelete\nBmp[1].GaugeDelete\nClearAllBmp\n"},
      {"deleting objects that animate",
       "Bmp[1].Bmp \"A\", 0, 0\nBmp[1].Alea 0, 9, 0, 1\nBmp[1].Clear\nBmp[2].Bmp \"A\", 0, 0\n"
       "Bmp[2].Mask 1\nClearAllBmp\nBmp[3].Bmp \"A\", 0, 0\nBmp[3].MoveTo 100, 100, 1\n"},
  };
  for (const Case& c : cases) {
    // Reset comes before each row, not after it, so that the consistency check sees the scene just
    // as the script left it.
    vte.Reset();
    scenec::CompileResult r = scenec::Compile(c.source, "MAIN");
    ASSERT_TRUE(r.ok()) << c.name << ": " << (r.errors.empty() ? "" : r.errors[0].Format());
    Raw("MAIN", r.bytes);
    ASSERT_TRUE(vte.RunScript("MAIN", -1)) << c.name;
    // 120 ticks move the fake clock on by 6000, which gives animations started by the script time
    // to act on the extreme values.
    Ticks(120);
    ExpectConsistent(c.name);
  }
}

// Random scripts over every object and global command.
class ScriptWriter {
 public:
  explicit ScriptWriter(uint32_t seed) : seed_(seed) {}

  // The text depends only on the seed and on the calls made before, so a failing seed gives the
  // same script again.
  std::string Script(int lines) {
    std::string out;
    for (int k = 0; k < lines; ++k) out += Line() + "\n";
    return out;
  }

 private:
  // Returns 0 to n - 1. n must not be 0, which would divide by zero; only 15 bits are drawn, so an
  // n above 32768 would never reach its upper values.
  uint32_t Next(uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return ((seed_ >> 16) & 0x7FFF) % n;
  }
  // The list must not be empty, since its size goes to Next as the divisor.
  std::string Pick(std::initializer_list<const char*> list) {
    uint32_t k = Next(uint32_t(list.size()));
    return *(list.begin() + k);
  }
  std::string Text() {
    // One text in twenty is 300 characters long; the others mix names that the fixture provides,
    // such as A and CLIP, with names it does not, such as NOPE.
    if (Next(20) == 0) return std::string(300, 'z');
    return Pick({"A", "D", "F", "NOPE", "", "..\\A", "%LANG%", "VALVE", "NOCAT", "CLIP", "ARROW", "curs7"});
  }
  std::string Int() {
    // A third of the integers are ordinary ones from -20 to 179; the rest come from a list that
    // holds both 16-bit limits.
    if (Next(3) == 0) return std::to_string(int(Next(200)) - 20);
    return Pick({"0", "1", "-1", "2", "3", "10", "100", "-32768", "32767", "5"});
  }
  std::string Real() { return Pick({"0", "1.5", "-2", "1e30", "-1e30", "0.001", "100", "7", "-0.5"}); }
  std::string Object() {
    static const char* types[] = {"Background", "Panel", "Bmp", "Avi", "Var"};
    // Index 2 is Bmp: six draws in ten take it outright and a fifth of the others land on it too,
    // about 68 percent together.
    const uint32_t t = Next(10) < 6 ? 2 : Next(5);
    // Background and Panel are written without an index half the time, so both spellings get
    // compiled.
    if (t < 2 && Next(2)) return types[t];
    // Indexes run from 0 to 5, and one time in eight are lowered by 2, which lets -2 and -1 occur.
    return std::string(types[t]) + "[" + std::to_string(int(Next(6)) - (Next(8) == 0 ? 2 : 0)) + "]";
  }

  std::string Line() {
    // The code is also the index into kOpcodes, so each command has the same chance and brings its
    // own operand letters.
    const int code = int(Next(scene::kCommandCount));
    const scene::OpcodeInfo& op = scene::kOpcodes[code];
    std::string s;
    if (!op.global) s = Object() + ".";
    s += op.name;
    for (int k = 0; k < op.count; ++k) {
      s += k ? ", " : " ";
      switch (op.letters[k]) {
        case 'S': s += "\"" + Text() + "\""; break;
        case 'R': s += Real(); break;
        case 'O': s += std::to_string(Next(6)); break;
        case 'M': {
          const auto& words = scene::Keywords(code);
          // A command without keywords gets a plain 0; drawing from its empty list would call
          // Next(0).
          s += words.empty() ? "0" : words[Next(uint32_t(words.size()))];
          break;
        }
        default: s += Int(); break;
      }
    }
    // Suspend and Timer keep their operands small, so that the script runs.
    if (code == scene::kCmdSuspend) s = "Suspend " + std::to_string(Next(3));
    // Only MAIN is stored by this test, so the call finds no script. Without the fixed name a
    // random text would decide what is called.
    if (code == scene::kCmdCall || code == scene::kCmdCallBack) s = "Call \"NOSUCH\"";
    // Added after the replacements above, so a rewritten line keeps its result variable if the
    // command has one.
    if (op.result) s += " -> $r";
    return s;
  }

  uint32_t seed_;
};

TEST_F(HostileTest, RandomScriptsOverEveryCommand) {
  env.config[kCfgLanguage] = "";
  // run adds up over all seeds. It must pass 4000 of the 12000 lines written, on average 20 of the
  // 60 in each script.
  size_t run = 0, gauges = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    vte.Reset();
    trace.lines.clear();
    // The factor moves neighbouring seeds apart; with this simple generator, seeds 1 and 2 would
    // otherwise begin with nearly the same draws.
    ScriptWriter w(seed * 7919u);
    const std::string source = w.Script(60);
    scenec::CompileResult r = scenec::Compile(source, "MAIN");
    // The whole source goes into the message, because a generated script can be read nowhere else.
    ASSERT_TRUE(r.ok()) << "seed " << seed << ": " << r.errors[0].Format() << "\n" << source;
    Raw("MAIN", r.bytes);
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    Ticks(150);
    ExpectConsistent("seed " + std::to_string(seed));
    // An ASSERT inside ExpectConsistent returns only from there, so the test has to ask for itself
    // whether to stop.
    if (HasFatalFailure()) return;
    // Counts executed instructions by their trace lines. The trace is emptied for each seed;
    // otherwise earlier lines would be counted again.
    for (const auto& l : trace.lines) run += l.find("), param ") != std::string::npos;
    gauges = controls.gauges.size();
  }
  // The scripts get far: most of their instructions ran, gauges were made.
  EXPECT_GT(run, size_t(200 * 20));
  EXPECT_GT(gauges, 0u);
}

}  // namespace
}  // namespace scene_test
