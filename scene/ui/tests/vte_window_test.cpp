/*
 * Runs compiled scripts through a SceneWindow and checks what reaches the outside: the timer,
 * message and picture boxes, screen cursors and the mouse. A test stores a script, starts it with
 * RunScript and fires the timer by hand, since the script moves on with the ticks. Boxes are
 * answered by a modal hook that reads them and clicks a button while they are open. Cursor state
 * belongs to the whole screen and not to one window, so giving it back at Reset is tested too.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <filesystem>

#include "messages/ui/msgbox.h"
#include "messages/ui/sound_backend.h"
#include "platform/gui/cursors.h"
#include "platform/testing/tempdrive.h"
#include "scene/ui/scene_cursors.h"
#include "scene/ui/vte_window.h"
#include "tools/scenec/compiler.h"

namespace {

struct Env : scene::SceneEnv {
  std::string DataDir() override { return "T:\\DATA"; }
};

// Only a form is attached, without image, panel or player, so these tests cover what a scene
// window does without them.
class SceneWindowTest : public ::testing::Test {
 protected:
  // Static, because it is called while the members are still being initialised; env is declared
  // before window and so exists by then.
  static scene::Ports ProgramPorts(scene::SceneEnv* env) {
    scene::Ports p;
    p.env = env;
    return p;
  }
  SceneWindowTest() : window(vte, &box, ProgramPorts(&env)) {
    window.Attach(&form, nullptr, nullptr, nullptr);
    window.Host.OnSceneEnd = [this] { ++ends; };
    vte.Reset();
  }
  // Only stores the compiled script; the test calls RunScript itself and can look at the timer
  // before and after.
  void Script(const std::string& name, const std::string& source) {
    scenec::CompileResult r = scenec::Compile(source, name);
    ASSERT_TRUE(r.ok());
    drive.write("DATA/LDE/" + name, std::string(r.bytes.begin(), r.bytes.end()));
  }

  plat_test::TempDrive drive;
  snd::SilentSoundBackend silent;
  snd::ScopedSoundBackend useSilent{&silent};
  Env env;
  gui::TForm form;
  TWinBox box;
  TVTE vte;
  sceneui::SceneWindow window;
  int ends = 0;
};

TEST_F(SceneWindowTest, TimerTicksRunTheScriptAndTheEndReachesTheHost) {
  Script("MAIN", "Timer 20\nRefresh");
  EXPECT_FALSE(window.Timer.Timer().Running());
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  EXPECT_TRUE(window.Timer.Timer().Running());
  window.Timer.Timer().FireNow();
  EXPECT_EQ(window.Timer.Timer().Interval(), 20);
  // More ticks than the one remaining command needs, so the count of 1 below also shows that the
  // end is reported once.
  for (int k = 0; k < 3; ++k) window.Timer.Timer().FireNow();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(window.Timer.Timer().Running());
  vte.Reset();
  // Reset puts back the interval of 50 that the script had changed to 20.
  EXPECT_EQ(window.Timer.Timer().Interval(), 50);
}

TEST_F(SceneWindowTest, ErrorBoxShowsWithTheTimerPausedAndTheScriptGoesOn) {
  Script("MAIN", ".i16 1019\nDialogBox \"Go on?\", YESNO -> $0\nIf $0 = \"YES\"\n  Exit\nEndIf\nTimer 30");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  std::vector<bool> running;
  std::vector<std::string> texts;
  // Called while a box is open, in place of a user: it notes timer and text first, then clicks,
  // since the click closes the box and lets the script go on.
  gui::ScopedModalHook hook([&](gui::TForm&) {
    running.push_back(window.Timer.Timer().Running());
    texts.push_back(box.Label->Caption().toStdString());
    // OK (centre) of the error box, then Yes (left) of the question.
    (texts.size() == 1 ? box.BitBtn1 : box.BitBtn2)->click();
  });
  // Stops at the script's end, or after six ticks, so a script that hangs fails the checks below
  // and does not block the test.
  for (int k = 0; k < 6 && !ends; ++k) window.Timer.Timer().FireNow();
  EXPECT_EQ(running, (std::vector<bool>{false, true}));   // the dialog box does not pause it
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "Go on?");
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(window.Timer.Timer().Interval(), 50);   // Exit came before Timer 30
}

// Picture files are found from the working directory, as the program's are.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // The guard is a local of the test and the drive a member of the fixture, so the old directory
  // is back before the drive is removed.
  ~ScopedWorkingDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST_F(SceneWindowTest, PictureBoxesShowWhileTheScriptGoesOnAndRefuseWhatNoBoxTakes) {
  ScopedWorkingDirectory cwd(drive.host(""));
  std::filesystem::create_directories(drive.host("BMP"));
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(drive.host("BMP/LAMP.BMP")), "BMP"));
  // Three cases for a 40 by 20 picture: zoom 2 gives 80 by 40, zoom 1e30 is refused with an error
  // box, and the stretch takes height before width, so 7, 9 gives 9 wide and 7 high.
  Script("MAIN", "DisplayZoom \"LAMP\", 2\nDisplayZoom \"LAMP\", 1e30\nDisplayStretch \"LAMP\", 7, 9");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  // Values are copied while a box is open, because the program's box is used again for a later
  // picture.
  struct Shown {
    bool programsBox;
    QSize image;
    bool label;
  };
  std::vector<Shown> shown;
  // This hook is entered again from within itself: the tick fired during the first picture opens
  // the error box. The entry is added before that tick, so the order is picture, error, stretched
  // picture, and the size test keeps the nesting to one level.
  gui::ScopedModalHook hook([&](gui::TForm& f) {
    // The cast to a reference throws if some other kind of form comes up, so a wrong box cannot
    // pass unnoticed.
    auto& b = dynamic_cast<TWinBox&>(f);
    shown.push_back({&b == &box, b.Image->size(), gui::Visible(b.Label)});
    // While the first picture is open the script goes on: the refused
    // zoom's error box comes up on a box of its own.
    if (shown.size() == 1) window.Timer.Timer().FireNow();
    b.BitBtn1->click();
  });
  for (int k = 0; k < 6 && !ends; ++k) window.Timer.Timer().FireNow();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[0].programsBox);
  EXPECT_EQ(shown[0].image, QSize(80, 40));
  EXPECT_FALSE(shown[1].programsBox);   // the error box, on a box of its own
  EXPECT_TRUE(shown[1].label);
  // Once the first picture was closed, the program's own box was free again for the next one.
  EXPECT_TRUE(shown[2].programsBox);
  EXPECT_EQ(shown[2].image, QSize(9, 7));
  EXPECT_EQ(ends, 1);
}

TEST_F(SceneWindowTest, SceneCursorsAreScreenCursors30To79) {
  gui::TScreenCursors& screen = gui::Screen();
  // The numbers just outside the range must be free, which fixes both ends of 30 to 79.
  EXPECT_FALSE(screen.Registered(29));
  EXPECT_FALSE(screen.Registered(80));
  for (int k : {1, 50}) {
    SCOPED_TRACE(k);
    const int n = k + 29;   // resource curs01 is cursor 30, curs50 is 79
    ASSERT_TRUE(screen.Registered(n));
    const gui::CursorArt art = sceneui::DrawSceneCursor(k);
    const QCursor c = screen.Cursor(n);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), art.hotSpot);
    EXPECT_EQ(c.bitmap().toImage(), art.picture.toImage());
    EXPECT_EQ(c.mask().toImage(), art.mask.toImage());
  }
  // Would fail if both numbers led to one and the same picture.
  EXPECT_NE(screen.Cursor(30).bitmap().toImage(), screen.Cursor(79).bitmap().toImage());
}

// Registered at start-up and drawn when first asked for: each of the fifty
// is the very picture, mask and hotspot of its resource.
TEST_F(SceneWindowTest, SceneCursorsDrawnOnFirstUseAreTheirResources) {
  gui::TScreenCursors& screen = gui::Screen();
  for (int k = 1; k <= sceneui::kSceneCursorCount; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(screen.Registered(k + 29));
    gui::CursorArt art;
    // Compares by way of the resource name, so the naming, the loading and the registration must
    // agree on the number: 7 is "curs07" and screen cursor 36.
    ASSERT_TRUE(sceneui::LoadCursorResource(scene::SceneCursorResource(k), art));
    const QCursor c = screen.Cursor(k + 29);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), art.hotSpot);
    EXPECT_EQ(c.bitmap().toImage(), art.picture.toImage());
    EXPECT_EQ(c.mask().toImage(), art.mask.toImage());
  }
}

TEST_F(SceneWindowTest, CursorCommandSetsTheScreenCursor) {
  Script("MAIN", "Cursor \"HOURGLASS\"\nCursor \"DEFAULT\"");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  // One tick carries out only the first command, so the hourglass can be seen before DEFAULT
  // replaces it.
  window.Timer.Timer().FireNow();
  EXPECT_EQ(gui::Screen().Current(), gui::kCursorHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  for (int k = 0; k < 4 && !ends; ++k) window.Timer.Timer().FireNow();
  EXPECT_EQ(gui::Screen().Current(), gui::kCursorDefault);
  // The default cursor means no override at all; one left behind would hide the cursors that
  // widgets set for themselves.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SceneWindowTest, HiddenOrConfinedMouseIsGivenBackAtReset) {
  // Moved away from the screen's corner, so that form and screen coordinates differ and a mix-up
  // would show.
  form.move(40, 30);
  Script("MAIN", "HideCursor\nClipCursor 10, 20, 100, 50\nCursorPos 0, 0");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  for (int k = 0; k < 5 && !ends; ++k) window.Timer.Timer().FireNow();
  gui::TScreenCursors& screen = gui::Screen();
  EXPECT_FALSE(screen.CursorShown());
  ASSERT_TRUE(screen.Clip());
  // The script's rectangle counts from the form: with the form at 40, 30 it starts at 50, 50 on
  // the screen.
  EXPECT_EQ(*screen.Clip(), QRect(form.Left() + 10, form.Top() + 20, 100, 50));
  // The point asked for, 0, 0, lies above and to the left of the confined area, so the mouse ends
  // at its nearest corner.
  EXPECT_EQ(QCursor::pos(), screen.Clip()->topLeft());
  // The script has no command that undoes its changes; Reset alone must show the mouse and set it
  // free.
  vte.Reset();
  EXPECT_TRUE(screen.CursorShown());
  EXPECT_FALSE(screen.Clip());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
