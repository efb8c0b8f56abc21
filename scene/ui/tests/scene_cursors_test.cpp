/*
 * Draws the fifty scene cursors and checks that each is a usable 32 by 32 picture, unlike the
 * others, with its hotspot within the drawn part. The same pass paints them enlarged on one sheet
 * for a look by eye. A second test goes through the resource names, where number lookup and
 * loading must agree on what exists.
 */
#include "scene/ui/scene_cursors.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <set>

namespace {

constexpr int kScale = 3;
// 32 * 3 + 8 = 104 pixels, which leaves a margin of 4 on each side of the enlarged cursor.
constexpr int kCell = 32 * kScale + 8;

// Cursor n drawn on a grey square, scale times, its hotspot in red.
void Paint(QImage& sheet, int n, const gui::CursorArt& art) {
  const QImage pic = art.picture.toImage();
  const QImage mask = art.mask.toImage();
  // Ten cursors to a row: n = 11 gives column 0 and row 1, so its square starts at 4, 108.
  const int x0 = ((n - 1) % 10) * kCell + 4, y0 = ((n - 1) / 10) * kCell + 4;
  QPainter p(&sheet);
  p.fillRect(x0, y0, 32 * kScale, 32 * kScale, QColor(150, 150, 150));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // A clear mask bit is a transparent pixel, so the grey square shows through; where it is
      // set, the picture bit chooses black or white.
      if (!mask.pixelIndex(x, y)) continue;
      QColor c = pic.pixelIndex(x, y) ? Qt::black : Qt::white;
      if (QPoint(x, y) == art.hotSpot) c = Qt::red;
      p.fillRect(x0 + x * kScale, y0 + y * kScale, kScale, kScale, c);
    }
}

// The smallest rectangle holding every set pixel.
QRect Bounds(const QImage& mask) {
  // Starts as a null rectangle, which takes no part in a union; an empty mask therefore returns
  // one that contains no point.
  QRect r;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      if (mask.pixelIndex(x, y)) r |= QRect(x, y, 1, 1);
  return r;
}

TEST(SceneCursors, EachIsADistinctPictureWithItsHotspotOnIt) {
  QImage sheet(10 * kCell, 5 * kCell, QImage::Format_RGB32);
  sheet.fill(QColor(60, 60, 90));
  std::set<QByteArray> seen;
  for (int n = 1; n <= sceneui::kSceneCursorCount; ++n) {
    SCOPED_TRACE(n);
    const gui::CursorArt art = sceneui::DrawSceneCursor(n);
    ASSERT_FALSE(art.IsNull());
    EXPECT_EQ(art.picture.size(), QSize(32, 32));
    EXPECT_EQ(art.mask.size(), QSize(32, 32));
    EXPECT_TRUE(QRect(0, 0, 32, 32).contains(art.hotSpot));
    const QImage pic = art.picture.toImage(), mask = art.mask.toImage();
    int shown = 0, black = 0;
    QByteArray bits;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool m = mask.pixelIndex(x, y), b = pic.pixelIndex(x, y);
        shown += m;
        black += m && b;
        // One byte from 0 to 3 per pixel, holding mask and picture together, so cursors that
        // differ in either of them get different keys.
        bits.append(char(m * 2 + b));
      }
    // With the limit two lines down, the drawn part must be 61 to 873 of the 1024 pixels.
    EXPECT_GT(shown, 60);
    EXPECT_GT(black, 20);
    EXPECT_GT(1024 - shown, 150);   // not a filled square
    // The hotspot lies within the drawn part (a ring's centre counts).
    EXPECT_TRUE(Bounds(mask).contains(art.hotSpot)) << art.hotSpot.x() << "," << art.hotSpot.y();
    EXPECT_TRUE(seen.insert(bits).second) << "same picture as an earlier cursor";
    EXPECT_STRNE(sceneui::SceneCursorTitle(n), "");
    Paint(sheet, n, art);
  }
  EXPECT_TRUE(sceneui::DrawSceneCursor(0).IsNull());
  EXPECT_TRUE(sceneui::DrawSceneCursor(51).IsNull());
  // For a look by eye: all fifty on one sheet, in the build directory.
  EXPECT_TRUE(sheet.save("scene_cursors.png"));
}

TEST(SceneCursors, ResourcesAreFoundByName) {
  struct Case {
    const char* name;
    bool found;
  };
  // A valid name is "curs" and exactly two digits from 01 to 50, so "curs1" and "curs001" fail
  // although their digits give 1.
  const Case cases[] = {{"curs01", true}, {"curs50", true}, {"CURS07", true}, {"Curs30", true},
                        {"curs00", false}, {"curs51", false}, {"curs1", false}, {"curs001", false},
                        {"cur01", false}, {"curs0x", false}, {"", false}, {"arrow", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::CursorArt art;
    EXPECT_EQ(sceneui::LoadCursorResource(c.name, art), c.found);
    // A fresh picture is used for each name, so it must still be null after a refusal.
    EXPECT_EQ(art.IsNull(), !c.found);
    EXPECT_EQ(sceneui::SceneCursorNumber(c.name) != 0, c.found);
  }
  EXPECT_EQ(sceneui::SceneCursorNumber("curs01"), 1);
  EXPECT_EQ(sceneui::SceneCursorNumber("CURS07"), 7);
  EXPECT_EQ(sceneui::SceneCursorNumber("curs50"), 50);
}

}  // namespace
