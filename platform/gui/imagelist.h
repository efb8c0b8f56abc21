// An image list: pictures of one size kept by position, for the controls
// that show a small image per item (tree nodes, list items and their
// columns, title bars). Positions need not be filled in order: a list may
// hold pictures at 0 and 24..28 only.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>

#include <vector>

namespace gui {

class TImageList : public QObject {
 public:
  explicit TImageList(QObject* parent = nullptr, int width = 16, int height = 16);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // One past the highest position ever set.
  int Count() const { return int(images_.size()); }

  // Puts the picture at the position (scaled to the list's size when it
  // differs); a negative position is ignored.
  void Set(int index, const QPixmap& picture);
  // Whether a picture is held at the position.
  bool Has(int index) const;
  // The picture at the position; a null pixmap for -1, an empty position or
  // one past the end.
  QPixmap Picture(int index) const;
  // The same as an icon (a null icon where there is no picture).
  QIcon Icon(int index) const;

 private:
  int width_, height_;
  std::vector<QPixmap> images_;
};

}  // namespace gui
