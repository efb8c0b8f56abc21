/*
 * Keeps pictures scaled to one size in a vector indexed by position; an unset slot is a null
 * pixmap, which lookups treat like a position out of range.
 */
#include "platform/gui/imagelist.h"

namespace gui {

TImageList::TImageList(QObject* parent, int width, int height)
    : QObject(parent), width_(width), height_(height) {}

void TImageList::Set(int index, const QPixmap& picture) {
  if (index < 0) return;
  // Grows the vector so that the position exists: setting 24 in an empty list gives 25 slots, with
  // 0 to 23 null.
  if (index >= Count()) images_.resize(size_t(index) + 1);
  QPixmap p = picture;
  if (!p.isNull() && (p.width() != width_ || p.height() != height_))
    p = p.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  images_[size_t(index)] = p;
}

bool TImageList::Has(int index) const {
  return index >= 0 && index < Count() && !images_[size_t(index)].isNull();
}

QPixmap TImageList::Picture(int index) const {
  return Has(index) ? images_[size_t(index)] : QPixmap();
}

QIcon TImageList::Icon(int index) const {
  return Has(index) ? QIcon(images_[size_t(index)]) : QIcon();
}

}  // namespace gui
