/*
 * Draws six small pictures with QPainter on a grid of 16 by 16 units, which is scaled to the pixel
 * size asked for, so one set of coordinates serves different sizes. DrawFormIcon prepares the
 * transparent pixmap and the scale, then passes the painter to a helper or draws the extra star
 * itself. FillBrowserImages renders the set at the list's own width. The helpers leave their pen
 * and brush behind in the painter, so code that draws after them has to set its own.
 */
#include "forms/formicons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// A head and shoulders at (x, y) in a 16-unit box, scaled by s.
void DrawPerson(QPainter& p, qreal x, qreal y, qreal s, const QColor& body) {
  p.setPen(QPen(QColor(40, 40, 40), 0.8));
  p.setBrush(body);
  QPainterPath shoulders;
  shoulders.moveTo(x + 1 * s, y + 15 * s);
  // The curve peaks at 10.5 units, three quarters of the way from 15 to the control points at 9,
  // so the shoulders stay below the head, which ends at 9.
  shoulders.cubicTo(x + 1 * s, y + 9 * s, x + 11 * s, y + 9 * s, x + 11 * s, y + 15 * s);
  shoulders.closeSubpath();
  p.drawPath(shoulders);
  p.setBrush(QColor(250, 210, 160));
  p.drawEllipse(QRectF(x + 3 * s, y + 2.5 * s, 6 * s, 6.5 * s));
}

void DrawProduct(QPainter& p) {
  // An open book with a blue cover.
  p.setPen(QPen(QColor(0, 0, 110), 1));
  p.setBrush(QColor(30, 80, 200));
  p.drawRect(QRectF(1.5, 3.5, 13, 10));
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(90, 90, 90), 0.8));
  // The pages sit one unit higher than the cover and are drawn after it, which leaves a blue rim
  // at the sides and below.
  p.drawRect(QRectF(2.5, 2.5, 5.5, 10));
  p.drawRect(QRectF(8, 2.5, 5.5, 10));
  p.setPen(QPen(QColor(150, 150, 150), 0.8));
  for (qreal y = 5; y < 12; y += 2) {
    p.drawLine(QPointF(3.5, y), QPointF(7, y));
    p.drawLine(QPointF(9, y), QPointF(12.5, y));
  }
}

void DrawKey(QPainter& p) {
  p.setPen(QPen(QColor(110, 80, 0), 1));
  p.setBrush(QColor(240, 200, 40));
  p.drawEllipse(QRectF(1.5, 4.5, 6.5, 6.5));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(3.5, 6.5, 2.5, 2.5));
  p.setBrush(QColor(240, 200, 40));
  p.drawRect(QRectF(7.5, 6.8, 7, 2));
  p.drawRect(QRectF(11, 8.8, 1.5, 2.5));
  p.drawRect(QRectF(13, 8.8, 1.5, 3));
}

void DrawGear(QPainter& p, qreal cx, qreal cy, qreal r) {
  p.setPen(QPen(QColor(60, 60, 60), 0.8));
  p.setBrush(QColor(150, 150, 160));
  // The teeth span 0.65 r to 1.15 r from the centre; the disc of 0.8 r drawn afterwards hides
  // their inner ends. With r = 6 they reach 6.9 units, inside the 16-unit box around centre 8.
  for (int i = 0; i < 8; ++i) {
    // Without save and restore the translation and rotation of one tooth would add to the next.
    p.save();
    p.translate(cx, cy);
    p.rotate(i * 45.0);
    p.drawRect(QRectF(-r * 0.22, -r * 1.15, r * 0.44, r * 0.5));
    p.restore();
  }
  p.drawEllipse(QPointF(cx, cy), r * 0.8, r * 0.8);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(cx, cy), r * 0.3, r * 0.3);
}

}  // namespace

QPixmap DrawFormIcon(FormIcon icon, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  switch (icon) {
    case FormIcon::Product:
      DrawProduct(p);
      break;
    case FormIcon::Group:
      // The smaller person comes first so that the front one overlaps it.
      DrawPerson(p, 4, 0, 0.85, QColor(120, 160, 230));
      DrawPerson(p, 0, 2, 1.0, QColor(40, 110, 200));
      break;
    case FormIcon::User:
      DrawPerson(p, 2, 0.5, 1.0, QColor(40, 150, 80));
      break;
    case FormIcon::NewUser: {
      DrawPerson(p, 0.5, 0.5, 1.0, QColor(200, 130, 40));
      // A star: not started yet.
      p.setPen(QPen(QColor(160, 110, 0), 0.6));
      p.setBrush(QColor(255, 220, 0));
      QPainterPath star;
      const qreal cx = 12.5, cy = 4, ro = 3.3, ri = 1.4;
      for (int i = 0; i < 10; ++i) {
        // Subtracting 90 degrees puts the first tip straight up: i = 0 gives the point (12.5,
        // 0.7). Odd steps use the inner radius.
        const qreal a = (i * 36.0 - 90.0) * 3.14159265358979 / 180.0;
        const qreal r = (i % 2) ? ri : ro;
        const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
          star.moveTo(pt);
        else
          star.lineTo(pt);
      }
      star.closeSubpath();
      p.drawPath(star);
      break;
    }
    case FormIcon::Password:
      DrawKey(p);
      break;
    case FormIcon::Options:
      DrawGear(p, 8, 8, 6);
      break;
  }
  // Painting has to end before the pixmap is returned, because the painter is still in scope at
  // that point.
  p.end();
  return pm;
}

void FillBrowserImages(gui::TImageList* list) {
  if (!list) return;
  const int n = list->Width();
  list->Set(kImageProduct, DrawFormIcon(FormIcon::Product, n));
  list->Set(kImageGroup, DrawFormIcon(FormIcon::Group, n));
  list->Set(kImageUser, DrawFormIcon(FormIcon::User, n));
  list->Set(kImageNewUser, DrawFormIcon(FormIcon::NewUser, n));
  list->Set(kImagePassword, DrawFormIcon(FormIcon::Password, n));
  list->Set(kImageOptions, DrawFormIcon(FormIcon::Options, n));
}
