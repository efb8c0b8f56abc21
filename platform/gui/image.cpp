/*
 * Connects the 32-bit raster to Qt and shows it in a control. TBitmap hands out its pixels as a
 * QImage without copying, and TImage paints from that view directly, or from a prepared copy when
 * one colour is transparent. Code that draws on Canvas must call Changed afterwards, since that
 * repaints the control and rebuilds the copy.
 */
#include "platform/gui/image.h"

#include "platform/dospath.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <sys/stat.h>

#include <cstring>

namespace gui {

namespace {

plat::Rect ToRect(const QRect& r) { return plat::Rect::At(r.x(), r.y(), r.width(), r.height()); }

}  // namespace

TBitmap::TBitmap(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  raster_ = plat::Raster(rgb.width(), rgb.height());
  for (int y = 0; y < raster_.Height(); ++y)
    std::memcpy(raster_.Line(y), rgb.constScanLine(y), size_t(raster_.Width()) * 4);
}

QImage TBitmap::View() const {
  // Callers recognise an empty bitmap by the null image.
  if (raster_.Empty()) return QImage();
  return QImage(raster_.Bits(), raster_.Width(), raster_.Height(), raster_.Width() * 4,
                QImage::Format_RGB32);
}

void TBitmap::CopyRect(const QRect& dest, const TBitmap& src, const QRect& source,
                       CopyMode mode) {
  raster_.CopyRect(ToRect(dest), src.raster_, ToRect(source), mode);
}

void TBitmap::FillRect(const QRect& rect, const QColor& colour) {
  // Drops the alpha byte: opaque red 0xFFFF0000 is passed on as 0x00FF0000.
  raster_.FillRect(ToRect(rect), colour.rgb() & 0xFFFFFF);
}

bool FileExists(const std::string& dosPath) {
  struct stat st;
  // A directory gives false even though stat succeeds.
  return ::stat(plat::HostPath(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const TBitmap& picture) {
  picture_ = picture;
  PictureChanged();
}

bool TImage::LoadFromFile(const std::string& dosPath) {
  // A failed load keeps the old picture and needs no repaint.
  if (!picture_.LoadFromFile(dosPath)) return false;
  PictureChanged();
  return true;
}

void TImage::Changed(const QRect& rect) {
  // With transparency the cut-out copy must be rebuilt, and with stretching a picture rectangle no
  // longer matches the same control area; both need a full repaint.
  if (transparent_ || stretch_) PictureChanged();
  else update(rect);
}

void TImage::Changed(const QRegion& region) {
  if (transparent_ || stretch_) PictureChanged();
  else update(region);
}

void TImage::SetAutoSize(bool on) {
  autoSize_ = on;
  // Switching it off leaves the control at its present size.
  if (on) PictureChanged();
}

void TImage::SetTransparent(bool on) {
  transparent_ = on;
  PictureChanged();
}

void TImage::PictureChanged() {
  const QImage img = picture_.View();
  if (transparent_ && !img.isNull()) {
    shown_ = img.convertToFormat(QImage::Format_ARGB32);
    // The key is the bottom-left pixel. The top byte is forced on here and in the comparison
    // below, so that only the colour counts.
    const QRgb key = img.pixel(0, img.height() - 1) | 0xFF000000u;
    for (int y = 0; y < shown_.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
      for (int x = 0; x < shown_.width(); ++x)
        if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
  } else {
    shown_ = QImage();   // painted straight from the picture
  }
  // An empty picture does not shrink the control to nothing.
  if (autoSize_ && !img.isNull()) resize(img.width(), img.height());
  update();
}

void TImage::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown) OnMouseDown(e->button(), int(e->position().x()), int(e->position().y()));
  QWidget::mousePressEvent(e);
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the control is no click, so the user can drag off to cancel.
  if (OnClick && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) OnClick();
  QWidget::mouseReleaseEvent(e);
}

void TImage::paintEvent(QPaintEvent* e) {
  // shown_ is filled only while transparent_ is set, so SetTransparent must rebuild it before the
  // next paint.
  const QImage shown = transparent_ ? shown_ : picture_.View();
  if (shown.isNull()) return;
  QPainter p(this);
  if (stretch_) {
    // Draws the whole picture scaled to the control, whatever part was asked for.
    p.drawImage(rect(), shown);
    return;
  }
  // Only the parts asked for, each as a plain block copy.
  for (const QRect& r : e->region()) p.drawImage(r, shown, r);
}

}  // namespace gui
