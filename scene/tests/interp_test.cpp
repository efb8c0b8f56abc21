/*
 * Runs small scripts through the engine and checks order, control flow, variables, calls, waiting
 * and cleanup by what the fixture records. Script stores a source under a name, RunScript opens
 * it, and instructions run only as Step is called, at most one per step; RunToEnd repeats Step up
 * to a limit and returns the number of steps. Tests that must look between two instructions call
 * Step themselves. The trace shows which commands ran, and host.ends counts how often the host was
 * told of an end. Loops over several sources clear these recorders first, because the fixture
 * object lives for the whole test.
 */
#include <algorithm>
#include <cstring>

#include "scene/tests/engine_fixture.h"

namespace scene_test {
namespace {

using Strings = std::vector<std::string>;

// A name ending in a dash stands for no script: the call succeeds and the host hears of the end
// inside RunScript, before any step.
TEST_F(EngineTest, NameEndingInDashEndsAtOnceAndLoadsNothing) {
  EXPECT_TRUE(vte.RunScript("CH1-", -1));
  EXPECT_EQ(host.ends, 1);
  EXPECT_FALSE(vte.Script.Loaded());
  EXPECT_FALSE(vte.Timer->Enabled());
  EXPECT_TRUE(trace.lines.empty());
}

// Opening an empty script doesn't end it. The end is found only when the first step tries to read
// at offset 0, and the five later steps must not report it again.
TEST_F(EngineTest, EmptyScriptEndsOnceAtItsFirstStepAndStopsTheTimer) {
  Raw("EMPTY", {});
  ASSERT_TRUE(vte.RunScript("EMPTY", -1));
  EXPECT_TRUE(vte.Timer->Enabled());
  EXPECT_FALSE(vte.IsFinished() && host.ends);
  vte.Step();
  EXPECT_EQ(host.ends, 1);
  EXPECT_FALSE(vte.Timer->Enabled());
  EXPECT_TRUE(vte.IsFinished());
  for (int k = 0; k < 5; ++k) vte.Step();
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(trace.lines, (Strings{"LDE# open EMPTY @ -1", "LDE# read EMPTY @ 0"}));
}

TEST_F(EngineTest, EndIsReportedOnceWhileAnimationsRun) {
  Script("MAIN", "Bmp[1].Bmp \"A\", 0, 0");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  vte.Step();
  // An animation (a daemon, so the script does not wait) is running.
  vte.Objects[2][0]->D.Daemon = true;
  vte.Objects[2][0]->D.Complete = false;
  vte.Active[2].Insert(0, 0);
  RunToEnd();
  for (int k = 0; k < 3; ++k) vte.Step();
  EXPECT_EQ(host.ends, 1);
  EXPECT_TRUE(vte.Timer->Enabled());   // the tick goes on for the animation
}

// The running animation keeps the timer on, so ticks continue after both ends. The start of
// "NEXT-" adds its own end at once, giving 2, and the later steps must add none.
TEST_F(EngineTest, NoScriptAfterAnEndedOneIsReportedOnce) {
  Script("MAIN", "Bmp[1].Bmp \"A\", 0, 0");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  vte.Step();
  vte.Objects[2][0]->D.Daemon = true;   // an animation keeps the timer going
  vte.Objects[2][0]->D.Complete = false;
  vte.Active[2].Insert(0, 0);
  RunToEnd();
  ASSERT_EQ(host.ends, 1);
  EXPECT_TRUE(vte.RunScript("NEXT-", -1));
  EXPECT_EQ(host.ends, 2);
  for (int k = 0; k < 5; ++k) vte.Step();
  EXPECT_EQ(host.ends, 2);
  EXPECT_TRUE(vte.IsFinished());
}

TEST_F(EngineTest, TracesEveryInstructionWithItsLiterals) {
  Script("MAIN",
         "Bmp[12].Bmp \"LAMP\", 10, -20\n"
         "Bmp[12].Zoom 2.5\n"
         "Bmp[12].Step $1\n"
         "Suspend 0\n"
         "Numline 7\n"
         "TagEntete\n"
         "Background.Color RED\n"
         "TagEpitete\n"
         "Info 1, 2, 3, -4\n");
  ASSERT_TRUE(vte.RunScript("MAIN", 5000));   // beyond the end: from the start
  RunToEnd();
  EXPECT_EQ(Lines("LDE# open"), Strings{"LDE# open MAIN @ 5000"});
  // Only literals appear in the parentheses: Step $1 shows none, yet still counts as param 1. RED
  // is traced as its number 3, and Background appears under 3518, the id of the engine's own
  // object.
  EXPECT_EQ(Instructions(),
            (Strings{"LDE# 12.Bmp (LAMP 10 -20 ), param 3 (new object)",
                     "LDE# **error** vte2(BMP\\LAMP.BMP) (errno 2)",
                     "LDE# 12.Zoom (2.5 ), param 1 (sync 1, daemon 0)",
                     "LDE# 12.Step (), param 1 (sync 1, daemon 0)",
                     "LDE# Suspend (0 ), param 1",
                     "LDE# ##Numline (7 ), param 1",
                     "LDE# ##TagEntete (), param 0",
                     "LDE# ##TagEntete",
                     "LDE# 3518.Color (3 ), param 1 (sync 1, daemon 0)",
                     "LDE# ##TagEpitete (), param 0",
                     "LDE# ##TagEpitete",
                     "LDE# ##Info (1 2 3 -4 ), param 4"}));
  // One read line per instruction, with the offset where it starts, and
  // one for the end.
  Strings reads = Lines("LDE# read");
  ASSERT_EQ(reads.size(), 10u);
  EXPECT_EQ(reads[0], "LDE# read MAIN @ 0");
  EXPECT_EQ(reads[1], "LDE# read MAIN @ 23");
  EXPECT_EQ(vte.SourceLine, 7);
}

TEST_F(EngineTest, RunsAtMostOneInstructionPerStep) {
  Script("MAIN", "Refresh\nRefresh\nRefresh");
  vte.RunScript("MAIN", -1);
  vte.Step();
  vte.Step();
  EXPECT_EQ(Lines("LDE# Refresh").size(), 2u);
  EXPECT_EQ(host.ends, 0);
  // RunToEnd counts the step that finds the end too, so one remaining instruction takes two steps.
  EXPECT_EQ(RunToEnd(), 2);   // the third, then the end
  EXPECT_EQ(host.ends, 1);
}

TEST_F(EngineTest, NoTraceWithoutTheTraceFlag) {
  env.flags = 0;
  Script("MAIN", "Refresh");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_EQ(host.ends, 1);
}

// If, Else and the values it can test.
TEST_F(EngineTest, IfComparesVariablesAndSystemVariables) {
  // Config entry 5 is what %START% reads in the third test of the script.
  env.config[5] = "GO";
  // BmpExist on an object that was never made is used throughout as a simple way to put FALSE into
  // a variable. The last two tests hold because a plain number and a variable beyond the list both
  // read as an empty text.
  Script("MAIN",
         "BmpExist 1 -> $0\n"                       // element 0 := FALSE
         "If $0 = \"FALSE\"\n  Refresh\nEndIf\n"    // runs
         "If $0 = \"TRUE\"\n  Sync\nElse\n  Timer 60\nEndIf\n"
         "If %START% = \"GO\"\n  Timer 70\nEndIf\n"
         "If 150 = \"\"\n  Timer 80\nEndIf\n"
         "If $5 = \"\"\n  Timer 90\nEndIf\n");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  Strings cmds;
  for (const auto& l : Instructions())
    if (l.find("##") == std::string::npos) cmds.push_back(l);
  EXPECT_EQ(cmds, (Strings{"LDE# BmpExist (1 ), param 1", "LDE# Refresh (), param 0",
                           "LDE# Timer (60 ), param 1", "LDE# Timer (70 ), param 1",
                           "LDE# Timer (80 ), param 1", "LDE# Timer (90 ), param 1"}));
  // One sval line is written per test, in order, so index 2 is the %START% test.
  EXPECT_EQ(Lines("LDE# sval")[0], "LDE# sval:FALSE data:FALSE");
  EXPECT_EQ(Lines("LDE# sval")[2], "LDE# sval:GO data:GO");
  EXPECT_EQ(vte.Timer->Interval(), 90);
}

// Traced: the first Case matches and Timer 1 runs; at c2 the flag makes the engine pass the test,
// so Timer 2 runs although "NOPE" doesn't match. The GoTo clears the flag, so the test at c4 is
// made, fails and jumps to done.
TEST_F(EngineTest, CaseMatchedSkipsLaterTestsUntilAGoTo) {
  // Written with explicit jumps: after the first match every later Case
  // test is skipped, so both bodies run; a GoTo clears the flag.
  Script("MAIN",
         "BmpExist 1 -> $0\n"
         "Case $0, \"FALSE\", c2\n  Timer 1\n"
         "c2: Case $0, \"NOPE\", c3\n  Timer 2\n"
         "c3: GoTo c4\n"
         "c4: Case $0, \"NOPE\", done\n  Timer 3\n"
         "done: NOP\n");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  EXPECT_EQ(Lines("LDE# Timer"), (Strings{"LDE# Timer (1 ), param 1", "LDE# Timer (2 ), param 1"}));
  EXPECT_FALSE(vte.CaseMatched);
}

// The third Case would match as well, so Timer 3 would show that EndCase failed to leave the
// Switch. Timer 5 would show that the match flag survived into the second Switch, where a set flag
// skips the test and runs the body.
TEST_F(EngineTest, StructuredSwitchRunsOneCaseAndLeavesLaterSwitchesWorking) {
  Script("MAIN",
         "BmpExist 1 -> $0\n"
         "Switch\n"
         "Case $0 = \"TRUE\"\n  Timer 1\nEndCase\n"
         "Case $0 = \"FALSE\"\n  Timer 2\nEndCase\n"
         "Case $0 = \"FALSE\"\n  Timer 3\nEndCase\n"
         "Default\n  Timer 4\n"
         "EndSwitch\n"
         "Switch\n"
         "Case $0 = \"TRUE\"\n  Timer 5\nEndCase\n"
         "Default\n  Timer 6\n"
         "EndSwitch\n");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  EXPECT_EQ(Lines("LDE# Timer"), (Strings{"LDE# Timer (2 ), param 1", "LDE# Timer (6 ), param 1"}));
}

TEST_F(EngineTest, SwitchInsideAnotherTestsItsOwnCases) {
  // The outer Case has matched, so its flag is set when the inner Switch
  // starts; the inner cases must still be tested.
  const char* const inner =
      "  Switch\n  Case $0 = \"TRUE\"\n    Timer 1\n  EndCase\n"
      "  Case $0 = \"FALSE\"\n    Timer 2\n  EndCase\n  Default\n    Timer 3\n  EndSwitch\n";
  const std::string sources[] = {
      std::string("Switch\nCase $0 = \"FALSE\"\n") + inner + "EndCase\nEndSwitch\nTimer 9\n",
      std::string("Switch\nCase $0 = \"FALSE\"\nIf $0 = \"FALSE\"\nLoop 1\n") + inner +
          "EndLoop\nEndIf\nEndCase\nEndSwitch\nTimer 9\n",
      // An empty Switch in a Case body.
      "Switch\nCase $0 = \"FALSE\"\n  Switch\n  EndSwitch\n  Timer 2\nEndCase\n"
      "Case $0 = \"FALSE\"\n  Timer 3\nEndCase\nEndSwitch\nTimer 9\n",
      // In a Default body, where no Case has matched.
      std::string("Switch\nCase $0 = \"TRUE\"\n  Timer 7\nEndCase\nDefault\n") + inner +
          "EndSwitch\nTimer 9\n",
  };
  for (const std::string& body : sources) {
    trace.lines.clear();
    host.ends = 0;
    Script("MAIN", "BmpExist 1 -> $0\n" + body);
    vte.RunScript("MAIN", -1);
    RunToEnd();
    // Timer 1 here would mean that an inner test was skipped because of the outer match. In the
    // third source, Timer 3 would mean that the empty inner Switch made the outer one go on to its
    // second Case.
    EXPECT_EQ(Lines("LDE# Timer"), (Strings{"LDE# Timer (2 ), param 1", "LDE# Timer (9 ), param 1"}))
        << body;
    EXPECT_FALSE(vte.CaseMatched);
  }
}

// One script and the number of Refresh commands it must run; nested loops multiply, so 2 passes of
// 3 give 6.
struct LoopCase {
  const char* source;
  size_t refreshes;
};

TEST_F(EngineTest, LoopsRunTheirBodyTheirPassCount) {
  const LoopCase cases[] = {
      {"Loop 3\n  Refresh\nEndLoop", 3},
      {"Loop 1\n  Refresh\nEndLoop", 1},
      {"SyncLoop 2\n  Refresh\nEndSyncLoop", 2},
      {"Loop 2\n  Loop 3\n    Refresh\n  EndLoop\nEndLoop", 6},
      {"Loop 2\n  Refresh\nEndLoop\nLoop 2\n  Refresh\nEndLoop", 4},
  };
  for (const LoopCase& c : cases) {
    trace.lines.clear();
    host.ends = 0;
    Script("MAIN", c.source);
    vte.RunScript("MAIN", -1);
    RunToEnd();
    EXPECT_EQ(host.ends, 1) << c.source;
    EXPECT_EQ(Lines("LDE# Refresh").size(), c.refreshes) << c.source;
    // A finished loop must take its entry off the stack, or the entry would remain for whatever
    // loop comes next.
    EXPECT_EQ(vte.LoopStack.Count, 0u) << c.source;
  }
}

// A pass count of 0 means endless. RunToEnd therefore stops at its limit of 300 steps, and at no
// more than three steps a pass that is about 100 refreshes, hence the bound of 90.
TEST_F(EngineTest, LoopWithPassCountZeroNeverEnds) {
  Script("MAIN", "Loop 0\n  Refresh\nEndLoop");
  vte.RunScript("MAIN", -1);
  EXPECT_EQ(RunToEnd(300), 300);
  EXPECT_EQ(host.ends, 0);
  EXPECT_GT(Lines("LDE# Refresh").size(), 90u);
}

// Sync stands after the ending command in both scripts, so its absence from the trace proves that
// nothing more was read.
TEST_F(EngineTest, SymbolAndExitEndTheScript) {
  for (const char* src : {"Refresh\nSymbol\nSync", "Refresh\nExit\nSync"}) {
    trace.lines.clear();
    host.ends = 0;
    Script("MAIN", src);
    vte.RunScript("MAIN", -1);
    RunToEnd();
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(Lines("LDE# Sync").empty()) << src;
  }
}

TEST_F(EngineTest, ResultsReplaceOrAppendAndReferencesUseTheirOffsets) {
  Script("MAIN",
         "BmpExist 1 -> $0\n"        // [FALSE]
         "BmpExist 1 -> $9\n"        // 9 >= count: appended as element 1
         "Bmp[1].Bmp \"A\", 0, 0\n"
         "BmpExist 1 -> $0\n"        // element 0 replaced: [TRUE, FALSE]
         "BmpExist 1 -> &-4\n");     // negative: stored nowhere
  vte.RunScript("MAIN", -1);
  RunToEnd();
  // The index 9 was not kept: the value went to the next free element, 1, and no gap was filled.
  EXPECT_EQ(vte.Vars[0].Count, 2u);
  EXPECT_EQ(Var(0), "TRUE");
  EXPECT_EQ(Var(1), "FALSE");

  // A text reference v reads element v - 1; one beyond the list reads "".
  host.ends = 0;
  boxes.boxes.clear();
  Script("YES", "");
  Script("NUMS", "DialogBox \"a\", OK -> $0\nDialogBox \"b\", YESNO -> $1\n"
                 "Call &3\nCall &2\n");
  // Answer 1 is stored as OK and 6 as YES, so element 1 becomes the name of an existing script.
  // Call &3 reads element 2, which doesn't exist, and so fails on an empty name.
  boxes.answers = {1, 6};
  vte.RunScript("NUMS", -1);
  for (int k = 0; k < 4; ++k) vte.Step();
  EXPECT_EQ(boxes.boxes.size(), 3u);          // the two questions and the failed Call
  EXPECT_EQ(vte.Script.FileName(), "YES");        // Call &2 took element 1
}

// Raw reference v into the list [70, 80, 90]: a number reads element v
// (1 <= v <= count - 1), a text element v - 1 (1 <= v <= count).
TEST_F(EngineTest, ReferenceOffsetsDifferForNumbersAndTexts) {
  // Holds a raw reference with what the same number yields as a numeric and as a text operand.
  struct Ref {
    int v;
    int timer;          // Timer &v, N (an interval of 0 is kept at 1)
    const char* text;   // DialogBox &v, S
  };
  // For v = 1 the timer gets element 1, 80, while the box gets element 0, "70". For v = 3 the
  // number is out of range and reads 0, which the timer keeps at 1, but the text is still "90".
  const Ref refs[] = {{0, 1, ""},   {1, 80, "70"}, {2, 90, "80"},
                      {3, 1, "90"}, {4, 1, ""},    {-1, 1, ""}};
  for (const Ref& r : refs) {
    const std::string v = std::to_string(r.v);
    Script("MAIN", "Timer &" + v + "\nDialogBox &" + v + ", OK\n");
    boxes.boxes.clear();
    vte.RunScript("MAIN", -1);
    // The values go in after RunScript because a start from the host empties the list. Without
    // that, &4 would find a text left by an earlier round instead of "".
    for (const char* t : {"70", "80", "90"}) {
      char* copy = new char[3];
      std::memcpy(copy, t, 3);
      scene::Append(vte.Vars[0], copy);
    }
    vte.Step();
    vte.Step();
    EXPECT_EQ(vte.Timer->Interval(), r.timer) << r.v;
    ASSERT_EQ(boxes.boxes.size(), 1u) << r.v;
    EXPECT_EQ(boxes.boxes[0].text, r.text) << r.v;
  }
}

// One unit of Suspend is 50 ticks, so 20 units from 5000 end at 6000. The comparison is strict: at
// 6000 the script still waits, at 6001 it runs and WakeTick returns to 0, meaning no wait.
TEST_F(EngineTest, SuspendHoldsTheScriptForItsTicks) {
  Script("MAIN", "Suspend 20\nRefresh");
  vte.RunScript("MAIN", -1);
  clock.now = 5000;
  vte.Step();
  EXPECT_EQ(vte.WakeTick, 5000u + 20 * 50);
  trace.lines.clear();
  clock.now = 6000;   // not past the wake tick
  vte.Step();
  EXPECT_TRUE(trace.lines.empty());
  clock.now = 6001;
  vte.Step();
  EXPECT_EQ(Lines("LDE# Refresh").size(), 1u);
  EXPECT_EQ(vte.WakeTick, 0u);
}

// Comparing the two tick counts directly would end the wait too soon: 0xFFFFFFF0 is greater than
// 0x68 although only 80 of the 200 ticks have passed. The order must be judged in a way that
// survives the 32-bit wrap.
TEST_F(EngineTest, SuspendEndsOnTimeAcrossTheTickCountWrap) {
  Script("MAIN", "Suspend 4\nRefresh");
  vte.RunScript("MAIN", -1);
  clock.now = 0xFFFFFFA0u;
  vte.Step();
  EXPECT_EQ(vte.WakeTick, 0x68u);   // 0xFFFFFFA0 + 4 * 50, wrapped
  clock.now = 0xFFFFFFF0u;   // before the wrap, still waiting
  vte.Step();
  EXPECT_TRUE(Lines("LDE# Refresh").empty());
  clock.now = 0x10;          // after the wrap, not yet past the wake tick
  vte.Step();
  EXPECT_TRUE(Lines("LDE# Refresh").empty());
  clock.now = 0x69;
  vte.Step();
  EXPECT_EQ(Lines("LDE# Refresh").size(), 1u);
}

TEST_F(EngineTest, SyncAndObjectCommandsWaitForBmpAnimations) {
  Script("MAIN",
         "Bmp[1].Bmp \"A\", 0, 0\nBmp[2].Bmp \"B\", 0, 0\n"
         "Sync\nRefresh\nBmp[1].Show\nRefresh\n");
  vte.RunScript("MAIN", -1);
  vte.Step();
  vte.Step();
  // These references point into the objects in slots 0 and 1, which stay in place because the
  // script clears neither.
  Data& a = vte.Objects[2][0]->D;
  Data& b = vte.Objects[2][1]->D;
  a.Complete = false;                 // object 1 is moving
  vte.Active[2].Insert(0, 0);
  b.Complete = false;                 // object 2 is under a daemon animation
  b.Daemon = true;
  vte.Active[2].Insert(1, 1);
  vte.Step();                         // Sync
  trace.lines.clear();
  for (int k = 0; k < 3; ++k) vte.Step();
  EXPECT_TRUE(trace.lines.empty());   // waits without reading
  // Object 2 is still unfinished at this point, so the next step also proves that a daemon
  // animation doesn't hold up Sync.
  a.Complete = true;
  vte.Step();                         // ready again: Refresh
  EXPECT_EQ(Lines("LDE# Refresh").size(), 1u);

  // An object command on the moving object is retried each tick.
  a.Complete = false;
  // Clearing the trace here makes the read counts below cover only the Show command.
  trace.lines.clear();
  vte.Step();
  vte.Step();
  vte.Step();
  EXPECT_EQ(Lines("LDE# read MAIN @").size(), 1u);   // step 2 holds the next tries
  EXPECT_TRUE(Lines("LDE# 1.Show").empty());
  a.Complete = true;
  vte.Step();
  EXPECT_EQ(Lines("LDE# read MAIN @").size(), 2u);
  EXPECT_EQ(Lines("LDE# 1.Show").size(), 1u);
}

// Variables and calls go by level: SUB writes to Vars[1], not to the caller's list. On return the
// caller is opened again by its full path at offset 18, just past its Call, which is why Timer 88
// runs once and the Call isn't repeated.
TEST_F(EngineTest, CallRunsTheCalledScriptAndReturnsAfterTheCall) {
  Script("SUB", "BmpExist 5 -> $0\nTimer 77");
  Script("MAIN", "BmpExist 1 -> $0\nCall \"SUB\"\nTimer 88");
  vte.RunScript("MAIN", -1);
  vte.Step();
  vte.Step();
  EXPECT_EQ(vte.CallLevel(), 1);
  EXPECT_EQ(vte.Vars[1].Count, 0u);   // the called level starts empty
  RunToEnd();
  EXPECT_EQ(Lines("LDE# Timer"), (Strings{"LDE# Timer (77 ), param 1", "LDE# Timer (88 ), param 1"}));
  EXPECT_EQ(Lines("LDE# open"),
            (Strings{"LDE# open MAIN @ -1", "LDE# open SUB @ -1",
                     "LDE# open T:\\DATA\\LDE\\MAIN @ 18"}));
  EXPECT_EQ(vte.Vars[0].Count, 0u);   // the caller's variables are empty after the return
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(vte.CallLevel(), 0);
}

// Exit ends only the level it runs in. The host is told once, when MAIN itself ends.
TEST_F(EngineTest, ExitInACalledScriptReturnsToTheCaller) {
  Script("SUB", "Exit\nTimer 77");
  Script("MAIN", "Call \"SUB\"\nTimer 88");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  EXPECT_EQ(Lines("LDE# Timer"), Strings{"LDE# Timer (88 ), param 1"});
  EXPECT_EQ(host.ends, 1);
}

// Reset registers the ids 3518 and 450 even before an image and a panel are set, but leaves their
// objects null. The first Reset after both are set creates them; later ones keep the same
// background object while removing the objects of type 2.
TEST_F(EngineTest, ResetMakesTheEnginesOwnObjectsOnceAttached) {
  TVTE fresh;
  fresh.Reset();
  EXPECT_EQ(fresh.Ids[0].Count, 1u);
  EXPECT_EQ(fresh.Ids[0].Get(0), 3518);
  EXPECT_EQ(fresh.Ids[1].Get(0), 450);
  EXPECT_EQ(fresh.Objects[0][0], nullptr);   // not attached yet
  fresh.SetImage(&imageStandIn);
  fresh.SetPanel(&panelStandIn);
  fresh.Reset();
  Sprite* background = fresh.Objects[0][0];
  ASSERT_NE(background, nullptr);
  ASSERT_NE(fresh.Objects[1][0], nullptr);
  EXPECT_EQ(fresh.CreateObject(2, 5, 0, 2, ""), 0);
  fresh.Reset();
  EXPECT_EQ(fresh.Objects[0][0], background);   // kept by every later reset
  EXPECT_EQ(fresh.Objects[2][0], nullptr);
  EXPECT_EQ(fresh.Ids[2].Count, 0u);
  EXPECT_EQ(fresh.ZOrder[0].Count, 1u);
  EXPECT_FALSE(fresh.Timer->Enabled());
  EXPECT_EQ(fresh.Timer->Interval(), 50);
}

// Ids 1 to 5 take slots 0 to 4. DeleteObject is given a slot, so 3 removes id 4, and the new id 9
// lands in that slot. Its z-order entry goes to the end of the list, so an object's slot says
// nothing about its depth.
TEST_F(EngineTest, FreedSlotIsReusedAndDrawnInFront) {
  for (int id = 1; id <= 5; ++id) ASSERT_EQ(vte.CreateObject(2, id, 0, 2, ""), id - 1);
  vte.DeleteObject(2, 3);
  EXPECT_EQ(vte.Ids[2].Get(3), -1);
  EXPECT_EQ(vte.CreateObject(2, 9, 0, 2, ""), 3);
  EXPECT_EQ(vte.ZOrder[2].Get(int32_t(vte.ZOrder[2].Count) - 1), 3);
  // Deleting the whole type empties the id list instead of leaving -1 marks, so numbering starts
  // again at slot 0.
  vte.DeleteType(2);
  EXPECT_EQ(vte.Ids[2].Count, 0u);
  EXPECT_EQ(vte.CreateObject(2, 4, 0, 2, ""), 0);
}

TEST_F(EngineTest, FailedCallGoesOnOnceWithTheCaller) {
  Script("MAIN", "Call \"NOSUCH\"\nTimer 88");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "vte1(T:\\DATA\\LDE\\NOSUCH)");
  EXPECT_EQ(Lines("LDE# Timer").size(), 1u);
  // The only open line is MAIN's: a failed call neither traces an open nor opens the caller again.
  EXPECT_EQ(Lines("LDE# open").size(), 1u);
  EXPECT_EQ(host.ends, 1);
}

// The failed Call must leave the open file, its name and its path alone, because the later
// catalogue name and the return from SUB are both built from them.
TEST_F(EngineTest, FailedCallLeavesTheCallerAsItWas) {
  Script("MAIN", "Call \"NOSUCH\"\nReadMessage 4 -> $0\nCall \"SUB\"\nReadMessage 5 -> $0");
  Script("SUB", "Refresh");
  vte.RunScript("MAIN", -1);
  vte.Step();
  EXPECT_TRUE(vte.Script.Opened());
  EXPECT_EQ(vte.Script.FileName(), "MAIN");
  EXPECT_EQ(vte.Script.FullPath(), "T:\\DATA\\LDE\\MAIN");
  RunToEnd();
  // The caller's own catalogue is read after the failed call, and the
  // caller is returned to after the call that worked.
  EXPECT_EQ(texts.reads, (Strings{"MSG\\\\MAIN.MSG", "MSG\\\\MAIN.MSG"}));
  EXPECT_EQ(Var(0), "msg5");
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(host.ends, 1);
}

// From the host, a name ending in a dash is reported as an end. Inside a Call it must not be, or
// the host would hear of an end while the caller still has commands to run.
TEST_F(EngineTest, CallOfNoScriptGoesOnOnceWithTheCaller) {
  Script("MAIN", "Call \"SUB-\"\nTimer 88");
  vte.RunScript("MAIN", -1);
  vte.Step();
  EXPECT_EQ(host.ends, 0);   // the caller has not ended
  EXPECT_EQ(vte.CallLevel(), 0);
  RunToEnd();
  EXPECT_EQ(Lines("LDE# Timer").size(), 1u);
  EXPECT_EQ(Lines("LDE# open").size(), 1u);
  for (int k = 0; k < 3; ++k) vte.Step();
  EXPECT_EQ(host.ends, 1);
}

TEST_F(EngineTest, ReturnToAnUnreadableCallerEndsTheScriptOnce) {
  Script("SUB", "Refresh");
  Script("MAIN", "Call \"SUB\"\nTimer 88");
  vte.RunScript("MAIN", -1);
  vte.Step();
  // Deleting the caller's file while SUB is current makes the return fail, since returning opens
  // the caller again. The engine then reports the file and gives up that level rather than trying
  // again.
  std::filesystem::remove(drive.host("DATA/LDE/MAIN"));
  RunToEnd();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "vte1(T:\\DATA\\LDE\\MAIN)");
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(vte.CallLevel(), 0);
  EXPECT_TRUE(Lines("LDE# Timer").empty());
}

// The five opens are the host's start plus four calls. The fifth call is refused with its level,
// 5, in the text, after which the levels end one after another and the host is told once.
TEST_F(EngineTest, CallsNestAtMostFourDeep) {
  Script("SELF", "Call \"SELF\"");
  vte.RunScript("SELF", -1);
  RunToEnd();
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(Lines("LDE# open SELF").size(), 5u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "vte7(5|Call|SELF|0)");
  EXPECT_EQ(vte.CallLevel(), 0);
}

TEST_F(EngineTest, ScriptNamesStayInTheScriptDirectory) {
  // This file really exists one level above the script directory, so the refusal of "..\SECRET"
  // can't be put down to a missing file.
  drive.write("DATA/SECRET", "x");
  Script("SUB", "Timer 5");
  drive.write("DATA/LDE/DIR/INNER", "");
  for (const char* name : {"..\\SECRET", "C:\\ETC\\PASSWD", "\\ETC\\PASSWD", "DIR\\..\\..\\SECRET"}) {
    boxes.boxes.clear();
    EXPECT_FALSE(vte.RunScript(name, -1)) << name;
    EXPECT_EQ(boxes.boxes.size(), 1u) << name;
  }
  EXPECT_TRUE(vte.RunScript("T:\\DATA\\LDE\\SUB.LDE", -1));   // extension dropped
  EXPECT_TRUE(vte.RunScript("DIR\\INNER", -1));
  EXPECT_TRUE(vte.RunScript("SUB.X", -1));
  // A set directory entry is put in front of a bare name, so INNER is found in DIR.
  env.config[10] = "DIR\\";
  EXPECT_TRUE(vte.RunScript("INNER", -1));
  EXPECT_EQ(vte.Script.FullPath(), "T:\\DATA\\LDE\\DIR\\INNER");
}

TEST_F(EngineTest, DialogBoxAsksAndStoresTheAnswer) {
  env.config[0] = "FR";
  Script("MAIN",
         "DialogBox \"Lang %LANG%\", YESNO -> $0\n"
         "DialogBox \"b\", YESNOCANCEL, 5, 6 -> $1\n"
         "DialogBox \"c\", OK -> $2\n"
         "DialogBox \"d\", OK -> $3\n");
  boxes.answers = {7, 2, 1, 6};
  // The callback runs for each box shown, so this flag limits the nested tick to the first one.
  bool stepped = false;
  boxes.during = [&] {
    if (stepped) return;
    stepped = true;
    size_t before = trace.lines.size();
    vte.Step();   // a tick inside the box runs nothing
    EXPECT_EQ(trace.lines.size(), before);
  };
  vte.RunScript("MAIN", -1);
  RunToEnd();
  ASSERT_EQ(boxes.boxes.size(), 4u);
  EXPECT_EQ(boxes.boxes[0].text, "Lang FR");
  EXPECT_EQ(boxes.boxes[0].caption, "Tolmix");
  EXPECT_EQ(boxes.boxes[0].buttons, 8);
  EXPECT_EQ(boxes.boxes[0].icon, 48);
  EXPECT_TRUE(boxes.boxes[0].inDialog);
  EXPECT_EQ(boxes.boxes[1].buttons, 16);
  // Only the second DialogBox gives a position, so just one move is recorded.
  EXPECT_EQ(boxes.moves, (std::vector<std::vector<int>>{{5, 6, 100, 200}}));
  EXPECT_EQ(Var(0), "NO");
  EXPECT_EQ(Var(1), "CANCEL");
  EXPECT_EQ(Var(2), "OK");
  EXPECT_EQ(Var(3), "YES");
  EXPECT_FALSE(vte.InDialog);
}

// With flag 0x2 set, no box opens and the result is OK even for a YESNO question, so a script that
// tests for YES or NO matches neither.
TEST_F(EngineTest, DialogBoxInAutomaticModeShowsNothing) {
  env.flags |= 0x2;
  Script("MAIN", "DialogBox \"q\", YESNO -> $0");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Var(0), "OK");
}

TEST_F(EngineTest, ReadMessageReadsTheScriptsOwnOrANamedCatalogue) {
  env.config[0] = "FR";
  env.config[10] = "SUB\\";
  Script("CH1", "ReadMessage 4 -> $0\nReadMessage 5, \"OTHER\" -> $1\n"
                "ReadMessage 6, \"NOCAT\" -> $2\nReadMessage 7, \"..\\X\" -> $2\n"
                "ReadMessage 8");
  // The directory entry is emptied for the start because CH1 lies directly in the script
  // directory. It is set again before the steps, as the catalogue paths are built when ReadMessage
  // runs.
  env.config[10] = "";
  vte.RunScript("CH1", -1);
  env.config[10] = "SUB\\";
  RunToEnd();
  // Five commands give four reads: the name with ".." is refused before any read. The last read
  // comes from ReadMessage 8, which names no catalogue and so uses the script's own.
  EXPECT_EQ(texts.reads, (Strings{"MSG\\FR\\SUB\\CH1.MSG", "MSG\\FR\\SUB\\OTHER.MSG",
                                  "MSG\\FR\\SUB\\NOCAT.MSG", "MSG\\FR\\SUB\\CH1.MSG"}));
  // Neither the catalogue that could not be read nor the refused name stored anything, so $2 was
  // not appended.
  EXPECT_EQ(vte.Vars[0].Count, 2u);
  EXPECT_EQ(Var(0), "msg4");
  EXPECT_EQ(Var(1), "msg5");
}

TEST_F(EngineTest, PlayPlaysStopsAndSilencesTheBox) {
  Script("MAIN", "Play \"BIP\", LOOP\n");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  EXPECT_TRUE(boxes.silent);
  host.ends = 0;
  Script("MAIN", "Play \"X\", SYNC\nPlay \"Y\", STOP\nPlay \"Z\", ASYNC\n"
                 "Play \"..\\..\\W\", ASYNC\nPlay \"V\", 9\n");
  vte.RunScript("MAIN", -1);
  RunToEnd();
  // The list still begins with BIP from the first script. STOP ignores its sound name, and neither
  // the path leading upwards nor the literal mode 9 plays anything, although LOOP is itself passed
  // on as 9.
  EXPECT_EQ(sounds.played, (Strings{"BIP 9", "X 0", "<stop> 16", "Z 1"}));
  EXPECT_FALSE(boxes.silent);
}

TEST_F(EngineTest, ResetLeavesNoCallerOrLoopBehind) {
  Script("SUB", "Loop 0\n  Suspend 1\nEndLoop");
  Script("MAIN", "Loop 2\n  Call \"SUB\"\nEndLoop\nTimer 99");
  vte.RunScript("MAIN", -1);
  // The four steps are Loop, Call, the inner Loop and Suspend. Both loops then lie on one stack
  // shared by the call levels, which is why two entries are expected.
  for (int k = 0; k < 4; ++k) vte.Step();
  ASSERT_EQ(vte.CallLevel(), 1);
  ASSERT_EQ(vte.LoopStack.Count, 2u);
  vte.Reset();
  EXPECT_EQ(vte.CallLevel(), 0);
  EXPECT_EQ(vte.LoopStack.Count, 0u);
  EXPECT_FALSE(vte.Timer->Enabled());
  EXPECT_EQ(vte.Timer->Interval(), 50);
  Script("NEXT", "Refresh");
  vte.RunScript("NEXT", -1);
  RunToEnd();
  EXPECT_EQ(host.ends, 1);
  // Timer 99 would run only if the old caller were returned to when NEXT ends.
  EXPECT_TRUE(Lines("LDE# Timer (99").empty());
  EXPECT_EQ(Lines("LDE# open").back(), "LDE# open NEXT @ -1");
}

// Exit leaves the loop without reaching EndLoop. With 2 bytes per NOP, k = 2 puts the exit at 14 +
// 2 * 2 = 18, the same offset as in MAIN below. An entry left over from that endless loop could
// then be taken for MAIN's own, and its 3 passes of 2 refreshes would not come to 6.
TEST_F(EngineTest, AScriptStartedByTheHostInheritsNoLoopOrCaller) {
  // Scripts that leave their loop by Exit, with exits at offsets 14 to 24.
  for (int k = 0; k < 6; ++k) {
    std::string src = "Loop 0\n";
    for (int n = 0; n < k; ++n) src += "  NOP\n";
    Script("LEAVE", src + "  Exit\nEndLoop\n");
    host.ends = 0;
    vte.RunScript("LEAVE", -1);
    RunToEnd();
  }
  trace.lines.clear();
  boxes.boxes.clear();
  host.ends = 0;
  Script("MAIN", "Loop 3\n  Refresh\n  Refresh\nEndLoop\n");   // its exit is at 18
  vte.RunScript("MAIN", -1);
  RunToEnd();
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(Lines("LDE# Refresh").size(), 6u);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(vte.LoopStack.Count, 0u);

  // A new scene started while a called script runs does not return into
  // the old caller.
  Script("SUB", "Loop 0\n  Suspend 1\nEndLoop");
  Script("CALLER", "Call \"SUB\"\nTimer 88");
  vte.RunScript("CALLER", -1);
  for (int k = 0; k < 4; ++k) vte.Step();
  ASSERT_EQ(vte.CallLevel(), 1);
  host.ends = 0;
  Script("NEXT", "Refresh");
  vte.RunScript("NEXT", -1);
  // Checked before any step: RunScript itself must drop the old caller, not the end of the new
  // script.
  EXPECT_EQ(vte.CallLevel(), 0);
  RunToEnd();
  EXPECT_EQ(host.ends, 1);
  EXPECT_TRUE(Lines("LDE# Timer (88").empty());
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

// A timer tick runs the script step first, then the background and the sprites, so an object made
// in this tick exists before the drawing stages. The stage lines carry the clock value, and the
// open line is cleared beforehand to leave only the tick's own trace.
TEST_F(EngineTest, TickTracesItsStagesAroundTheStep) {
  Script("MAIN", "Bmp[1].Bmp \"A\", 0, 0");
  vte.RunScript("MAIN", -1);
  trace.lines.clear();
  clock.now = 777;
  vte.TimerTimer();
  EXPECT_EQ(trace.lines, (Strings{"start 777", "LDE# read MAIN @ 0",
                                  "LDE# 1.Bmp (A 0 0 ), param 3 (new object)",
                                  "LDE# **error** vte2(BMP\\A.BMP) (errno 2)", "bkg (1) 777",
                                  "sprite start (0) 777", "sprite end (1) 777", "end 777"}));
}

}  // namespace
}  // namespace scene_test
