// Raster: a picture in memory, 32 bits per pixel, with the block copies
// that the scene and the dialogs draw with. Plain C++: the GUI layer's
// bitmap is a view of one (platform/gui/image.h).
//
// Pixels are 0x00RRGGBB values; inside the raster the top byte is kept at
// 0xFF, so that a GUI image can be laid over the same memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// A rectangle from (Left, Top) up to but not including (Right, Bottom).
// Coordinates are kept within +-2^30, so that no arithmetic on them can
// overflow.
struct Rect {
  static constexpr int kLimit = 1 << 30;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  static int Clamp(int64_t v) { return int(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v); }
  // From (x, y), w wide and h high.
  static Rect At(int64_t x, int64_t y, int64_t w, int64_t h) {
    return {Clamp(x), Clamp(y), Clamp(x + w), Clamp(y + h)};
  }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const Rect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
};

// How CopyRect combines a source with what the raster holds: copy, AND,
// OR, XOR of the pixels. A masked picture is drawn as its mask (black
// where the picture is, white around it) with SrcAnd, then the picture
// (black around it) with SrcPaint.
enum class CopyMode { SrcCopy, SrcAnd, SrcPaint, SrcInvert };

class Raster {
 public:
  // Sizes beyond these are refused: no content picture comes near them.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t(1) << 26;

  Raster() = default;
  // A raster of that size filled with rgb; empty when the size is refused.
  Raster(int width, int height, uint32_t rgb = 0xFFFFFF);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // The pixel at (x, y) as 0x00RRGGBB; 0 outside the raster.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t rgb);
  // Row y, Width() pixels (top byte 0xFF). REQUIRES: 0 <= y < Height().
  uint32_t* Line(int y) { return pixels_.data() + size_t(y) * size_t(width_); }
  const uint32_t* Line(int y) const { return pixels_.data() + size_t(y) * size_t(width_); }
  // The first row; rows follow one another without gaps.
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
  const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }

  // New size; the part of the old content that fits stays where it was,
  // the rest is white. A negative or absurd size is refused: false, and
  // nothing changes.
  bool SetSize(int width, int height);

  // Draws the source rectangle of src into the destination rectangle,
  // combined by mode; when the sizes differ the source is stretched (the
  // nearest pixel). Both rectangles are clipped: only pixels whose source
  // and destination both lie inside their rasters are touched. src may be
  // this raster.
  void CopyRect(const Rect& dest, const Raster& src, const Rect& source,
                CopyMode mode = CopyMode::SrcCopy);
  // Fills the part of rect inside the raster with rgb.
  void FillRect(const Rect& rect, uint32_t rgb);

  // BMP files: uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up
  // or top-down, with a core or an info header. Anything else (a missing
  // or truncated file, a wrong header, compression, an absurd size) gives
  // false and leaves the raster unchanged. Files are named by DOS-form
  // paths (platform/dospath.h).
  bool LoadBmp(const std::string& dosPath);
  bool ReadBmp(const uint8_t* bytes, size_t size);
  // Writes a 24-bit BMP; false when the file cannot be written.
  bool SaveBmp(const std::string& dosPath) const;
  std::vector<uint8_t> BmpBytes() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

// Whether a picture of that size may be made.
bool RasterSizeAllowed(int width, int height);

}  // namespace plat
