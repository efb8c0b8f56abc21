// The video window: its layout around the clip's picture size, looping,
// refused files, and one real play of a small clip on the system's player.
#include "scene/ui/aviview.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include "platform/media/qt/mediabuttons.h"
#include "platform/media/qt/qtplayer.h"
#include "platform/testing/aviwriter.h"
#include "platform/testing/fakeplayer.h"
#include "platform/testing/tempdrive.h"

namespace {

// Each test gets a window over a fake player, so that sizes, errors and the end of a play can be
// set by hand. The view is the last member and so is destroyed first, while the drive holding
// CLIP.AVI still exists.
class AviViewTest : public ::testing::Test {
 protected:
  AviViewTest() {
    // The raw pointer has to be taken before the move, since the unique_ptr is empty once the view
    // has taken the player over.
    auto fake = std::make_unique<plat_test::FakePlayer>();
    player = fake.get();
    view = std::make_unique<TAVIview>(nullptr, std::move(fake));
    drive.write("CLIP.AVI", plat_test::AviBytes(plat_test::AviClip()));
  }

  plat_test::TempDrive drive;
  // Points at the player owned by the view, so it is valid only as long as the view lives.
  plat_test::FakePlayer* player = nullptr;
  std::unique_ptr<TAVIview> view;
};

TEST_F(AviViewTest, DesignedLayoutBeforeTheFirstPlay) {
  EXPECT_EQ(view->Caption(), "AVIview");
  EXPECT_EQ(view->GetBorderStyle(), gui::BorderStyle::Single);
  EXPECT_FALSE(view->BorderIcons());
  EXPECT_TRUE(view->StayOnTop());
  EXPECT_EQ(view->Left(), 330);
  EXPECT_EQ(view->Top(), 91);
  EXPECT_EQ(view->ClientWidth(), 202);
  EXPECT_EQ(view->ClientHeight(), 206);
  // The panels and buttons agree with the rule used for real clips: a picture 185 wide leaves (185
  // - 169) / 2 = 8 to the left of the buttons.
  EXPECT_EQ(view->Panel1->geometry(), QRect(8, 8, 185, 137));
  EXPECT_EQ(view->Panel2->geometry(), QRect(8, 152, 185, 49));
  EXPECT_EQ(view->MediaPlayer->geometry(), QRect(8, 8, 169, 30));
  EXPECT_EQ(view->MediaPlayer->parentWidget(), view->Panel2);
  // The player already has its picture surface before a file is opened.
  EXPECT_EQ(player->display, view->Panel1);
  EXPECT_FALSE(view->isVisible());
}

// The window takes the clip's size; the buttons are centred below it, the
// division truncated towards zero when the clip is narrower than they are.
TEST_F(AviViewTest, ShowLaysTheWindowOutAroundTheClip) {
  // For a clip w by h the expected values are formW = w + 20, formH = h + 99, panel2Top = h + 15
  // and buttonsLeft = (w - 169) / 2. With w = 100 the last is -69 / 2 = -34; rounding down would
  // give -35, so that row tells the two apart.
  struct Case {
    int w, h;
    int formW, formH, panel2Top, buttonsLeft;
  } cases[] = {
      {320, 240, 340, 339, 255, 75},
      {185, 137, 205, 236, 152, 8},    // the designed size gives the designed client area
      {170, 20, 190, 119, 35, 0},
      {100, 50, 120, 149, 65, -34},
      {1, 1, 21, 100, 16, -84},
  };
  for (const Case& c : cases) {
    // The layout follows the rectangle the player reports: CLIP.AVI on the drive stays the same
    // file while this size changes from case to case.
    player->rect = {0, 0, c.w, c.h};
    std::string error;
    ASSERT_TRUE(view->Play(12, 34, "T:\\CLIP.AVI", kAviSync, &error)) << error;
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->Panel1->geometry(), QRect(8, 8, c.w, c.h)) << c.w;
    EXPECT_EQ(view->Panel2->geometry(), QRect(8, c.panel2Top, c.w, 49)) << c.w;
    EXPECT_EQ(view->FormWidth(), c.formW) << c.w;
    EXPECT_EQ(view->FormHeight(), c.formH) << c.w;
    // Form sizes include the frame and client sizes do not. For the designed picture the frame
    // takes 205 - 202 = 3 across and 236 - 206 = 30 down.
    EXPECT_EQ(view->ClientWidth(), c.formW - TAVIview::kFrameWidth);
    EXPECT_EQ(view->ClientHeight(), c.formH - TAVIview::kFrameHeight);
    EXPECT_EQ(view->size(), QSize(view->ClientWidth(), view->ClientHeight())) << c.w;
    EXPECT_EQ(view->MediaPlayer->geometry(), QRect(c.buttonsLeft, 8, 169, 30)) << c.w;
    EXPECT_EQ(view->Left(), 12);
    EXPECT_EQ(view->Top(), 34);
    EXPECT_TRUE(player->Playing());
  }
  // Each play of the shown window opened the file and played it.
  EXPECT_EQ(player->Plays(), 5);
}

// One window goes through the whole list, so a mode that comes after the looping one also shows
// that Play sets Looping anew. Values with no meaning as a mode, such as -1, play once.
TEST_F(AviViewTest, OnlyTheLoopModePlaysAgainAtEachEnd) {
  for (int mode : {0, 1, 2, 3, 7, -1}) {
    ASSERT_TRUE(view->Play(0, 0, "T:\\CLIP.AVI", mode));
    // Counted after Play, which has itself started one play; what is added later comes from the
    // loop.
    const int before = player->Plays();
    EXPECT_EQ(view->Looping, mode == kAviLoop) << mode;
    player->FinishPlay();
    if (mode == kAviLoop) {
      EXPECT_EQ(player->Plays(), before + 1) << mode;
      EXPECT_TRUE(player->Playing());
      // A second end shows that the loop goes on and is not a single repeat.
      player->FinishPlay();
      EXPECT_EQ(player->Plays(), before + 2);
      EXPECT_EQ(player->Position(), 0);   // each play starts from the start
    } else {
      EXPECT_EQ(player->Plays(), before) << mode;
      EXPECT_FALSE(player->Playing());
    }
  }
}

TEST_F(AviViewTest, HiddenAndShownAgainTheClipGoesOn) {
  ASSERT_TRUE(view->Play(0, 0, "T:\\CLIP.AVI", kAviLoop));
  view->hide();
  // Pausing makes sure the player is at rest, so that Playing() below can only be the work of
  // show().
  player->Pause();
  view->show();
  EXPECT_TRUE(player->Playing());
  // Stop ends the play but leaves the window open; it is CloseFile that empties the display
  // rectangle.
  view->Stop();
  EXPECT_FALSE(player->Playing());
  EXPECT_TRUE(view->isVisible());
  view->CloseFile();
  EXPECT_TRUE(view->DisplayRect().Empty());
}

TEST_F(AviViewTest, FilesThatCannotBePlayedAreRefusedAndChangeNothing) {
  std::string good = plat_test::AviBytes(plat_test::AviClip());
  // A RIFF file of another kind. The length 16 is passed because the text holds zero bytes, at
  // which a plain C string would end.
  drive.write("WAVE.AVI", std::string("RIFF\x20\0\0\0WAVEfmt ", 16));
  drive.write("CUT.AVI", good.substr(0, 50));
  std::string huge = good;
  // The last byte of the little-endian 32-bit width is its highest: 0x10 there turns a width of 32
  // into 268435488.
  huge[plat_test::kAviWidthAt + 3] = 0x10;
  drive.write("HUGE.AVI", huge);
  drive.write("EMPTY.AVI", "");
  for (const char* file : {"T:\\NONE.AVI", "T:\\WAVE.AVI", "T:\\CUT.AVI", "T:\\HUGE.AVI", "T:\\EMPTY.AVI", "T:\\"}) {
    std::string error;
    EXPECT_FALSE(view->Play(5, 5, file, kAviLoop, &error)) << file;
    // rfind with start 0 finds the name only at the very beginning, so this is a "starts with"
    // test.
    EXPECT_EQ(error.rfind(file, 0), 0u) << error;   // the reason names the file
    EXPECT_FALSE(view->isVisible()) << file;
    EXPECT_FALSE(view->Looping);
    // Still the designed place and not the 5 asked for: a file is refused before the window is
    // moved or shown.
    EXPECT_EQ(view->Left(), 330);
  }
  // The player itself refuses the file.
  player->openError = "no decoder";
  std::string error;
  // The file is a good one here, so the refusal comes from the player's own Open, and its reason
  // must reach the caller's text.
  EXPECT_FALSE(view->Play(5, 5, "T:\\CLIP.AVI", kAviSync, &error));
  EXPECT_NE(error.find("no decoder"), std::string::npos);
  EXPECT_FALSE(view->isVisible());
  // A failure reported while playing is kept, never thrown.
  player->openError.clear();
  ASSERT_TRUE(view->Play(5, 5, "T:\\CLIP.AVI", kAviSync));
  // Play has already returned true, so this error has no caller to go to; it waits in LastError
  // until the next successful Play clears it.
  player->RaiseError("stream error");
  EXPECT_EQ(view->LastError(), "stream error");
  ASSERT_TRUE(view->Play(5, 5, "T:\\CLIP.AVI", kAviSync));
  EXPECT_EQ(view->LastError(), "");
}

TEST_F(AviViewTest, ButtonsDriveThePlayer) {
  ASSERT_TRUE(view->Play(0, 0, "T:\\CLIP.AVI", kAviSync));
  // Drops what Play itself logged, leaving only the calls made by the buttons.
  player->log.clear();
  view->MediaPlayer->Click(media::TMediaButtons::Pause);
  view->MediaPlayer->Click(media::TMediaButtons::Next);
  view->MediaPlayer->Click(media::TMediaButtons::Prev);
  view->MediaPlayer->Click(media::TMediaButtons::Step);
  view->MediaPlayer->Click(media::TMediaButtons::Back);
  view->MediaPlayer->Click(media::TMediaButtons::Play);
  // Next goes to 1000 and Prev back to 0. Step and Back pause first and then move by 100, so Back
  // ends at 0 again, where Play goes on.
  EXPECT_EQ(player->log, (std::vector<std::string>{"pause", "seek 1000", "seek 0", "pause", "seek 100", "pause",
                                                  "seek 0", "play"}));
}

// The system's player checks an AVI file's header itself, so that the
// host player of the main window, which has no window of its own to size,
// refuses a damaged clip as well.
TEST(QtPlayer, RefusesDamagedAviFilesAndMissingOnes) {
  plat_test::ScratchDir dir("qtplayer");
  std::string huge = plat_test::AviBytes(plat_test::AviClip());
  huge[plat_test::kAviHeightAt + 3] = 0x7F;
  dir.write("huge.avi", huge);
  dir.write("cut.avi", huge.substr(0, 30));
  std::unique_ptr<media::Player> p = media::CreateQtPlayer();
  // One player takes the three files in turn; a failed Open must leave it with no file and an
  // empty display rectangle.
  for (const char* name : {"huge.avi", "cut.avi", "none.avi"}) {
    std::string error;
    EXPECT_FALSE(p->Open(dir.host(name), &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_FALSE(p->IsOpen()) << name;
    EXPECT_TRUE(p->Display().Empty()) << name;
  }
  std::string error;
  // Nothing is open after the refusals, so Play must fail with a reason; the good file then shows
  // that the same player can still be used.
  EXPECT_FALSE(p->Play(&error));
  EXPECT_EQ(error, "no file is open");
  dir.write("good.avi", plat_test::AviBytes(plat_test::AviClip()));
  ASSERT_TRUE(p->Open(dir.host("good.avi"), &error)) << error;
  EXPECT_EQ(p->Display().Width, 32);
  EXPECT_EQ(p->Display().Height, 24);
  EXPECT_EQ(p->FrameTime(), 100);
  p->Close();
  EXPECT_TRUE(p->Display().Empty());
}

// One clip of twenty red frames, written here, played to its end by the
// system's player: the pictures reach the window.
TEST(AviViewPlayback, PlaysARealClipToItsEnd) {
  // The text names what is lacking and is empty when playback is possible, so a machine without
  // the backend skips the test and does not fail it.
  const std::string missing = media::AviBackendMissing();
  if (!missing.empty()) GTEST_SKIP() << "no media backend for AVI files: " << missing;
  plat_test::TempDrive drive;
  plat_test::AviClip clip;
  clip.frames.assign(20, 0xFF0000);   // two seconds
  drive.write("RED.AVI", plat_test::AviBytes(clip));
  TAVIview view;
  std::string error;
  ASSERT_TRUE(view.Play(0, 0, "T:\\RED.AVI", kAviSync, &error)) << error;
  EXPECT_EQ(view.Panel1->size(), QSize(32, 24));
  QElapsedTimer clock;
  clock.start();
  bool sawRed = false, started = false;
  // The clip lasts two seconds; 20 s is only the limit for a slow machine, and a player error ends
  // the wait at once.
  while (clock.elapsed() < 20000 && view.LastError().empty()) {
    // qWait runs the event loop, without which the player's signals and the window's painting
    // would not be handled.
    QTest::qWait(20);
    // Both flags stay set once seen. The position counts as well, because a play might begin and
    // end between two looks.
    started = started || view.Device().Playing() || view.Device().Position() > 0;
    const QImage shot = view.Panel1->grab().toImage();
    const QRgb mid = shot.pixel(shot.width() / 2, shot.height() / 2);
    // Limits are used in place of an exact red, since decoding and scaling can shift the colour a
    // little.
    sawRed = sawRed || (qRed(mid) > 200 && qGreen(mid) < 60 && qBlue(mid) < 60);
    // Not playing means the end only after a start and a red picture were seen; before that it may
    // just mean that the play has not begun.
    if (started && sawRed && !view.Device().Playing()) break;
  }
  ASSERT_EQ(view.LastError(), "");
  EXPECT_TRUE(started);
  EXPECT_TRUE(sawRed) << "no red frame was shown";
  EXPECT_FALSE(view.Device().Playing()) << "the play did not end within 20 s";
}

}  // namespace
