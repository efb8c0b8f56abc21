/*
 * Tests bitmaps, images, buttons, bevels, panels and the timer, the drawing ones by their pixels.
 * Render() grabs a widget into an RGB32 image, in which a pixel compares equal to a qRgb() value
 * with its alpha of 255. The hosts are never shown, since grab() draws a hidden widget too. Child
 * widgets are declared after their host, so they are destroyed first and the host does not delete
 * them as its children.
 */
#include "platform/dospath.h"
#include "platform/gui/controls.h"
#include "platform/gui/image.h"
#include "platform/gui/timer.h"
#include "platform/testing/tempdrive.h"
#include "platform/png.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

using namespace gui;

namespace {
// A 4 x 2 picture: top row red, bottom row blue with a green last pixel.
QImage SamplePicture() {
  QImage img(4, 2, QImage::Format_RGB32);
  img.fill(Qt::red);
  for (int x = 0; x < 4; ++x) img.setPixel(x, 1, qRgb(0, 0, 255));
  img.setPixel(3, 1, qRgb(0, 255, 0));
  return img;
}

QImage Render(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
}  // namespace

TEST(Bitmap, LoadsBmpThroughDosPathsAndKeepsContentOnResize) {
  plat_test::TempDrive drive;
  const QString root = QString::fromStdString(drive.root());
  ASSERT_TRUE(QDir(root).mkpath("bmp"));
  // Saved under a mixed-case name in a lower-case directory and opened below in capitals with a
  // drive letter, so the lookup has to ignore case.
  ASSERT_TRUE(SamplePicture().save(root + "/bmp/Pict.bmp", "BMP"));

  TBitmap bmp;
  EXPECT_FALSE(bmp.LoadFromFile("T:\\BMP\\MISSING.BMP"));
  EXPECT_TRUE(bmp.Empty());
  EXPECT_TRUE(FileExists("T:\\BMP\\PICT.BMP"));
  // The path exists but is a directory, which does not count as a file.
  EXPECT_FALSE(FileExists("T:\\BMP"));
  ASSERT_TRUE(bmp.LoadFromFile("T:\\BMP\\PICT.BMP"));
  EXPECT_EQ(bmp.Width(), 4);
  EXPECT_EQ(bmp.Height(), 2);
  EXPECT_EQ(bmp.Image().pixel(3, 1), qRgb(0, 255, 0));

  // From 4 x 2 to 5 x 1: the red top row is kept, the second row is cut off and the new fifth
  // column is white.
  bmp.SetSize(5, 1);
  EXPECT_EQ(bmp.Image().pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(bmp.Image().pixel(4, 0), qRgb(255, 255, 255));
}

TEST(Image, AutoSizeStretchAndTransparency) {
  QWidget host;
  host.resize(20, 20);
  // A white host lets every pixel the image leaves undrawn be recognised, whatever palette the
  // style brings.
  host.setAutoFillBackground(true);
  QPalette pal = host.palette();
  pal.setColor(QPalette::Window, Qt::white);
  host.setPalette(pal);
  TImage image(&host);
  image.setGeometry(0, 0, 10, 10);

  image.SetAutoSize(true);
  image.SetPicture(TBitmap(SamplePicture()));
  EXPECT_EQ(image.size(), QSize(4, 2));

  // Automatic sizing goes off first, so that the size set next can differ from the picture's.
  image.SetAutoSize(false);
  image.resize(8, 4);
  image.SetStretch(true);
  QImage shot = Render(host);
  EXPECT_EQ(shot.pixel(7, 0), qRgb(255, 0, 0));  // scaled: 2 x 2 per pixel
  // Target pixel (6, 3) comes from source (6 / 2, 3 / 2) = (3, 1), the single green one.
  EXPECT_EQ(shot.pixel(6, 3), qRgb(0, 255, 0));
  EXPECT_EQ(shot.pixel(0, 3), qRgb(0, 0, 255));

  image.SetStretch(false);  // drawn at its own size, rest shows the host
  image.SetTransparent(true);  // the bottom-left colour (blue) is left out
  shot = Render(host);
  EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(0, 1), qRgb(255, 255, 255));
  EXPECT_EQ(shot.pixel(3, 1), qRgb(0, 255, 0));
  // Column 5 lies beyond the picture's width of 4 but inside the image's 8.
  EXPECT_EQ(shot.pixel(5, 0), qRgb(255, 255, 255));
}

TEST(Controls, TagsKindsAndMetrics) {
  QWidget host;
  TLabel label(&host);
  TBitBtn button(&host);
  label.Tag = 7;
  button.Tag = -1;
  EXPECT_EQ(label.Tag, 7);
  EXPECT_EQ(button.Tag, -1);

  button.SetKind(ButtonKind::Yes);
  EXPECT_EQ(button.ModalResult(), 6);
  EXPECT_TRUE(button.isDefault());
  EXPECT_FALSE(button.Cancel());
  button.SetKind(ButtonKind::No);
  EXPECT_TRUE(button.Cancel());
  EXPECT_FALSE(button.isDefault());
  button.SetKind(ButtonKind::Help);  // a new kind replaces both
  EXPECT_EQ(button.ModalResult(), 0);
  EXPECT_FALSE(button.Cancel());

  label.setFont(QFont("DejaVu Sans", 8));
  TCanvas canvas = label.Canvas();
  EXPECT_EQ(canvas.TextWidth(""), 0);
  // The pair is as wide as its two letters measured alone, so no kerning enters the sum.
  EXPECT_EQ(canvas.TextWidth("ab"), canvas.TextWidth("a") + canvas.TextWidth("b"));
  // The height comes from the font and not from the text: an empty string and one with a line
  // break measure the same.
  EXPECT_EQ(canvas.TextHeight(""), canvas.TextHeight("Tall text\nwith lines"));

  button.hide();
  EXPECT_FALSE(Visible(&button));
  button.show();
  EXPECT_TRUE(Visible(&button));  // its own flag, though the host is hidden
  EXPECT_FALSE(button.isVisible());
}

TEST(Bevel, FrameDrawsShadowOutsideHighlightInside) {
  QWidget host;
  host.resize(30, 20);
  TBevel bevel(&host);
  bevel.SetShape(TBevel::Shape::Frame);
  bevel.setGeometry(5, 5, 20, 10);
  QImage shot = Render(host);
  const QRgb dark = host.palette().color(QPalette::Dark).rgb();
  const QRgb light = host.palette().color(QPalette::Light).rgb();
  // The bevel covers x 5 to 24 and y 5 to 14. (5, 5) and (24, 14) are therefore its outer corners,
  // (6, 6) and (23, 13) the inner ones, and dark and light change places between the top left and
  // the bottom right.
  EXPECT_EQ(shot.pixel(5, 5), dark);
  EXPECT_EQ(shot.pixel(6, 6), light);
  EXPECT_EQ(shot.pixel(24, 14), light);
  EXPECT_EQ(shot.pixel(23, 13), dark);
}

TEST(Timer, RunsOnlyWhenEnabledWithIntervalAndHandler) {
  TTimer timer;
  int ticks = 0;
  EXPECT_FALSE(timer.Running());  // no handler yet
  timer.SetOnTimer([&] { ++ticks; });
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(timer.Interval(), 1000);
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Running());
  timer.SetInterval(50);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  // FireNow runs the handler even while the timer is disabled. No event loop runs in this test, so
  // exactly these two calls are counted.
  timer.FireNow();
  timer.FireNow();
  EXPECT_EQ(ticks, 2);
}

TEST(Bitmap, CopyModesDrawMaskedPictures) {
  // The scene: grey. The picture: a red square on black; its mask: black
  // where the square is, white around it.
  TBitmap scene, picture, mask;
  scene.SetSize(4, 1);
  scene.FillRect(QRect(0, 0, 4, 1), QColor(128, 128, 128));
  picture.SetSize(2, 1);
  picture.FillRect(QRect(0, 0, 2, 1), Qt::black);
  picture.FillRect(QRect(0, 0, 1, 1), Qt::red);
  mask.SetSize(2, 1);
  mask.FillRect(QRect(0, 0, 2, 1), Qt::white);
  mask.FillRect(QRect(0, 0, 1, 1), Qt::black);

  // The AND must come first. The mask's black clears pixel 1 to 0 and its white leaves pixel 2
  // grey; the OR then puts red on the 0 and black, which changes nothing, on the grey. The other
  // way round the AND would wipe out the red square.
  scene.CopyRect(QRect(1, 0, 2, 1), mask, QRect(0, 0, 2, 1), CopyMode::SrcAnd);
  scene.CopyRect(QRect(1, 0, 2, 1), picture, QRect(0, 0, 2, 1), CopyMode::SrcPaint);
  EXPECT_EQ(scene.Image().pixel(0, 0), qRgb(128, 128, 128));
  EXPECT_EQ(scene.Image().pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(scene.Image().pixel(2, 0), qRgb(128, 128, 128));  // around the square

  // XOR with red flips the red channel alone: 128 ^ 255 = 127, while 128 ^ 0 stays 128.
  scene.CopyRect(QRect(0, 0, 1, 1), picture, QRect(0, 0, 1, 1), CopyMode::SrcInvert);
  EXPECT_EQ(scene.Image().pixel(0, 0), qRgb(127, 128, 128));
  // Two source pixels spread over four: the red one fills columns 0 and 1, the black one columns 2
  // and 3.
  scene.CopyRect(QRect(0, 0, 4, 1), picture, QRect(0, 0, 2, 1));  // stretched copy
  EXPECT_EQ(scene.Image().pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(scene.Image().pixel(2, 0), qRgb(0, 0, 0));
}

TEST(Image, MouseReachesItsHandlers) {
  QWidget host;
  TImage image(&host);
  image.setGeometry(0, 0, 10, 10);
  int clicks = 0;
  QPoint down;
  image.OnMouseDown = [&](Qt::MouseButton b, int x, int y) {
    if (b == Qt::RightButton) down = QPoint(x, y);
  };
  image.OnClick = [&] { ++clicks; };
  // Both buttons are pressed and released, yet OnClick counts just the left one; the right one is
  // seen by OnMouseDown.
  QTest::mouseClick(&image, Qt::RightButton, {}, QPoint(3, 4));
  QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(down, QPoint(3, 4));
  EXPECT_EQ(clicks, 1);
}

TEST(Panel, FillsWithItsColourInsideARaisedBevel) {
  QWidget host;
  host.resize(20, 20);
  TPanel panel(&host);
  panel.setGeometry(0, 0, 20, 20);
  panel.SetColor(QColor(10, 20, 30));
  QImage shot = Render(host);
  EXPECT_EQ(shot.pixel(10, 10), qRgb(10, 20, 30));
  // The raised look is light at the top left and dark at the bottom right; (19, 19) is the last
  // pixel of the 20 x 20 panel.
  EXPECT_EQ(shot.pixel(0, 0), panel.palette().color(QPalette::Light).rgb());
  EXPECT_EQ(shot.pixel(19, 19), panel.palette().color(QPalette::Dark).rgb());
  // Without the bevel the fill reaches the corner that was light before.
  panel.SetBevelOuter(TPanel::Bevel::None);
  EXPECT_EQ(Render(host).pixel(0, 0), qRgb(10, 20, 30));
}

// The files the raster writes are read back by an independent reader.
TEST(Bitmap, RasterPngAndBmpReadBackInQt) {
  // The two marks differ in colour and lie in different rows and columns, so flipped rows or
  // swapped red and blue channels would show up.
  plat::Raster r(5, 3, 0x102030);
  r.SetPixel(4, 2, 0xFF0000);
  r.SetPixel(0, 1, 0x00FF00);
  const std::vector<uint8_t> png = plat::PngBytes(r);
  const std::vector<uint8_t> bmp = r.BmpBytes();
  for (const auto* bytes : {&png, &bmp}) {
    QImage img;
    ASSERT_TRUE(img.loadFromData(bytes->data(), int(bytes->size())));
    ASSERT_EQ(img.width(), 5);
    ASSERT_EQ(img.height(), 3);
    // The mask drops the top byte, where QImage reports alpha, and leaves the 0xRRGGBB value the
    // raster was given.
    EXPECT_EQ(img.pixel(4, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(0, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(img.pixel(2, 0) & 0xFFFFFF, 0x102030u);
  }
  // A bitmap's Qt view lies over its raster's pixels.
  gui::TBitmap b(r);
  EXPECT_EQ(b.View().constBits(), b.Raster().Bits());
  EXPECT_EQ(b.View().pixel(4, 2) & 0xFFFFFF, 0xFF0000u);
}
