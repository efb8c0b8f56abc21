// The drawing kit of the scene cursors: a 32 x 32 sheet on which a cursor
// is drawn from simple vector shapes (white filled, black outlined, or
// black lines), then turned into a one-bit cursor picture with its mask.
// Drawing is aliased and uses no font, so every machine draws the same
// pixels.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <initializer_list>

#include "platform/gui/cursors.h"

namespace sceneui {

constexpr int kCursorSize = 32;

// A polygon from a list of points.
QPolygonF Poly(std::initializer_list<QPointF> points);
// A closed path of a polygon, a rounded rectangle, an ellipse.
QPainterPath PolyPath(std::initializer_list<QPointF> points);
QPainterPath Rect(qreal x, qreal y, qreal w, qreal h);
QPainterPath RoundRect(qreal x, qreal y, qreal w, qreal h, qreal r);
QPainterPath Ellipse(qreal cx, qreal cy, qreal rx, qreal ry);
// A ring sector: the band between radii r1 < r2 around c, from angle a0
// over span degrees (counter-clockwise, 0 = east), as a closed path.
QPainterPath Arc(QPointF c, qreal r1, qreal r2, qreal a0, qreal span);
// The union of several paths, so that they get one outline.
QPainterPath Join(std::initializer_list<QPainterPath> parts);
// A rotation by degrees (clockwise on screen) around the sheet's centre
// (16, 16).
QTransform Turn(qreal degrees);

class CursorPen {
 public:
  CursorPen();
  CursorPen(const CursorPen&) = delete;
  CursorPen& operator=(const CursorPen&) = delete;

  // Every shape goes through this transform (default: none).
  void SetTransform(const QTransform& t) { transform_ = t; }

  // A white shape with a black outline.
  void Shape(const QPainterPath& path);
  // A black shape.
  void Solid(const QPainterPath& path);
  // A white shape without outline (to clear inside another shape).
  void Clear(const QPainterPath& path);
  // A black outline only.
  void Outline(const QPainterPath& path);
  // A black line of the given width.
  void Line(QPointF a, QPointF b, qreal width = 1);
  // A glyph of the built-in 5 x 7 font ('0'..'9', '?') in black, its top
  // left at (x, y), each dot scale x scale pixels. Not transformed.
  void Glyph(char ch, int x, int y, int scale);

  // The finished cursor: black pixels get a white border so that the
  // cursor shows on dark and light grounds alike. The hotspot is in sheet
  // coordinates (not transformed) and is kept inside the picture.
  gui::CursorArt Finish(QPointF hotSpot);

 private:
  QImage image_;
  QPainter painter_;
  QTransform transform_;
};

}  // namespace sceneui
