// Scene objects on real widgets: the scene image as it paints, a picture
// object's image control with its menu, hint, cursor and zoom panel, and
// the host panel of the Panel object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>

#include "messages/ui/msgbox.h"
#include "messages/ui/sound_backend.h"
#include "platform/gui/cursors.h"
#include "platform/gui/trackbar.h"
#include "platform/testing/aviwriter.h"
#include "platform/testing/fakeplayer.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"
#include "scene/ui/aviview.h"
#include "scene/ui/vte_window.h"
#include "tools/scenec/compiler.h"

namespace {

// Run stores its script under DATA/LDE on the test drive, which is where this directory leads the
// engine.
struct Env : scene::SceneEnv {
  std::string DataDir() override { return "T:\\DATA"; }
};

// A form with a scene image and a host panel, joined to the engine by a SceneWindow. Tests feed it
// small compiled scripts through Run and fire the timer by hand, so nothing depends on real time.
class SceneControlsTest : public ::testing::Test {
 protected:
  SceneControlsTest() : window(vte, &box) {
    char cwd[4096];
    // If getcwd fails, cwd_ stays empty and the destructor leaves the directory alone.
    if (::getcwd(cwd, sizeof cwd)) cwd_ = cwd;
    // Pictures are named relative to the working directory, as in BMP\A.BMP, so the drive's root
    // has to be the current one.
    EXPECT_EQ(::chdir(drive.host("").c_str()), 0);
    form.resize(400, 300);
    image = new gui::TImage(&form);
    image->setGeometry(0, 0, 200, 150);
    panel = new gui::TPanel(&form);
    panel->setGeometry(10, 160, 300, 80);
    form.show();
    // Starts from the ports already bound and replaces only env, so that the others stay as they
    // are.
    scene::Ports ports = vte.Bound();
    ports.env = &env;
    vte.Bind(ports);
    window.Attach(&form, panel, image, nullptr);
    window.Host.OnSceneChoice = [this] { ++choices; };
    vte.Reset();
    vte.SetBackground(200, 150, 0x808080);
    plat::Raster red(10, 10, 0xFF0000);
    drive.write("BMP/A.BMP", "");
    EXPECT_TRUE(red.SaveBmp("T:\\BMP\\A.BMP"));
  }
  // The body runs before the members are destroyed, so the process has left the drive's directory
  // by the time the drive goes.
  ~SceneControlsTest() override {
    if (!cwd_.empty()) {
      EXPECT_EQ(::chdir(cwd_.c_str()), 0);
    }
  }
  // Compiles the source, stores it as MAIN and runs it for the given number of ticks. A failed
  // ASSERT here leaves only Run, not the test that called it; too few ticks leave commands undone.
  void Run(const std::string& source, int ticks) {
    scenec::CompileResult r = scenec::Compile(source, "MAIN");
    ASSERT_TRUE(r.ok());
    drive.write("DATA/LDE/MAIN", std::string(r.bytes.begin(), r.bytes.end()));
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    for (int k = 0; k < ticks; ++k) window.Timer.Timer().FireNow();
  }

  plat_test::TempDrive drive;
  snd::SilentSoundBackend silent;
  // Declared after the backend it points to, and so destroyed before it.
  snd::ScopedSoundBackend useSilent{&silent};
  Env env;
  gui::TForm form;
  gui::TImage* image = nullptr;
  gui::TPanel* panel = nullptr;
  TWinBox box;
  TVTE vte;
  // Last of the objects that refer to one another: it is built when vte and box exist and
  // destroyed before them and the form.
  sceneui::SceneWindow window;
  int choices = 0;
  std::string cwd_;
};

TEST_F(SceneControlsTest, PictureObjectIsDrawnOnTheSceneImageAndGetsItsControl) {
  Run("Bmp[1].Bmp \"A\", 20, 30", 2);
  // Objects are found by kind and number: 2 is the kind of Bmp objects, as 3 is that of Avi
  // objects further down.
  Sprite* s = vte.Find(2, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->Image, nullptr);
  // The 10 by 10 picture stands at 20, 30, so 25, 35 lies inside it, while 5, 5 below is plain
  // background.
  EXPECT_EQ(image->Picture().Raster().Pixel(25, 35), 0xFF0000u);
  // The scene image paints what the engine drew.
  const QImage shown = image->grab().toImage();
  // The mask removes the alpha byte, which a grabbed image may carry and the engine's colours do
  // not.
  EXPECT_EQ(shown.pixel(25, 35) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0x808080u);

  auto* control = static_cast<sceneui::ObjectImageControl*>(s->Image.get());
  QWidget* w = control->Widget();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), &form);
  // The control is a child of the form, not of the image; as the image stands at 0, 0, scene and
  // form coordinates are the same.
  EXPECT_EQ(w->geometry(), QRect(20, 30, 10, 10));
  EXPECT_FALSE(w->isHidden());

  ASSERT_TRUE(s->SetCursorName("CROSS"));
  EXPECT_EQ(w->cursor().shape(), Qt::CrossCursor);
  s->SetHint("the valve");
  EXPECT_EQ(w->toolTip(), "the valve");
  s->ShowHint(false);
  EXPECT_EQ(w->toolTip(), "");

  // The menu: title (hidden), default item, separator, A, separator, B.
  s->SetMenu({{"title", false, false, ""}, {"the valve", true, true, "BMP\\A.BMP"},
              {"-", true, false, ""}, {"A", true, false, ""}, {"-", true, false, ""},
              {"B", true, false, ""}});
  QMenu& menu = static_cast<sceneui::ObjectImageWidget*>(w)->Menu();
  const QList<QAction*> actions = menu.actions();
  // The hidden title keeps its action, so positions in the action list match those in the list
  // given to SetMenu.
  ASSERT_EQ(actions.size(), 6);
  EXPECT_FALSE(actions[0]->isVisible());
  EXPECT_EQ(menu.defaultAction(), actions[1]);
  EXPECT_FALSE(actions[1]->icon().isNull());
  EXPECT_TRUE(actions[2]->isSeparator());
  actions[5]->trigger();
  // Tag counts the choices after the default item and passes over separators: A, at position 3, is
  // 1 and B, at position 5, is 2.
  EXPECT_EQ(s->Image->Tag, 2);
  actions[3]->trigger();
  EXPECT_EQ(s->Image->Tag, 1);
  EXPECT_EQ(choices, 2);

  // A zoom panel while the left button is held.
  scene::SetField(s->D.ZoomFile, "BMP\\A.BMP");
  s->D.ZoomH = 30;
  s->D.ZoomW = 40;
  s->Image->SetZoomHandlers(true);
  // The panel is known by its rectangle alone: the press point 3, 4 with ZoomW 40 and ZoomH 30.
  // Hidden widgets do not count, so one awaiting deletion is not taken for a shown one.
  auto zoomShown = [this] {
    for (QWidget* c : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (c->geometry() == QRect(3, 4, 40, 30) && !c->isHidden()) return true;
    return false;
  };
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
  ASSERT_NE(s->ZoomPanel, nullptr);
  EXPECT_TRUE(zoomShown());
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
  EXPECT_EQ(s->ZoomPanel, nullptr);
  EXPECT_FALSE(zoomShown());

  // Clearing the object takes its control away.
  QPointer<QWidget> gone(w);
  Run("Bmp[1].Clear", 2);
  EXPECT_EQ(vte.Find(2, 1), nullptr);
  // The widget is hidden at once but deleted later, so the two are checked apart.
  EXPECT_TRUE(gone->isHidden());
  // No event loop runs here, so the deferred deletion has to be delivered by hand; the QPointer
  // then becomes null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

// The choice handler resets the engine while the menu's own action is still being handled, so
// object and control vanish beneath a running call. The widget and its menu must last until that
// call has returned.
TEST_F(SceneControlsTest, AChoiceThatDeletesItsOwnObjectIsSafe) {
  Run("Bmp[1].Bmp \"A\", 20, 30", 2);
  Sprite* s = vte.Find(2, 1);
  ASSERT_NE(s, nullptr);
  s->SetMenu({{"title", false, false, ""}, {"hint", true, true, ""}, {"-", true, false, ""},
              {"A", true, false, ""}});
  window.Host.OnSceneChoice = [this] { vte.Reset(); };
  QWidget* w = static_cast<sceneui::ObjectImageControl*>(s->Image.get())->Widget();
  QMenu& menu = static_cast<sceneui::ObjectImageWidget*>(w)->Menu();
  menu.actions()[3]->trigger();
  EXPECT_EQ(vte.Find(2, 1), nullptr);
  // Carries out the postponed deletion now that trigger() has returned.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SceneControlsTest, PanelObjectActsOnTheHostPanel) {
  // The Panel object has a fixed place in Objects and is there after Reset, before a script has
  // run.
  Sprite* p = vte.Objects[1][0];
  ASSERT_NE(p, nullptr);
  // These values were read from the attached host panel, which the fixture put at 10, 160 with a
  // width of 300.
  EXPECT_EQ(p->D.X, 10);
  EXPECT_EQ(p->D.Y, 160);
  EXPECT_EQ(p->D.W, 300);
  p->Hide();
  EXPECT_TRUE(panel->isHidden());
  p->Show();
  EXPECT_FALSE(panel->isHidden());
  p->SetPos(12, 14);
  p->SetWidth(100);
  // SetPos and SetWidth leave the height alone, so the original 80 remains.
  EXPECT_EQ(panel->geometry(), QRect(12, 14, 100, 80));
  ASSERT_TRUE(p->SetCursor(-21));
  EXPECT_EQ(panel->cursor().shape(), Qt::PointingHandCursor);
  // Its own Background and Panel survive a Clear.
  Run("Background.Clear\nPanel.Clear", 3);
  // The same pointer as before: Clear keeps the object itself and does not make a new one.
  EXPECT_EQ(vte.Objects[1][0], p);
  EXPECT_NE(vte.Objects[0][0], nullptr);
}

TEST_F(SceneControlsTest, ImageControlsOutliveNeitherTheirFormNorTheirObject) {
  Run("Bmp[1].Bmp \"A\", 20, 30\nBmp[2].Bmp \"A\", 40, 30", 3);
  ASSERT_NE(vte.Find(2, 2), nullptr);
  QPointer<QWidget> first(
      static_cast<sceneui::ObjectImageControl*>(vte.Find(2, 1)->Image.get())->Widget());
  ASSERT_FALSE(first.isNull());
  // The form's children go first; the objects' controls know it.
  delete static_cast<sceneui::ObjectImageControl*>(vte.Find(2, 2)->Image.get())->Widget();
  // The widget was deleted directly, as a form does with its children. The control must notice
  // that, ignore the new bounds and report width 0, not 3.
  vte.Find(2, 2)->Image->SetBounds(1, 2, 3, 4);
  EXPECT_EQ(vte.Find(2, 2)->Image->Width(), 0);
  // Removes both objects, one with a live widget and one whose widget is already gone and must not
  // be deleted again.
  vte.Reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
}


TEST_F(SceneControlsTest, GaugesAreTrackBarsOfTheFormAndGoWithTheirObject) {
  Run("Bmp[1].Bmp \"A\", 20, 30\nBmp[2].Bmp \"A\", 50, 30\n"
      "Bmp[1].GaugeCreateV 10, 20, 100, 0\nBmp[2].GaugeCreateH 60, 120, 80, 0\n"
      "Bmp[1].GaugeTrackBar 0, 50, 25\n",
      8);
  auto bars = form.findChildren<gui::TTrackBar*>();
  ASSERT_EQ(bars.size(), 2);
  // Told apart by orientation, so the test does not depend on the order in which findChildren
  // lists them.
  gui::TTrackBar* v = bars[0]->GetOrientation() == gui::TTrackBar::Orientation::Vertical ? bars[0] : bars[1];
  gui::TTrackBar* h = v == bars[0] ? bars[1] : bars[0];
  // The script gives place and length; the other side is 30 for both, so length 100 upright makes
  // 30 by 100 and length 80 lying makes 80 by 30.
  EXPECT_EQ(v->geometry(), QRect(10, 20, 30, 100));
  EXPECT_EQ(h->geometry(), QRect(60, 120, 80, 30));
  EXPECT_TRUE(v->isVisible());
  EXPECT_FALSE(h->isVisible());   // made hidden, shown by GaugeTrackBar
  EXPECT_EQ(v->Max(), 50);
  EXPECT_EQ(v->Position(), 25);
  Run("Bmp[1].Clear\n", 3);
  // The earlier list may hold a pointer to a deleted bar, so it is fetched again. No deferred
  // deletions are delivered here: the bar must have left the form by the time Run returns.
  bars = form.findChildren<gui::TTrackBar*>();
  ASSERT_EQ(bars.size(), 1);
  EXPECT_EQ(bars[0], h);
  Run("ClearAllBmp\n", 3);
  EXPECT_TRUE(form.findChildren<gui::TTrackBar*>().isEmpty());
}

TEST_F(SceneControlsTest, VideoObjectsPlayInTheirOwnWindowAndHostVideosInTheHostPlayer) {
  drive.write("AVI/CLIP.AVI", plat_test::AviBytes(plat_test::AviClip()));
  std::vector<plat_test::FakePlayer*> players;
  // Records each player before handing over its ownership; the plain pointers are good only while
  // the receiving window lives.
  window.Controls->PlayerFactory = [&players] {
    auto p = std::make_unique<plat_test::FakePlayer>();
    players.push_back(p.get());
    return p;
  };
  plat_test::FakePlayer host;
  QWidget surface(&form);
  window.AttachPlayer(&host, &surface);
  Run("Avi[5].Avi \"CLIP\", -40, 50, LOOP\nAvi[0].Avi \"CLIP\", 15, 25\n", 4);
  // Two videos but one player made: Avi[5] gets a window of its own, while Avi[0] goes to the host
  // player.
  ASSERT_EQ(players.size(), 1u);
  ASSERT_FALSE(players[0]->log.empty());
  EXPECT_EQ(players[0]->log.back(), "play");
  auto views = form.findChildren<TAVIview*>();
  ASSERT_EQ(views.size(), 1);
  EXPECT_TRUE(views[0]->Looping);
  EXPECT_EQ(views[0]->Left(), 40);   // negative places count by their size
  EXPECT_EQ(views[0]->Top(), 50);
  Sprite* video = vte.Find(3, 5);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->D.Kind, 3);
  EXPECT_EQ(video->D.X, 40);
  // The script said just CLIP; folder and extension were added on the way.
  EXPECT_EQ(scene::Field(video->D.Bitmap), "AVI\\CLIP.AVI");
  EXPECT_EQ(host.Plays(), 1);
  EXPECT_EQ(surface.geometry(), QRect(15, 25, 320, 240));
  Run("ClearAllAvi\n", 3);
  EXPECT_TRUE(form.findChildren<TAVIview*>().isEmpty());
  EXPECT_EQ(vte.Find(3, 5), nullptr);
}

}  // namespace
