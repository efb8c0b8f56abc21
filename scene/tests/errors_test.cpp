/*
 * Feeds the script engine broken scripts, missing files and bad object ids, then checks how it
 * reports them and whether it carries on. Most tests store a script with Script, start it with
 * RunScript and step it with RunToEnd; the message boxes, trace lines and end notices recorded by
 * the fixture are then compared. Others call the engine's error and text helpers directly, and the
 * last test checks the conversion between numbers and text without an engine.
 */
#include <cmath>

#include "scene/floattext.h"
#include "scene/tests/engine_fixture.h"

namespace scene_test {
namespace {

using Strings = std::vector<std::string>;

// The last field of the text, 12, comes from the Numline that ran just before, so a script without
// Numline would report 0 there. The box is shown and Refresh still runs, which proves that the
// reader stayed aligned after the bad opcode.
TEST_F(EngineTest, UnknownOpcodeReportsErrorOneAndGoesOn) {
  Script("MAIN", "Numline 12\n.i16 1019\nRefresh");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "vte4(|1019|MAIN|12)");
  EXPECT_EQ(boxes.boxes[0].caption, "vte8()");
  EXPECT_EQ(boxes.boxes[0].buttons, 3);
  EXPECT_EQ(boxes.boxes[0].icon, 16);
  EXPECT_EQ(Lines("LDE# **error**"),
            Strings{"LDE# **error** vte4(|1019|MAIN|12) (errno 1, function 1019) @ 12 (id -1/)"});
  EXPECT_EQ(Lines("LDE# Refresh").size(), 1u);   // only the opcode's 2 bytes were taken
}

TEST_F(EngineTest, MissingScriptReportsErrorThreeAndChangesNothing) {
  EXPECT_FALSE(vte.RunScript("NOSUCH", -1));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "vte1(T:\\DATA\\LDE\\NOSUCH)");
  EXPECT_EQ(trace.lines, Strings{"LDE# **error** vte1(T:\\DATA\\LDE\\NOSUCH) (errno 3)"});
  EXPECT_FALSE(vte.Timer->Enabled());
  EXPECT_FALSE(vte.Script.Loaded());
  // A step with no script loaded must not tell the host of an end, because no script ever began.
  vte.Step();
  EXPECT_EQ(host.ends, 0);
}

TEST_F(EngineTest, ScriptCutShortReportsErrorThreeAndEndsWhereItBreaks) {
  // The first cut leaves one byte where an opcode takes two. The others hold a whole opcode and
  // break off within or before its operands.
  const char* const cuts[] = {".bytes 0x49", ".i16 73\n.bytes 0xFF", ".i16 65, -1, 5\n.bytes 3",
                              ".i16 8, -1"};
  for (const char* cut : cuts) {
    SCOPED_TRACE(cut);
    host.ends = 0;
    boxes.boxes.clear();
    trace.lines.clear();
    Script("MAIN", std::string("Refresh\n") + cut);
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    RunToEnd();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "vte1(T:\\DATA\\LDE\\MAIN)");
    EXPECT_EQ(boxes.boxes[0].caption, "vte8()");
    EXPECT_EQ(boxes.boxes[0].icon, 16);
    EXPECT_EQ(Lines("LDE# Refresh").size(), 1u);   // what came before the cut ran
    EXPECT_EQ(Lines("LDE# **error** vte1(").size(), 1u);
    EXPECT_EQ(host.ends, 1);
    // The recorders are emptied at the top of the loop, but the engine's own state needs this
    // Reset before the next cut.
    vte.Reset();
  }
}

TEST_F(EngineTest, ObjectTableErrors) {
  std::string src = "Bmp[1].Bmp \"A\", 0, 0\nBmp[1].Bmp \"B\", 0, 0\nBmp[9].Show\n"
                    "Bmp[9].Clear\nBmp[9].Random\nBmp[1].Clear\nBmp[1].Bmp \"C\", 0, 0\n"
                    "Swap 1, 77\n";
  // Ids 100 to 200 make 101 objects, one more than the type holds, so id 200 is the one refused.
  for (int id = 100; id <= 200; ++id) src += "Avi[" + std::to_string(id) + "].Bmp \"A\", 0, 0\n";
  Script("MAIN", src);
  vte.RunScript("MAIN", -1);
  RunToEnd(1000);
  // No picture files here: every object made reports its missing picture.
  Strings texts;
  int missing = 0;
  for (const auto& b : boxes.boxes)
    if (b.text.rfind("vte2(", 0) == 0) ++missing;
    else texts.push_back(b.text);
  // Clear and Random on the unknown id 9 add no entry here; only Show and Swap report it.
  EXPECT_EQ(texts, (Strings{"vte5(B|1|Bmp|MAIN|0)", "vte6(9|Show|MAIN|0)", "vte6(77|Swap|MAIN|0)",
                            "vte7(100|Bmp|MAIN|0)"}));
  // Two Bmp objects get as far as loading, A and C, since B is refused for its duplicate id. The
  // Avi type adds 100.
  EXPECT_EQ(missing, 2 + 100);
  EXPECT_EQ(vte.Ids[2].Count, 1u);    // object 1 again, in its old slot
  EXPECT_EQ(vte.Ids[3].Count, 100u);  // the 101st is refused
}

// Since -1 marks a free slot, a plain search for id -1 would find the slot of the cleared Bmp 2
// and treat it as an object.
TEST_F(EngineTest, IdMinusOneNamesNoObject) {
  // Bmp 2 leaves a free slot, marked -1 in the id list.
  Script("MAIN", "Bmp[1].Bmp \"A\", 0, 0\nBmp[2].Bmp \"A\", 0, 0\nBmp[2].Clear\n"
                 "BmpExist -1 -> $0\nBmp[-1].Bmp \"B\", 0, 0\nBmp[-1].Show\nSwap -1, 1\n"
                 "Bmp[3].Bmp \"C\", 0, 0\n");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  Strings texts;
  for (const auto& b : boxes.boxes) texts.push_back(b.text);
  EXPECT_EQ(texts, (Strings{"vte2(BMP\\A.BMP)", "vte2(BMP\\A.BMP)", "vte7(-1|Bmp|MAIN|0)",
                            "vte6(-1|Show|MAIN|0)", "vte6(-1|Swap|MAIN|0)", "vte2(BMP\\C.BMP)"}));
  EXPECT_EQ(Var(0), "FALSE");
  EXPECT_EQ(vte.FindSlot(2, 3), 1);   // the free slot went to the next object
  EXPECT_EQ(vte.ZOrder[2].Count, 2u);
}

TEST_F(EngineTest, ErrorBoxPausesTheTimerAndRestoresIt) {
  vte.Timer->SetEnabled(true);
  vte.ShowError("x");
  vte.Timer->SetEnabled(false);
  vte.ShowError("y");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  // The timer was on before this first box, so false here means it was stopped while the box was
  // open.
  EXPECT_FALSE(boxes.boxes[0].timerWasEnabled);
  EXPECT_FALSE(vte.Timer->Enabled());
  vte.Timer->SetEnabled(true);
  vte.ShowError("z");
  EXPECT_TRUE(vte.Timer->Enabled());
}

// An unknown number still opens a box, only with no text, so callers needn't check the number
// first.
TEST_F(EngineTest, UnknownErrorNumbersGiveEmptyTexts) {
  vte.ReportError(99, 3, -1, "");
  vte.ReportFileError(7, "P");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "");
  EXPECT_EQ(boxes.boxes[1].text, "");
  vte.ReportFileError(2, "BMP\\X.BMP");
  EXPECT_EQ(boxes.boxes[2].text, "vte2(BMP\\X.BMP)");
}

TEST_F(EngineTest, SystemVariables) {
  env.config[0] = "FR";
  env.config[10] = "CH\\";
  std::string t = "MSG\\%LANG%\\%DIR%%DIR%X";
  // Only the first %DIR% is replaced; the second stays in the text as written.
  EXPECT_EQ(vte.ExpandSysVars(t), "MSG\\FR\\CH\\%DIR%X");
  EXPECT_EQ(vte.GetSysVar(16), "");
  EXPECT_EQ(vte.GetSysVar(-1), "");
  std::string blanks = "a b  c";
  EXPECT_EQ(TVTE::RemoveChar(blanks, ' '), "abc");
}

TEST(FloatTextTest, WritesTheGeneralFormat) {
  // At most 15 significant digits are written, so 0.1f shows its float rounding, and 1e15, which
  // needs 16 digits, changes to exponent form. Small values keep the plain form at 0.00001 but not
  // at 1e-7.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},          {2.5, "2.5"},          {100, "100"},
      {-3.25, "-3.25"},  {1e20, "1E20"},        {1e-7, "1E-7"},
      {0.00001, "0.00001"}, {double(0.1f), "0.100000001490116"},
      {123456789012345.0, "123456789012345"}, {1e15, "1E15"},
  };
  for (const auto& c : cases) EXPECT_EQ(scene::FloatToStr(c.first), c.second) << c.first;
  // The longest leading number counts and the rest is ignored: "-.5E1x" gives -0.5 * 10 = -5,
  // while "1e" drops its unfinished exponent and gives 1. "0x10" stops at the x.
  const std::pair<const char*, double> texts[] = {
      {"  2.5xyz", 2.5}, {"abc", 0.0},  {"1e", 1.0},    {"1.5e+", 1.5}, {"-.5E1x", -5.0},
      {"+3", 3.0},       {"7.", 7.0},   {".", 0.0},     {"- 1", 0.0},   {"0x10", 0.0},
      {"\t12 bar", 12.0}, {"", 0.0},
  };
  for (const auto& t : texts) EXPECT_DOUBLE_EQ(scene::CAtof(t.first), t.second) << t.first;
  EXPECT_EQ(scene::CAtof("1e400"), HUGE_VAL);
  EXPECT_DOUBLE_EQ(scene::CAtof(nullptr), 0.0);
}

}  // namespace
}  // namespace scene_test
