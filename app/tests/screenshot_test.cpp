// A picture of the main window as a course run shows it, written to the
// build folder (app/mainwindow_screenshot.png) and checked for its size and
// where its parts stand.
#include "app/tests/program_fixture.h"

#include <QMenuBar>
#include <QPainter>
#include <QPixmap>

#include <set>

namespace {

using ScreenshotTest = ProgramFixture;

bool Near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 8 && std::abs(qGreen(a) - b.green()) < 8 &&
         std::abs(qBlue(a) - b.blue()) < 8;
}

TEST_F(ScreenshotTest, MainWindowLayout) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w -b -i -e"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  // What a multiple-choice question looks like, for the picture.
  w.Panel1->show();
  w.Label40->SetText("Which gas is heavier than air?");
  const char* answers[] = {"Helium", "Argon", "Hydrogen"};
  for (int i = 0; i < 3; ++i) w.AnswerLabels[i]->SetText(answers[i]);
  for (int i = 3; i < 6; ++i) {
    w.AnswerLabels[i]->hide();
    w.AnswerButtons[i]->hide();
  }
  w.StatusBar->SetSimpleText("Question 1");

  const QImage shot = w.grab().toImage();
  shot.save(QString::fromStdString(oldCwd_ + "/mainwindow_screenshot.png"));
  ASSERT_EQ(shot.size(), QSize(1008, 749));

  const int menu = w.MainMenu.Height();
  ASSERT_GT(menu, 10);
  EXPECT_EQ(w.MainMenu.Bar()->geometry(), QRect(0, 0, 1008, menu));
  EXPECT_EQ(w.Image->geometry(), QRect(0, menu, 1008, 749 - menu - 25));
  EXPECT_EQ(w.StatusBar->geometry(), QRect(0, 724, 1008, 25));
  EXPECT_EQ(w.Panel1->geometry(), QRect(709, menu, 299, 749 - menu - 25));
  EXPECT_EQ(w.AnswerLabels[0]->geometry().top(), 224);
  EXPECT_EQ(w.AnswerLabels[5]->geometry().top(), 424);
  EXPECT_EQ(w.AnswerButtons[0]->size(), QSize(17, 17));
  // Prev shown (b): Prev, Stop, Next side by side at the panel's foot.
  EXPECT_LT(w.BitBtn8->geometry().right(), w.BitBtn2->geometry().left());
  EXPECT_LT(w.BitBtn2->geometry().right(), w.BitBtn1->geometry().left());
  // The menu bar holds Language, Option, Help and Quit (Config is hidden).
  int shown = 0;
  for (QAction* a : w.MainMenu.Bar()->actions()) shown += a->isVisible();
  EXPECT_EQ(shown, 4);

  // The product's picture at the top left of the scene, white beyond it,
  // the question panel and the status bar in the form's grey.
  EXPECT_TRUE(Near(shot.pixel(10, menu + 10), QColor(Qt::darkCyan)));
  EXPECT_TRUE(Near(shot.pixel(400, 400), QColor(Qt::white)));
  const QRgb panel = shot.pixel(1000, 700);
  EXPECT_FALSE(Near(panel, QColor(Qt::white)));
  EXPECT_FALSE(Near(shot.pixel(300, 740), QColor(Qt::white)));
  EXPECT_FALSE(Near(shot.pixel(300, menu / 2), QColor(Qt::white)));
}

}  // namespace

namespace {

// The program's own pictures, eight times their size, for a look by eye
// (app/program_pictures.png); each is there and not of one colour.
TEST(ProgramPicturesTest, EveryNamedPictureIsDrawn) {
  const char* names[] = {"DE", "ES", "FR", "GB", "IT", "NL", "PL", "PT", "RESET", "TOPICS", "ABOUTME"};
  QImage sheet(11 * 136, 136, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 0;
  for (const char* n : names) {
    SCOPED_TRACE(n);
    const QImage img = TKelWin::ResourceBitmap(n);
    ASSERT_FALSE(img.isNull());
    EXPECT_LE(img.width(), 16);
    std::set<QRgb> colours;
    for (int yy = 0; yy < img.height(); ++yy)
      for (int xx = 0; xx < img.width(); ++xx) colours.insert(img.pixel(xx, yy));
    EXPECT_GE(colours.size(), 2u);
    p.drawImage(QRect(x + 4, 4, img.width() * 8, img.height() * 8), img);
    x += 136;
  }
  p.end();
  sheet.save("program_pictures.png");
  EXPECT_TRUE(TKelWin::ResourceBitmap("xx").isNull());
  EXPECT_FALSE(TKelWin::ResourceBitmap("reset").isNull());   // any case
}

}  // namespace
