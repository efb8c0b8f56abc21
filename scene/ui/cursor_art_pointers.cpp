// Arrows, hands, rotation, magnifiers, crosshairs and resize arrows.
#include "scene/ui/cursor_art.h"
#include "scene/ui/cursor_pen.h"

namespace sceneui::art {

namespace {

// The hand with its index finger up, fingertip at (12, 1).
void DrawPointingHand(CursorPen& pen) {
  // Join merges the fingers, palm and thumb into one path, so the hand gets a single outline. This
  // also removes the borders between the fingers at x 15, 19 and 23, which the three lines below
  // draw again.
  pen.Shape(Join({RoundRect(10, 1, 5, 18, 2.5), RoundRect(15, 10, 4, 9, 2),
                  RoundRect(19, 11, 4, 9, 2), RoundRect(23, 12, 4, 9, 2),
                  RoundRect(10, 15, 17, 14, 4),
                  PolyPath({{3, 18}, {6, 15}, {12, 20}, {12, 26}, {9, 26}})}));
  pen.Line({15, 12}, {15, 18});
  pen.Line({19, 13}, {19, 19});
  pen.Line({23, 14}, {23, 20});
}

}  // namespace

gui::CursorArt Arrow(int direction) {
  CursorPen pen;
  // The arrow is drawn pointing up and turned clockwise by 45 degrees a step. Finish takes the
  // hotspot in sheet coordinates, so the tip must go through the same transform: direction 2 moves
  // (16, 2) to (30, 16).
  const QTransform t = Turn(45 * direction);
  pen.SetTransform(t);
  pen.Shape(PolyPath({{16, 2}, {27, 13}, {20, 13}, {20, 29}, {12, 29}, {12, 13}, {5, 13}}));
  return pen.Finish(t.map(QPointF(16, 2)));
}

gui::CursorArt PointingHand() {
  CursorPen pen;
  DrawPointingHand(pen);
  return pen.Finish({12, 1});
}

gui::CursorArt OpenHand() {
  CursorPen pen;
  pen.Shape(Join({RoundRect(8, 5, 4, 14, 2), RoundRect(12, 2, 4, 16, 2), RoundRect(16, 3, 4, 15, 2),
                  RoundRect(20, 6, 4, 13, 2), RoundRect(8, 14, 16, 15, 5),
                  PolyPath({{2, 12}, {5, 10}, {10, 17}, {10, 24}, {7, 23}})}));
  pen.Line({12, 9}, {12, 16});
  pen.Line({16, 7}, {16, 16});
  pen.Line({20, 9}, {20, 16});
  return pen.Finish({16, 18});
}

gui::CursorArt ClosedHand() {
  CursorPen pen;
  pen.Shape(Join({RoundRect(7, 9, 5, 7, 2), RoundRect(12, 8, 5, 7, 2), RoundRect(17, 8, 5, 7, 2),
                  RoundRect(22, 10, 4, 7, 2), RoundRect(7, 12, 19, 15, 5)}));
  // The thumb is a shape of its own, drawn after the fist, so that its outline stays visible
  // across the fingers.
  pen.Shape(PolyPath({{4, 15}, {7, 13}, {15, 18}, {14, 21}, {8, 20}}));
  pen.Line({12, 10}, {12, 14});
  pen.Line({17, 10}, {17, 14});
  pen.Line({22, 11}, {22, 15});
  return pen.Finish({16, 17});
}

gui::CursorArt PressingFinger() {
  CursorPen pen;
  // The pointing hand upside down and smaller, its fingertip on a surface.
  QTransform t;
  // The last call acts on a point first: the fingertip (12, 1) moves to (12, 0), is scaled and
  // flipped to (9.6, 0) and lands at (12.6, 27), above the surface line at y 30.
  t.translate(3, 27);
  t.scale(0.8, -0.8);
  t.translate(0, -1);
  pen.SetTransform(t);
  DrawPointingHand(pen);
  pen.SetTransform(QTransform());
  pen.Line({1, 30}, {25, 30});
  pen.Line({6, 24}, {9, 27});
  pen.Line({20, 24}, {17, 27});
  return pen.Finish({13, 29});
}

gui::CursorArt Rotate(bool clockwise) {
  CursorPen pen;
  // Mirrors x to 32 - x. The hotspot at x 16 lies on the mirror axis and needs no mapping.
  if (clockwise) pen.SetTransform(QTransform(-1, 0, 0, 1, 32, 0));
  // Counter-clockwise: the band runs from the top left round to the east,
  // where the head points upwards.
  const QPointF c(16, 17);
  pen.Shape(Join({Arc(c, 7, 11, 100, 260), PolyPath({{19, 18}, {31, 18}, {25, 9}})}));
  return pen.Finish({16, 17});
}

gui::CursorArt Magnifier(int sign) {
  CursorPen pen;
  // The handle goes first so that the lens covers its inner end. The bars come last because Clear
  // would paint over them: sign 1 gives a plus, -1 a minus, 0 an empty lens.
  pen.Line({19, 19}, {29, 29}, 5);
  pen.Solid(Ellipse(12, 12, 10, 10));
  pen.Clear(Ellipse(12, 12, 7, 7));
  if (sign != 0) pen.Line({8, 12}, {17, 12}, 2);
  if (sign > 0) pen.Line({12, 8}, {12, 17}, 2);
  return pen.Finish({12, 12});
}

gui::CursorArt Crosshair(int style) {
  CursorPen pen;
  switch (style) {
    case 0:
      // Half coordinates run through the middle of pixel 16, the pixel of the hotspot.
      pen.Line({16.5, 1}, {16.5, 32});
      pen.Line({1, 16.5}, {32, 16.5});
      break;
    case 1:
      pen.Outline(Ellipse(16.5, 16.5, 9, 9));
      pen.Line({16.5, 3}, {16.5, 13});
      pen.Line({16.5, 20}, {16.5, 30});
      pen.Line({3, 16.5}, {13, 16.5});
      pen.Line({20, 16.5}, {30, 16.5});
      pen.Line({16, 16.5}, {17, 16.5});
      break;
    default:
      pen.Line({16.5, 2}, {16.5, 12}, 3);
      pen.Line({16.5, 21}, {16.5, 31}, 3);
      pen.Line({2, 16.5}, {12, 16.5}, 3);
      pen.Line({21, 16.5}, {31, 16.5}, 3);
      pen.Line({16, 16.5}, {17, 16.5});
      break;
  }
  return pen.Finish({16, 16});
}

gui::CursorArt Resize(int axis) {
  CursorPen pen;
  if (axis == 4) {
    const QPainterPath arrow = PolyPath({{16, 1}, {22, 7}, {18, 7}, {18, 25}, {22, 25}, {16, 31},
                                         {10, 25}, {14, 25}, {14, 7}, {10, 7}});
    pen.Shape(Join({arrow, Turn(90).map(arrow)}));
  } else {
    // The mask keeps the index within the four entries. The hotspot is the centre of Turn, so it
    // stays put at each angle.
    const int degrees[] = {0, 90, -45, 45};
    pen.SetTransform(Turn(degrees[axis & 3]));
    pen.Shape(PolyPath({{16, 1}, {24, 9}, {19, 9}, {19, 23}, {24, 23}, {16, 31}, {8, 23},
                        {13, 23}, {13, 9}, {8, 9}}));
  }
  return pen.Finish({16, 16});
}

gui::CursorArt ToEdge(int direction) {
  CursorPen pen;
  // The order is top, bottom, left, right, not clockwise as in Arrow.
  const int degrees[] = {0, 180, 270, 90};
  const QTransform t = Turn(degrees[direction & 3]);
  pen.SetTransform(t);
  pen.Solid(PolyPath({{5, 1}, {27, 1}, {27, 4}, {5, 4}}));
  pen.Shape(PolyPath({{16, 7}, {24, 15}, {19, 15}, {19, 30}, {13, 30}, {13, 15}, {8, 15}}));
  return pen.Finish(t.map(QPointF(16, 2)));
}

}  // namespace sceneui::art
