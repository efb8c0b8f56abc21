// The splash window and the shutdown countdown, driven tick by tick.
#include "forms/pomble.h"
#include "forms/winsplash.h"
#include "messages/ui/tests/ui_fixture.h"
#include "platform/gui/power.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>

namespace {

class SplashCountdownTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    std::vector<std::string> snd(24);
    snd[0] = "Sound";
    snd[22] = "loop";
    snd[23] = "eval";
    WriteCatalogue("MSG/SND.MSG", snd, 1);
    plat::SetPower(&power_);
  }
  void TearDown() override {
    plat::SetPower(nullptr);
    UiFixture::TearDown();
  }
  plat::FakePower power_;
};

TEST_F(SplashCountdownTest, SplashClosesAndFreesItselfAtItsFirstTick) {
  // The window has no owner and deletes itself. A QPointer becomes null when its object dies, so
  // the test can see this without touching freed memory.
  QPointer<TWinSplash> splash = new TWinSplash(nullptr);
  EXPECT_EQ(splash->ClientWidth(), 417);
  EXPECT_EQ(splash->ClientHeight(), 292);
  EXPECT_TRUE(splash->StayOnTop());
  EXPECT_EQ(splash->GetBorderStyle(), gui::BorderStyle::None);
  EXPECT_EQ(splash->Label1->geometry(), QRect(144, 64, 265, 73));
  EXPECT_EQ(splash->Label2->geometry(), QRect(144, 152, 265, 49));
  EXPECT_EQ(splash->Timer1.Interval(), 4000);
  EXPECT_TRUE(splash->Timer1.Enabled());
  splash->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(splash);
  // Offscreen, centred on the 1024 x 768 screen.
  EXPECT_EQ(splash->Left(), (1024 - 417) / 2);
  splash->Timer1.FireNow();
  EXPECT_FALSE(splash->isVisible());
  // Qt carries out a deferred deletion when the DeferredDelete event is delivered. Sending these
  // events explicitly does so here, where no event loop is running.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());
}

TEST_F(SplashCountdownTest, CountdownReachesItsFullBarAtTheNinetyFirstTick) {
  TPomble pomble;
  EXPECT_EQ(pomble.ClientWidth(), 199);
  EXPECT_EQ(pomble.ClientHeight(), 220);
  EXPECT_EQ(pomble.PaintBox->geometry(), QRect(8, 120, 17, 17));
  EXPECT_EQ(pomble.Panel->geometry(), QRect(8, 184, 185, 25));
  EXPECT_FALSE(pomble.Timer.Enabled());
  pomble.show();
  EXPECT_TRUE(pomble.Timer.Running());
  EXPECT_EQ(pomble.Timer.Interval(), 50);
  EXPECT_EQ(pomble.Label->width(), 0);
  ASSERT_EQ(sounds_.requests().size(), 1u);
  EXPECT_NE(sounds_.requests()[0].path.find("loop.wav"), std::string::npos);
  EXPECT_EQ(sounds_.requests()[0].flags, snd::SND_ASYNC | snd::SND_LOOP);

  // The bar grows by 2 pixels a tick: 90 ticks give 180 and nothing happens yet; the 91st gives
  // 182, stops the timer and asks for the shutdown. At 50 ms a tick that is 4.55 seconds.
  for (int tick = 1; tick <= 90; ++tick) pomble.Timer.FireNow();
  EXPECT_EQ(pomble.Label->width(), 180);
  EXPECT_TRUE(pomble.Timer.Enabled());
  EXPECT_TRUE(power_.calls.empty());
  pomble.Timer.FireNow();  // the 91st
  EXPECT_EQ(pomble.Label->width(), 182);
  EXPECT_FALSE(pomble.Timer.Enabled());
  EXPECT_EQ(power_.calls, std::vector<std::string>{"shutdown"});
  // Refused: the form stays with its full bar.
  EXPECT_TRUE(pomble.isVisible());
  EXPECT_EQ(TPomble::GetPlatform(), "UX");
  pomble.hide();
}

TEST_F(SplashCountdownTest, AClickBeforeTheEndCancelsTheCountdown) {
  TPomble pomble;
  // Runs inside ShowModal: 40 ticks bring the bar to 80 pixels, then the click ends the dialog
  // with mrOk.
  gui::ScopedModalHook hook([&](gui::TForm&) {
    for (int tick = 0; tick < 40; ++tick) pomble.Timer.FireNow();
    // Drops the looping sound requested at showing, so that the one request counted afterwards
    // comes from the click.
    sounds_.clear();
    pomble.PaintBox->OnClick();
  });
  EXPECT_EQ(pomble.ShowModal(), gui::mrOk);
  EXPECT_EQ(pomble.Label->width(), 80);
  EXPECT_FALSE(pomble.Timer.Enabled());
  EXPECT_TRUE(power_.calls.empty());
  ASSERT_EQ(sounds_.requests().size(), 1u);
  EXPECT_NE(sounds_.requests()[0].path.find("eval.wav"), std::string::npos);
  EXPECT_EQ(sounds_.requests()[0].flags, snd::SND_ASYNC);
}

}  // namespace
