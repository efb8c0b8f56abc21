#include "platform/gui/image.h"

#include "platform/dospath.h"

#include <QMouseEvent>
#include <QPainter>

#include <sys/stat.h>

namespace gui {

TBitmap::TBitmap(const QImage& image) : image_(image.convertToFormat(QImage::Format_RGB32)) {}

bool TBitmap::LoadFromFile(const std::string& dosPath) {
  QImage loaded;
  if (!loaded.load(QString::fromStdString(plat::HostPath(dosPath)))) return false;
  image_ = loaded.convertToFormat(QImage::Format_RGB32);
  return true;
}

bool TBitmap::SaveToFile(const std::string& dosPath) const {
  return image_.save(QString::fromStdString(plat::HostPath(dosPath)), "BMP");
}

void TBitmap::SetSize(int width, int height) {
  QImage next(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  next.fill(Qt::white);
  if (!image_.isNull() && !next.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, image_);
  }
  image_ = next;
}

void TBitmap::CopyRect(const QRect& dest, const TBitmap& src, const QRect& source,
                       CopyMode mode) {
  if (image_.isNull() || src.image_.isNull()) return;
  QPainter p(&image_);
  switch (mode) {
    case CopyMode::SrcCopy: p.setCompositionMode(QPainter::CompositionMode_Source); break;
    case CopyMode::SrcAnd: p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case CopyMode::SrcPaint: p.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case CopyMode::SrcInvert: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
  }
  p.drawImage(dest, src.image_, source);
}

void TBitmap::FillRect(const QRect& rect, const QColor& colour) {
  if (image_.isNull()) return;
  QPainter p(&image_);
  p.fillRect(rect, colour);
}

bool FileExists(const std::string& dosPath) {
  struct stat st;
  return ::stat(plat::HostPath(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const TBitmap& picture) {
  picture_ = picture;
  PictureChanged();
}

bool TImage::LoadFromFile(const std::string& dosPath) {
  if (!picture_.LoadFromFile(dosPath)) return false;
  PictureChanged();
  return true;
}

void TImage::SetAutoSize(bool on) {
  autoSize_ = on;
  if (on) PictureChanged();
}

void TImage::SetTransparent(bool on) {
  transparent_ = on;
  PictureChanged();
}

void TImage::PictureChanged() {
  const QImage& img = picture_.Image();
  if (transparent_ && !img.isNull()) {
    shown_ = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, img.height() - 1) | 0xFF000000u;
    for (int y = 0; y < shown_.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
      for (int x = 0; x < shown_.width(); ++x)
        if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
  } else {
    shown_ = img;
  }
  if (autoSize_ && !img.isNull()) resize(img.width(), img.height());
  update();
}

void TImage::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown) OnMouseDown(e->button(), int(e->position().x()), int(e->position().y()));
  QWidget::mousePressEvent(e);
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
  if (OnClick && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) OnClick();
  QWidget::mouseReleaseEvent(e);
}

void TImage::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter p(this);
  if (stretch_)
    p.drawImage(rect(), shown_);
  else
    p.drawImage(0, 0, shown_);
}

}  // namespace gui
