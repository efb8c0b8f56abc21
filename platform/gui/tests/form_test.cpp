/*
 * Runs modal forms without a user, and checks the application's fonts and the status bar besides.
 * A ScopedModalHook set before ShowModal() is called while the form is open; it clicks, sends keys
 * or reads state, and the outcome comes back as ShowModal's result. A form the hook leaves open is
 * closed with mrNone, so that value means nothing in the test ended it. TestForm counts its
 * handler calls and has switches for their answers.
 */
#include "platform/gui/app.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/statusbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace gui;

TEST(Application, OffscreenScreenFontsAndLocale) {
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(screen.width(), kOffscreenWidth);
  EXPECT_EQ(screen.height(), kOffscreenHeight);
  // The screen description is read and gone: no file is left behind.
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");

  // Names are matched without regard to case, and a name with no mapping comes back unchanged.
  EXPECT_EQ(MapFontName("ms sans serif"), "DejaVu Sans");
  EXPECT_EQ(MapFontName("Courier New"), "DejaVu Sans Mono");
  EXPECT_EQ(MapFontName("Unknown Face"), "Unknown Face");
  QFont f = MakeFont("MS Sans Serif", 8);
  EXPECT_EQ(QFontInfo(f).family(), "DejaVu Sans");
  EXPECT_EQ(TCanvas(f).TextHeight("x"), 13);

  ForceCLocale();
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

namespace {

// A form with two buttons; records its handlers.
class TestForm : public TForm {
 public:
  TestForm() {
    SetBorderStyle(BorderStyle::Dialog);
    SetClientSize(281, 112);
    ok = new TBitBtn(this);
    ok->SetKind(ButtonKind::OK);
    ok->setGeometry(15, 74, 73, 25);
    // It gets no kind here, so clicking it does not end the form until a test gives it one.
    other = new TBitBtn(this);
    other->setGeometry(105, 74, 73, 25);
  }
  // Both buttons are children of the form, which deletes them.
  TBitBtn* ok;
  TBitBtn* other;
  int shows = 0, closes = 0;
  bool escapeCancels = false;
  bool refuseClose = false;
  int closeQueries = 0;
  std::vector<int> previewed;

 protected:
  void FormShow() override { ++shows; }
  void FormClose() override { ++closes; }
  bool EscapeCancels() const override { return escapeCancels; }
  bool FormCloseQuery() override {
    ++closeQueries;
    return !refuseClose;
  }
  bool FormKeyDown(QKeyEvent* e) override {
    // The key is recorded before the answer is given, so keys answered with false are listed too.
    previewed.push_back(e->key());
    return e->key() == Qt::Key_F5;
  }
};

}  // namespace

TEST(Form, ScreenCentreAndDesignedPositions) {
  TestForm form;
  QPoint seen;
  // ShowModal returns only after the form has closed, so the position has to be read from inside.
  ScopedModalHook hook([&](TForm& f) { seen = f.pos(); });
  form.SetPosition(FormPosition::ScreenCenter);
  form.ShowModal();
  // On the 1024 x 768 screen this is (743 / 2, 656 / 2) = (371, 328), rounded down.
  EXPECT_EQ(seen, QPoint((1024 - 281) / 2, (768 - 112) / 2));
  EXPECT_EQ(form.size(), QSize(281, 112));

  form.SetPosition(FormPosition::Designed);
  form.SetLeft(40);
  form.SetTop(30);
  // The same hook is still in place and overwrites the position seen before.
  form.ShowModal();
  EXPECT_EQ(seen, QPoint(40, 30));
}

TEST(Form, ButtonKindsGiveTheModalResult) {
  struct Case {
    ButtonKind kind;
    int result;
  } cases[] = {
      {ButtonKind::OK, mrOk},       {ButtonKind::Cancel, mrCancel}, {ButtonKind::Abort, mrAbort},
      {ButtonKind::Retry, mrRetry}, {ButtonKind::Ignore, mrIgnore}, {ButtonKind::Yes, mrYes},
      {ButtonKind::No, mrNo},
  };
  for (const Case& c : cases) {
    // A new form for each kind starts the counters at 0, so each must show and close exactly once.
    TestForm form;
    form.other->SetKind(c.kind);
    ScopedModalHook hook([&](TForm&) { form.other->click(); });
    EXPECT_EQ(form.ShowModal(), c.result) << int(c.kind);
    EXPECT_EQ(form.ModalResult(), c.result);
    EXPECT_EQ(form.shows, 1);
    EXPECT_EQ(form.closes, 1);
  }
}

TEST(Form, CustomButtonDoesNotClose) {
  TestForm form;
  bool stillOpen = false;
  ScopedModalHook hook([&](TForm& f) {
    form.other->click();
    // Read inside the hook, since the form is closed in any case by the time ShowModal returns.
    stillOpen = f.isVisible();
  });
  EXPECT_EQ(form.ShowModal(), mrNone);  // closed by the hook's safety net
  EXPECT_TRUE(stillOpen);
}

TEST(Form, CloseAndEscape) {
  TestForm form;
  {  // closing the window gives Cancel
    ScopedModalHook hook([](TForm& f) { f.close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
  }
  {  // Esc without a cancel button is ignored
    bool open = false;
    ScopedModalHook hook([&](TForm& f) {
      QTest::keyClick(&f, Qt::Key_Escape);
      open = f.isVisible();
    });
    EXPECT_EQ(form.ShowModal(), mrNone);
    EXPECT_TRUE(open);
  }
  {  // ... unless the form asks for it
    form.escapeCancels = true;
    ScopedModalHook hook([](TForm& f) { QTest::keyClick(&f, Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    // Switched off again, so that in the blocks below Escape can work only through a button.
    form.escapeCancels = false;
  }
  {  // Esc clicks a No button, Enter the default (OK) button
    form.other->SetKind(ButtonKind::No);
    ScopedModalHook hook([](TForm& f) { QTest::keyClick(&f, Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrNo);
  }
  {  // with a Cancel button beside the No button, Esc clicks Cancel
    TBitBtn* cancel = new TBitBtn(&form);
    cancel->SetKind(ButtonKind::Cancel);
    ScopedModalHook hook([](TForm& f) { QTest::keyClick(&f, Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    // Removed so that the last block has just the OK and No buttons again.
    delete cancel;
  }
  {
    ScopedModalHook hook([&](TForm& f) {
      form.ok->setFocus();
      // The key goes to the control with the focus, as a real key press would, or to the form if
      // nothing has it.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f,
                      Qt::Key_Return);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
  }
}

TEST(Form, CloseQueryCanRefuseACloseFromOutside) {
  TestForm form;
  form.refuseClose = true;
  bool stillOpen = false;
  {
    ScopedModalHook hook([&](TForm& f) {
      // The refused close reports false and leaves the form open; after the switch is turned the
      // second one succeeds, which makes two queries in all.
      EXPECT_FALSE(f.Close());
      stillOpen = f.isVisible();
      auto& t = static_cast<TestForm&>(f);
      t.refuseClose = false;
      EXPECT_TRUE(f.Close());
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
  }
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(form.closeQueries, 2);
  {  // a button's modal result closes without asking
    form.refuseClose = true;
    ScopedModalHook hook([](TForm& f) { static_cast<TestForm&>(f).ok->click(); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    // The count has not moved, so the refusal was never asked for.
    EXPECT_EQ(form.closeQueries, 2);
  }
}

TEST(StatusBar, PanelsAndSimpleMode) {
  QWidget owner;
  owner.resize(400, 300);
  TStatusBar bar(&owner);
  // 281 + 19 = 300, which puts the bar along the bottom of its owner.
  bar.setGeometry(0, 281, 400, 19);
  EXPECT_EQ(bar.AddPanel(100), 0);
  EXPECT_EQ(bar.AddPanel(50), 1);
  EXPECT_EQ(bar.AddPanel(60), 2);
  bar.SetPanelText(1, "two");
  // Index 3 is one past the last panel: writing does nothing and reading gives an empty string.
  bar.SetPanelText(3, "ignored");
  EXPECT_EQ(bar.PanelText(1), "two");
  EXPECT_EQ(bar.PanelText(3), "");
  EXPECT_EQ(bar.PanelLabel(1)->geometry(), QRect(100, 0, 50, 19));
  EXPECT_EQ(bar.PanelLabel(2)->geometry(), QRect(150, 0, 250, 19));  // the last takes the rest
  bar.SetSimplePanel(true);
  bar.SetSimpleText("all");
  // isHidden() looks at the label's own flag. isVisible() would be false in both modes because the
  // owner is never shown.
  EXPECT_TRUE(bar.PanelLabel(0)->isHidden());
  EXPECT_EQ(bar.SimpleText(), "all");
  bar.SetSimplePanel(false);
  EXPECT_FALSE(bar.PanelLabel(0)->isHidden());
  EXPECT_EQ(bar.PanelText(1), "two");
}

TEST(Form, KeyPreviewSeesKeysBeforeTheFocusedControl) {
  TestForm form;
  form.SetKeyPreview(true);
  ScopedModalHook hook([&](TForm&) {
    form.other->setFocus();
    QTest::keyClick(form.other, Qt::Key_A);
    QTest::keyClick(form.other, Qt::Key_F5);
  });
  form.ShowModal();
  // Both keys reach the form although the button has the focus.
  EXPECT_EQ(form.previewed, (std::vector<int>{Qt::Key_A, Qt::Key_F5}));

  form.previewed.clear();
  form.SetKeyPreview(false);
  // The hook sends the same two keys again, so an empty list means that preview is off.
  form.ShowModal();
  EXPECT_TRUE(form.previewed.empty());
}

TEST(Form, FlagsAndClientSize) {
  TestForm form;
  form.SetStayOnTop(true);
  form.SetBorderIcons(false);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  form.SetClientSize(300, 150);
  // A dialog's size is fixed by an equal minimum and maximum, so a new client size has to move
  // both.
  EXPECT_EQ(form.minimumSize(), QSize(300, 150));
  EXPECT_EQ(form.maximumSize(), QSize(300, 150));
  form.SetBorderStyle(BorderStyle::Sizeable);
  // A sizeable border lifts the minimum but leaves the current size alone.
  EXPECT_EQ(form.minimumSize(), QSize(0, 0));
  EXPECT_EQ(form.size(), QSize(300, 150));
}
