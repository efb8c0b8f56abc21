/*
 * Draws small flags and menu icons with QPainter and finds them by name. The name is put in upper
 * case once, tried as a flag and then as a menu picture. A null image means no match at either
 * stage, so an unknown name gives the caller a null image. Flags are opaque, menu pictures have a
 * transparent ground.
 */
#include "app/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The band sizes below are worked out for this size (5+6+5 = 16, 4+3+4 = 11) and must change with
// it.
constexpr int kW = 16, kH = 11;

QImage Stripes(const QColor (&c)[3], bool vertical) {
  // A new QImage holds undefined pixels, so the three bands must cover all of it.
  QImage img(kW, kH, QImage::Format_RGB32);
  QPainter p(&img);
  if (vertical) {
    p.fillRect(0, 0, 5, kH, c[0]);
    p.fillRect(5, 0, 6, kH, c[1]);
    p.fillRect(11, 0, 5, kH, c[2]);
  } else {
    p.fillRect(0, 0, kW, 4, c[0]);
    p.fillRect(0, 4, kW, 3, c[1]);
    p.fillRect(0, 7, kW, 4, c[2]);
  }
  return img;
}

QImage Flag(const QString& code) {
  const QColor red(206, 17, 38), white(Qt::white), blue(0, 35, 149), green(0, 146, 70),
      black(Qt::black), gold(255, 206, 0), yellow(255, 196, 0);
  if (code == "DE") return Stripes({black, red, gold}, false);
  if (code == "FR") return Stripes({blue, white, red}, true);
  if (code == "IT") return Stripes({green, white, red}, true);
  if (code == "NL") return Stripes({red, white, blue}, false);
  if (code == "ES") {
    QImage img = Stripes({red, yellow, red}, false);
    QPainter p(&img);
    // Widens the middle band to rows 3 to 7, which leaves three red rows above and below.
    p.fillRect(0, 3, kW, 5, yellow);
    return img;
  }
  if (code == "PL") {
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, kW, 6, white);
    p.fillRect(0, 6, kW, 5, red);
    return img;
  }
  if (code == "PT") {
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, 6, kH, green);
    p.fillRect(6, 0, 10, kH, red);
    p.setBrush(yellow);
    p.setPen(Qt::NoPen);
    // Centred on the seam between the two fields, at half the height of 11.
    p.drawEllipse(QPointF(6, 5.5), 2.5, 2.5);
    return img;
  }
  if (code == "GB") {
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    // The order matters, as each layer covers the one before: the diagonals, then the white
    // upright cross, then the red one, which leaves a white edge one pixel wide.
    p.fillRect(img.rect(), blue);
    p.setPen(QPen(white, 3));
    p.drawLine(0, 0, kW, kH);
    p.drawLine(kW, 0, 0, kH);
    p.setPen(QPen(red, 1));
    p.drawLine(0, 0, kW, kH);
    p.drawLine(kW, 0, 0, kH);
    p.fillRect(6, 0, 4, kH, white);
    p.fillRect(0, 4, kW, 3, white);
    p.fillRect(7, 0, 2, kH, red);
    p.fillRect(0, 5, kW, 1, red);
    return img;
  }
  return QImage();
}

QImage MenuPicture(const QString& name) {
  QImage img(16, 16, QImage::Format_ARGB32);
  // Without this the antialiased edges would blend with undefined pixels.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (name == "RESET") {
    // A circular arrow.
    p.setPen(QPen(QColor(0, 110, 0), 2));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: the arc
    // runs from 60 to 340 degrees, and the head sits at its 60 degree end.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(10, 1);
    head.lineTo(15, 4);
    head.lineTo(10, 7);
    head.closeSubpath();
    p.fillPath(head, QColor(0, 110, 0));
  } else if (name == "TOPICS") {
    // An open book.
    p.setPen(QPen(QColor(40, 40, 120), 1));
    p.setBrush(QColor(235, 235, 255));
    p.drawRect(QRectF(1.5, 3.5, 6, 10));
    p.drawRect(QRectF(8.5, 3.5, 6, 10));
    for (int y = 6; y <= 11; y += 2) {
      p.drawLine(3, y, 6, y);
      p.drawLine(10, y, 13, y);
    }
  } else if (name == "ABOUTME") {
    // A blue disc with an "i".
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 70, 200));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 7, 2, 5));
    p.drawEllipse(QRectF(6.8, 3.5, 2.4, 2.4));
  } else {
    return QImage();
  }
  return img;
}

}  // namespace

QImage ResourcePicture(const QString& name) {
  const QString upper = name.toUpper();
  QImage flag = Flag(upper);
  return flag.isNull() ? MenuPicture(upper) : flag;
}
