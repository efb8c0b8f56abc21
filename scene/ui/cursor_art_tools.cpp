// Tools, markers and marks. The tools are drawn upright with their working
// end at the top (y below 0 is allowed) and turned so that it points to
// the top left corner.
#include "scene/ui/cursor_art.h"
#include "scene/ui/cursor_pen.h"

namespace sceneui::art {

namespace {

// An upright tool turned to point at the top left.
const QTransform kToTopLeft = Turn(-45);

}  // namespace

gui::CursorArt Screwdriver() {
  CursorPen pen;
  // Turned by -45 degrees, the tip 22 units above the centre lands at about (0.44, 0.44), which
  // Finish rounds to pixel (0, 0). A tip drawn at y 0 would stop well short of the corner.
  pen.SetTransform(kToTopLeft);
  pen.Shape(PolyPath({{15, -6}, {17, -6}, {17.5, -3}, {17.5, 12}, {14.5, 12}, {14.5, -3}}));
  pen.Solid(Rect(13, 12, 6, 3));
  pen.Shape(RoundRect(11.5, 15, 9, 20, 4));
  for (qreal x : {14.0, 16.0, 18.0}) pen.Line({x, 18}, {x, 32});
  return pen.Finish(kToTopLeft.map(QPointF(16, -6)));
}

gui::CursorArt Key() {
  CursorPen pen;
  pen.SetTransform(kToTopLeft);
  // The hole is cut out of the path, so the ground shows through it. The shaft ends at y 24,
  // inside the ring (from y 22) but short of the hole (from y 26).
  const QPainterPath bow = Ellipse(16, 29, 7, 7).subtracted(Ellipse(16, 29, 3, 3));
  pen.Shape(Join({Rect(14.5, -5, 3, 29), bow,
                  PolyPath({{17.5, -3}, {22, -3}, {22, 0}, {19.5, 0}, {19.5, 2}, {22, 2}, {22, 6},
                            {17.5, 6}})}));
  return pen.Finish(kToTopLeft.map(QPointF(16, -5)));
}

gui::CursorArt Marker(int digit) {
  CursorPen pen;
  pen.Shape(Join({Ellipse(16, 12, 11, 11), PolyPath({{8, 19}, {24, 19}, {16, 31}})}));
  // The remainder keeps a single digit, so 12 shows as 2. At scale 2 the glyph covers x 12 to 22
  // and y 6 to 20.
  pen.Glyph(char('0' + digit % 10), 12, 6, 2);
  return pen.Finish({16, 30});
}

gui::CursorArt Pencil() {
  CursorPen pen;
  pen.SetTransform(kToTopLeft);
  pen.Shape(PolyPath({{16, -6}, {19.5, 4}, {12.5, 4}}));
  pen.Solid(PolyPath({{16, -6}, {17.3, -2.5}, {14.7, -2.5}}));
  pen.Shape(Rect(12.5, 4, 7, 24));
  pen.Line({14.8, 5}, {14.8, 27});
  pen.Line({17.2, 5}, {17.2, 27});
  pen.Solid(Rect(12.5, 28, 7, 2));
  pen.Shape(RoundRect(12.5, 30, 7, 6, 2));
  return pen.Finish(kToTopLeft.map(QPointF(16, -6)));
}

gui::CursorArt Wrench() {
  CursorPen pen;
  pen.SetTransform(kToTopLeft);
  // The cut starts above the head and ends at y 0, which opens the jaw at the top. The hotspot
  // lies between the jaws.
  const QPainterPath head = Ellipse(16, -1, 7.5, 7.5).subtracted(Rect(13, -10, 6, 10));
  pen.Shape(Join({head, RoundRect(13.5, 4, 5, 33, 2.5)}));
  pen.Outline(Ellipse(16, 33, 1, 1));
  return pen.Finish(kToTopLeft.map(QPointF(16, -4)));
}

gui::CursorArt Probe() {
  CursorPen pen;
  pen.SetTransform(kToTopLeft);
  pen.Solid(PolyPath({{16, -6}, {16.8, 3}, {15.2, 3}}));
  pen.Shape(Join({RoundRect(13, 3, 6, 22, 3), RoundRect(11, 8, 10, 3, 1.5)}));
  // Once turned, the lower end of the cable falls outside the sheet, so the cable runs off at the
  // bottom right corner.
  pen.Line({16, 25}, {16, 40}, 2);
  return pen.Finish(kToTopLeft.map(QPointF(16, -6)));
}

gui::CursorArt Plug() {
  CursorPen pen;
  pen.Solid(Rect(11, 1, 2, 8));
  pen.Solid(Rect(19, 1, 2, 8));
  pen.Shape(Join({RoundRect(8, 9, 16, 12, 3), PolyPath({{11, 20}, {21, 20}, {18, 26}, {14, 26}})}));
  pen.Line({16, 26}, {16, 32}, 2);
  return pen.Finish({16, 1});
}

gui::CursorArt Eye() {
  CursorPen pen;
  QPainterPath almond;
  almond.moveTo(1, 16);
  // A quadratic curve reaches only halfway to its control point: the lid peaks at y 9, not 2,
  // which leaves room for the iris from y 10 to 22.
  almond.quadTo(16, 2, 31, 16);
  almond.quadTo(16, 30, 1, 16);
  pen.Shape(almond);
  pen.Solid(Ellipse(16, 16, 6, 6));
  pen.Clear(Ellipse(14, 14, 1.5, 1.5));
  return pen.Finish({16, 16});
}

gui::CursorArt HelpArrow() {
  CursorPen pen;
  pen.Shape(PolyPath({{1, 1}, {1, 20}, {6, 15}, {9, 22}, {12, 21}, {9, 14}, {15, 14}}));
  pen.Glyph('?', 18, 4, 2);
  return pen.Finish({1, 1});
}

gui::CursorArt CheckMark() {
  CursorPen pen;
  pen.Shape(PolyPath({{3, 16}, {7, 12}, {12, 17}, {25, 4}, {29, 8}, {12, 25}}));
  return pen.Finish({12, 21});
}

gui::CursorArt CrossMark() {
  CursorPen pen;
  // The bar is centred on (16, 16), the centre of Turn, so both turned copies cross in their
  // middles.
  const QPainterPath bar = Rect(13.5, 2, 5, 28);
  pen.Shape(Join({Turn(45).map(bar), Turn(-45).map(bar)}));
  return pen.Finish({16, 16});
}

gui::CursorArt Pipette() {
  CursorPen pen;
  pen.SetTransform(kToTopLeft);
  pen.Shape(Join({PolyPath({{15.3, -6}, {16.7, -6}, {18, 8}, {14, 8}}), Rect(13.5, 8, 5, 16)}));
  pen.Solid(Rect(14.5, 15, 3, 9));
  pen.Solid(Rect(11, 23, 10, 2));
  pen.Solid(RoundRect(12, 25, 8, 12, 4));
  return pen.Finish(kToTopLeft.map(QPointF(16, -6)));
}

gui::CursorArt Hammer() {
  CursorPen pen;
  pen.SetTransform(kToTopLeft);
  pen.Shape(RoundRect(13.5, 7, 5, 28, 2));
  pen.Shape(Join({Rect(8, 0, 16, 8), Rect(6, 1, 2, 6)}));
  // The hotspot is the left face of the head, not its top; the turn takes it to about (0.4, 14.6),
  // pixel (0, 15).
  return pen.Finish(kToTopLeft.map(QPointF(6, 4)));
}

}  // namespace sceneui::art
