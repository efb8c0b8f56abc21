// Bitmaps and the image control that shows one.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/gui/controls.h"
#include "platform/raster.h"

namespace gui {

// How CopyRect combines a source with what a bitmap holds (platform/raster.h).
using CopyMode = plat::CopyMode;

// A picture in memory: a view of a 32-bit raster (platform/raster.h),
// which does the pixel work. Files are named by DOS-form paths and found
// through plat::HostPath; BMP is the format the content uses.
class TBitmap {
 public:
  TBitmap() = default;
  explicit TBitmap(const QImage& image);
  explicit TBitmap(plat::Raster raster) : raster_(std::move(raster)) {}

  // Loads a BMP file; on failure the bitmap is unchanged and false is
  // returned.
  bool LoadFromFile(const std::string& dosPath) { return raster_.LoadBmp(dosPath); }
  bool SaveToFile(const std::string& dosPath) const { return raster_.SaveBmp(dosPath); }
  void Assign(const TBitmap& other) { raster_ = other.raster_; }
  int Width() const { return raster_.Width(); }
  int Height() const { return raster_.Height(); }
  bool Empty() const { return raster_.Empty(); }
  // New size; the part of the old content that fits is kept, the rest white.
  void SetSize(int width, int height) { raster_.SetSize(width, height); }

  // Draws the source rectangle of src into the destination rectangle
  // (stretched, pixel by pixel, when the sizes differ), combined by mode.
  void CopyRect(const QRect& dest, const TBitmap& src, const QRect& source,
                CopyMode mode = CopyMode::SrcCopy);
  void FillRect(const QRect& rect, const QColor& colour);

  plat::Raster& Raster() { return raster_; }
  const plat::Raster& Raster() const { return raster_; }
  // A copy of the picture as a Qt image.
  QImage Image() const { return View().copy(); }
  // The picture as a Qt image over the bitmap's own pixels: valid until
  // the bitmap changes size or goes.
  QImage View() const;

 private:
  plat::Raster raster_;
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
  // The picture to draw on in place; Changed then repaints the part that
  // was drawn on (control coordinates).
  TBitmap& Canvas() { return picture_; }
  void Changed(const QRect& rect);
  void Changed(const QRegion& region);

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
