// The display check of the start-up, every branch through a fake display,
// and the task bar on a 600-line screen.
#include "app/tests/program_fixture.h"

#include <optional>

namespace {

using DisplayTest = ProgramFixture;
using plat::DisplayMode;

// Runs the program's start-up against a fake display and a fake task bar and checks what it asked
// of them. A round sets the screen and the results the fake returns, writes an ini, calls Start
// and compares the recorded calls, the boxes and the window's size. The fakes and records belong
// to the fixture, which is set up once per test, so a loop has to renew them itself in each round.
// One test puts the real display in place of the fake.
TEST_F(DisplayTest, EveryBranchOfTheModeCheck) {
  struct Case {
    const char* name;
    int width, height, bits;
    const char* resolution;
    int test, apply, store;
    std::deque<int> answers;
    bool starts;
    std::vector<std::string> boxes;
    std::optional<DisplayMode> tested;   // none: nothing was tested
    // stored means that a store was attempted, not that it worked: "apply: restart, not stored"
    // expects true although the store returns DISP_CHANGE_NOTUPDATED.
    bool stored, reboot;
  };
  const int OK = plat::DISP_CHANGE_SUCCESSFUL, RESTART = plat::DISP_CHANGE_RESTART;
  // Without a usable Resolution= the size needed is 1008 x 749. The mode asked for keeps what is
  // already large enough: 1007 x 768 becomes 1008 x 768, and 4 bits become 16 while 32 stay 32.
  // DisplayMode lists the bits first.
  const std::vector<Case> cases = {
      {"screen large enough", 1024, 768, 32, "", OK, OK, OK, {}, true, {}, std::nullopt, false, false},
      {"screen exactly the size", 1008, 749, 8, "", OK, OK, OK, {}, true, {}, std::nullopt, false, false},
      {"smaller size asked for", 1024, 768, 16, "800x600", OK, OK, OK, {}, true, {}, std::nullopt, false, false},
      {"screen too small, changed", 800, 600, 32, "", OK, OK, OK, {}, true, {"Mode changed"},
       DisplayMode{32, 1008, 749}, true, false},
      {"too few colours", 1024, 768, 4, "", OK, OK, OK, {}, true, {"Mode changed"},
       DisplayMode{16, 1024, 768}, true, false},
      {"one pixel too narrow", 1007, 768, 32, "", OK, OK, OK, {}, true, {"Mode changed"},
       DisplayMode{32, 1008, 768}, true, false},
      {"test: bad flags", 800, 600, 32, "", plat::DISP_CHANGE_BADFLAGS, OK, OK, {}, false, {"Bad flags"},
       DisplayMode{32, 1008, 749}, false, false},
      {"test: bad mode", 800, 600, 32, "", plat::DISP_CHANGE_BADMODE, OK, OK, {}, false, {"Bad mode"},
       DisplayMode{32, 1008, 749}, false, false},
      {"test: failed", 800, 600, 32, "", plat::DISP_CHANGE_FAILED, OK, OK, {}, false, {"Change failed"},
       DisplayMode{32, 1008, 749}, false, false},
      {"test: restart refused", 800, 600, 32, "", RESTART, OK, OK, {gui::mrNo}, false, {"Restart needed"},
       DisplayMode{32, 1008, 749}, false, false},
      {"test: restart accepted", 800, 600, 32, "", RESTART, OK, OK, {gui::mrYes}, true,
       {"Restart needed", "Mode changed"}, DisplayMode{32, 1008, 749}, true, false},
      {"apply: restart, not stored", 800, 600, 32, "", OK, RESTART, plat::DISP_CHANGE_NOTUPDATED, {}, false,
       {"Mode not stored"}, DisplayMode{32, 1008, 749}, true, false},
      {"apply: restart, stored", 800, 600, 32, "", OK, RESTART, OK, {}, true, {},
       DisplayMode{32, 1008, 749}, true, true},
      {"apply: failed", 800, 600, 32, "", OK, plat::DISP_CHANGE_FAILED, OK, {}, false, {"Mode not applied"},
       DisplayMode{32, 1008, 749}, false, false},
      {"bad Resolution= ignored", 800, 600, 32, "12x", plat::DISP_CHANGE_BADMODE, OK, OK, {}, false, {"Bad mode"},
       DisplayMode{32, 1008, 749}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateProgramGlobals();
    display_ = plat::FakeDisplay();
    display_.width = c.width;
    display_.height = c.height;
    display_.bits = c.bits;
    display_.testResult = c.test;
    display_.applyResult = c.apply;
    display_.storeResult = c.store;
    power_.calls.clear();
    winBoxes_.clear();
    answers_ = c.answers;
    WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w", std::string("Resolution=") + c.resolution});
    EXPECT_EQ(Start(), c.starts);
    std::vector<std::string> texts;
    for (const Box& b : winBoxes_) {
      texts.push_back(b.text);
      EXPECT_EQ(b.caption, "Display");
    }
    EXPECT_EQ(texts, c.boxes);
    // The count is asserted because tested[0] is read next; a failure there ends the whole test,
    // and the later cases do not run.
    if (c.tested) {
      ASSERT_EQ(display_.tested.size(), 1u);
      EXPECT_EQ(display_.tested[0], *c.tested);
    } else {
      EXPECT_TRUE(display_.tested.empty());
    }
    EXPECT_EQ(!display_.stored.empty(), c.stored);
    // The whole list is compared, so only a single "reboot" call with nothing beside it counts as
    // a reboot.
    EXPECT_EQ(power_.calls == std::vector<std::string>{"reboot"}, c.reboot);
    if (c.starts) {
      // The window takes the size asked for, not the screen's: on 1024 x 768 it is 1008 x 749, or
      // 800 x 600 with that Resolution=.
      const bool small = std::string(c.resolution) == "800x600";
      EXPECT_EQ(Win().width(), small ? 800 : 1008);
      EXPECT_EQ(Win().height(), small ? 600 : 749);
    }
    // Ends this round's program before the next round replaces the globals and the fake display.
    program_.reset();
  }
}

TEST_F(DisplayTest, TheDesktopNeverChangesItsMode) {
  // The real display: the offscreen screen of 1024 x 768 is too small for
  // 1280 x 1024, and the desktop answers "bad mode".
  plat::SetDisplay(nullptr);
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w", "Resolution=1280x1024"});
  EXPECT_FALSE(Start());
  ASSERT_EQ(winBoxes_.size(), 1u);
  EXPECT_EQ(winBoxes_[0].text, "Bad mode");
  program_.reset();
  // Resolution= is the user's way out.
  CreateProgramGlobals();
  winBoxes_.clear();
  // 1000 x 700 fits into 1024 x 768, so no mode change is needed and no box appears.
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w", "Resolution=1000x700"});
  EXPECT_TRUE(Start());
  EXPECT_TRUE(winBoxes_.empty());
}

TEST_F(DisplayTest, TheTaskBarGoesWhileTheWindowShowsOnA600LineScreen) {
  for (int height : {600, 768}) {
    SCOPED_TRACE(height);
    CreateProgramGlobals();
    display_ = plat::FakeDisplay();
    display_.width = 1024;
    display_.height = height;
    taskBar_.calls.clear();
    // A window of 580 lines fits both screens, so the mode check passes in both rounds and only
    // the screen's height decides about the task bar.
    WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w", "Resolution=800x580"});
    ASSERT_TRUE(Start());
    Win().Timer.FireNow();   // shows the window
    Win().hide();
    if (height == 600) {
      EXPECT_NE(Win().TrayWindow, nullptr);
      // Showing the window has to give "hide" and hiding it "show", in this order.
      EXPECT_EQ(taskBar_.calls, (std::vector<std::string>{"hide", "show"}));
    } else {
      EXPECT_EQ(Win().TrayWindow, nullptr);
      EXPECT_TRUE(taskBar_.calls.empty());
    }
    program_.reset();
  }
}

}  // namespace
