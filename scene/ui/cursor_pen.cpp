/*
 * Draws a cursor as vector shapes on a 32 x 32 colour image and reduces it to a one-bit picture
 * and mask. The free functions build paths, CursorPen maps them through its current transform and
 * paints them in black or white, and Finish reads the pixels back. Later calls paint over earlier
 * ones, so the order of drawing decides what shows. Finish ends the painter, so it must be the
 * last call and a pen makes one cursor.
 */
#include "scene/ui/cursor_pen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sceneui {

namespace {

// A 5 x 7 dot font: digits and the question mark.
struct GlyphRows {
  char ch;
  const char* rows[7];
};
const GlyphRows kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
};

constexpr QRgb kTransparent = 0x00000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

}  // namespace

QPolygonF Poly(std::initializer_list<QPointF> points) {
  QPolygonF p;
  for (const QPointF& q : points) p << q;
  return p;
}

QPainterPath PolyPath(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(Poly(points));
  // addPolygon leaves the path open; without this the edge from the last point to the first would
  // get no outline.
  path.closeSubpath();
  return path;
}

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h) {
  QPainterPath path;
  path.addRect(QRectF(x, y, w, h));
  return path;
}

QPainterPath RoundRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), r, r);
  return path;
}

QPainterPath Ellipse(qreal cx, qreal cy, qreal rx, qreal ry) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), rx, ry);
  return path;
}

QPainterPath Arc(QPointF c, qreal r1, qreal r2, qreal a0, qreal span) {
  const QRectF outer(c.x() - r2, c.y() - r2, 2 * r2, 2 * r2);
  const QRectF inner(c.x() - r1, c.y() - r1, 2 * r1, 2 * r1);
  QPainterPath path;
  path.arcMoveTo(outer, a0);
  path.arcTo(outer, a0, span);
  // This path serves only to find the point at the end angle on the inner circle. The band then
  // runs back along that circle by the negative span.
  QPainterPath back;
  back.arcMoveTo(inner, a0 + span);
  path.lineTo(back.currentPosition());
  path.arcTo(inner, a0 + span, -span);
  path.closeSubpath();
  return path;
}

QPainterPath Join(std::initializer_list<QPainterPath> parts) {
  QPainterPath all;
  // United rather than appended, since appended parts would each keep their own outline where they
  // overlap.
  for (const QPainterPath& p : parts) all = all.united(p);
  return all.simplified();
}

QTransform Turn(qreal degrees) {
  QTransform t;
  // Qt applies the last call to a point first: the centre moves to the origin, the point is
  // rotated, then moved back.
  t.translate(16, 16);
  t.rotate(degrees);
  t.translate(-16, -16);
  return t;
}

CursorPen::CursorPen() : image_(kCursorSize, kCursorSize, QImage::Format_ARGB32) {
  // A new QImage holds undefined pixels, and Finish takes each pixel with non-zero alpha as part
  // of the cursor.
  image_.fill(kTransparent);
  painter_.begin(&image_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

void CursorPen::Shape(const QPainterPath& path) {
  painter_.setPen(QPen(QColor(kBlack), 1));
  painter_.setBrush(QColor(kWhite));
  // The path is mapped, not the painter, so the outline stays one pixel wide even under a scaling
  // transform.
  painter_.drawPath(transform_.map(path));
}

void CursorPen::Solid(const QPainterPath& path) {
  painter_.setPen(QPen(QColor(kBlack), 1));
  painter_.setBrush(QColor(kBlack));
  painter_.drawPath(transform_.map(path));
}

void CursorPen::Clear(const QPainterPath& path) {
  // Paints opaque white, not transparency, so the cleared area still belongs to the mask.
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(QColor(kWhite));
  painter_.drawPath(transform_.map(path));
}

void CursorPen::Outline(const QPainterPath& path) {
  painter_.setPen(QPen(QColor(kBlack), 1));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPath(transform_.map(path));
}

void CursorPen::Line(QPointF a, QPointF b, qreal width) {
  // The flat cap ends the line exactly at its points; Qt's default square cap would add half the
  // width at each end.
  painter_.setPen(QPen(QColor(kBlack), width, Qt::SolidLine, Qt::FlatCap));
  painter_.drawLine(transform_.map(a), transform_.map(b));
}

void CursorPen::Glyph(char ch, int x, int y, int scale) {
  for (const GlyphRows& g : kGlyphs) {
    if (g.ch != ch) continue;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (g.rows[r][c] == '#')
          painter_.fillRect(x + c * scale, y + r * scale, scale, scale, QColor(kBlack));
    return;
  }
}

gui::CursorArt CursorPen::Finish(QPointF hotSpot) {
  painter_.end();
  QImage picture(kCursorSize, kCursorSize, QImage::Format_Mono);
  QImage mask(kCursorSize, kCursorSize, QImage::Format_Mono);
  for (QImage* m : {&picture, &mask}) {
    m->setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    m->fill(0);
  }
  // Positions outside the sheet count as not black, so the neighbour search below can run over the
  // edges.
  auto black = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= kCursorSize || y >= kCursorSize) return false;
    const QRgb p = image_.pixel(x, y);
    return qAlpha(p) != 0 && qGray(p) < 128;
  };
  for (int y = 0; y < kCursorSize; ++y) {
    for (int x = 0; x < kCursorSize; ++x) {
      // A pixel is in the mask if it was painted or if one of its eight neighbours is black.
      // Unpainted neighbours get a mask bit but no picture bit, which makes the white border.
      bool covered = qAlpha(image_.pixel(x, y)) != 0;
      for (int dy = -1; dy <= 1 && !covered; ++dy)
        for (int dx = -1; dx <= 1 && !covered; ++dx) covered = black(x + dx, y + dy);
      if (covered) mask.setPixel(x, y, 1);
      if (black(x, y)) picture.setPixel(x, y, 1);
    }
  }
  const QPointF h = hotSpot;
  auto clamp = [](qreal v) { return std::clamp(int(std::lround(v)), 0, kCursorSize - 1); };
  gui::CursorArt art;
  art.picture = QBitmap::fromImage(picture);
  art.mask = QBitmap::fromImage(mask);
  art.hotSpot = QPoint(clamp(h.x()), clamp(h.y()));
  return art;
}

}  // namespace sceneui
