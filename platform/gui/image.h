// Bitmaps and the image control that shows one.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/gui/controls.h"

namespace gui {

// How CopyRect combines a source with what a bitmap holds: copy, AND, OR,
// XOR of the pixels. A masked picture is drawn as its mask (black where the
// picture is, white around it) with SrcAnd, then the picture (black around
// it) with SrcPaint.
enum class CopyMode { SrcCopy, SrcAnd, SrcPaint, SrcInvert };

// A picture in memory (32-bit RGB). Files are named by DOS-form paths and
// found through plat::HostPath; BMP is the format the content uses.
class TBitmap {
 public:
  TBitmap() = default;
  explicit TBitmap(const QImage& image);

  // Loads a picture file; on failure the bitmap is unchanged and false is
  // returned.
  bool LoadFromFile(const std::string& dosPath);
  bool SaveToFile(const std::string& dosPath) const;  // BMP
  void Assign(const TBitmap& other) { image_ = other.image_; }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull(); }
  // New size; the part of the old content that fits is kept, the rest white.
  void SetSize(int width, int height);

  // Draws the source rectangle of src into the destination rectangle
  // (stretched, pixel by pixel, when the sizes differ), combined by mode.
  void CopyRect(const QRect& dest, const TBitmap& src, const QRect& source,
                CopyMode mode = CopyMode::SrcCopy);
  void FillRect(const QRect& rect, const QColor& colour);

  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

// Whether a DOS-form path names an existing regular file.
bool FileExists(const std::string& dosPath);

// Shows a bitmap. AutoSize makes the control take the picture's size when
// the picture changes; Stretch draws the picture scaled to the control,
// otherwise it is drawn at the top left, unscaled and clipped. Transparent
// leaves out the pixels of the picture's bottom-left colour.
//
// Mouse presses and clicks reach OnMouseDown and OnClick (control
// coordinates). Hints, cursors and pop-up menus are Qt's own: setToolTip,
// setCursor, QMenu::exec at a point of mapToGlobal.
class TImage : public QWidget, public TControl {
 public:
  explicit TImage(QWidget* parent);

  std::function<void(Qt::MouseButton button, int x, int y)> OnMouseDown;
  std::function<void()> OnClick;

  const TBitmap& Picture() const { return picture_; }
  void SetPicture(const TBitmap& picture);
  bool LoadFromFile(const std::string& dosPath);

  void SetAutoSize(bool on);
  bool AutoSize() const { return autoSize_; }
  void SetStretch(bool on) { stretch_ = on; update(); }
  bool Stretch() const { return stretch_; }
  void SetTransparent(bool on);
  bool Transparent() const { return transparent_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void PictureChanged();

  TBitmap picture_;
  QImage shown_;  // picture_ with its transparent colour cut out
  bool autoSize_ = false;
  bool stretch_ = false;
  bool transparent_ = false;
};

}  // namespace gui
