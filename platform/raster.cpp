/*
 * Implements the in-memory picture: sizing, clipped fills and block copies, and reading and
 * writing BMP files. Pixels are stored row after row, and the code that writes them keeps the top
 * byte at 0xFF. Copies choose between a row-by-row path for equal sizes and a per-pixel path for
 * stretching, and go through a temporary when source and destination are the same raster. The BMP
 * reader checks sizes and offsets against the buffer before it decodes into a separate raster,
 * which replaces this one at the very end.
 */
#include "platform/raster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace plat {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds where the mask starts and how wide it is: 0x03E0 gives shift 5 and bits 5. A zero mask
  // leaves bits at 0, and Get then returns 0.
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
  }
  uint32_t Get(uint32_t v) const {
    if (!bits) return 0;
    uint32_t c = (v & mask) >> shift;
    // Wider channels lose their low bits: the 10-bit value 1023 becomes 255.
    if (bits >= 8) return c >> (bits - 8);
    uint32_t max = (1u << bits) - 1;
    // Rounds to the nearest value, so that the largest input gives exactly 255. For 5 bits, 16
    // becomes (4080 + 15) / 31 = 132.
    return (c * 255 + max / 2) / max;
  }
};

// The two rectangles of a copy without stretching, cut together to the
// parts that lie inside both rasters.
bool ClipPair(Rect& d, Rect& s, int dw, int dh, int sw, int sh) {
  // Moves an edge of both rectangles by the same amount, which keeps them equal in size and the
  // pixels paired. The caller must pass rectangles of equal size.
  auto cut = [](int& d0, int& d1, int& s0, int& s1, int dmax, int smax) {
    // The larger overhang decides: with d0 = -3 and s0 = 2, lo is 3, and the copy starts at 0 in
    // the destination and 5 in the source.
    const int lo = std::max(-d0, -s0);
    if (lo > 0) d0 += lo, s0 += lo;
    const int hi = std::max(d1 - dmax, s1 - smax);
    if (hi > 0) d1 -= hi, s1 -= hi;
  };
  cut(d.Left, d.Right, s.Left, s.Right, dw, sw);
  cut(d.Top, d.Bottom, s.Top, s.Bottom, dh, sh);
  // Cutting can move the edges past one another when nothing overlaps; Empty covers that too. Both
  // rectangles have the same size, so testing one is enough.
  return !d.Empty();
}

// The fields of a Rect can be set directly, past the limit that At applies, so coordinates are
// brought into range before they are used.
Rect Clamped(const Rect& r) {
  return {Rect::Clamp(r.Left), Rect::Clamp(r.Top), Rect::Clamp(r.Right), Rect::Clamp(r.Bottom)};
}

uint32_t Combine(uint32_t dst, uint32_t src, CopyMode mode) {
  switch (mode) {
    case CopyMode::SrcCopy: return src;
    case CopyMode::SrcAnd: return dst & src;
    case CopyMode::SrcPaint: return dst | src;
    // XOR cancels the two 0xFF top bytes, so the top byte is put back; AND and OR of them keep it.
    case CopyMode::SrcInvert: return (dst ^ src) | kOpaque;
  }
  return src;
}

}  // namespace

// Both limits matter: 16384 x 4096 is exactly the 2^26 pixels allowed, while 16384 x 16384 passes
// the side limit but has four times too many. The product is taken in 64 bits. Zero sizes pass.
bool RasterSizeAllowed(int width, int height) {
  return width >= 0 && height >= 0 && width <= Raster::kMaxSide && height <= Raster::kMaxSide &&
         int64_t(width) * int64_t(height) <= Raster::kMaxPixels;
}

Raster::Raster(int width, int height, uint32_t rgb) {
  // A refused size leaves the members at their defaults, an empty raster, so callers who need to
  // know must check.
  if (!RasterSizeAllowed(width, height)) return;
  width_ = width;
  height_ = height;
  pixels_.assign(size_t(width) * size_t(height), (rgb & 0xFFFFFF) | kOpaque);
}

uint32_t Raster::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Line(y)[x] & 0xFFFFFF;
}

void Raster::SetPixel(int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Line(y)[x] = (rgb & 0xFFFFFF) | kOpaque;
}

bool Raster::SetSize(int width, int height) {
  if (!RasterSizeAllowed(width, height)) return false;
  if (width == width_ && height == height_) return true;
  Raster next(width, height);
  // next starts out white, and the clipping in CopyRect drops whatever no longer fits.
  next.CopyRect(Rect::At(0, 0, width_, height_), *this, Rect::At(0, 0, width_, height_));
  *this = std::move(next);
  return true;
}

void Raster::CopyRect(const Rect& destIn, const Raster& src, const Rect& sourceIn,
                      CopyMode mode) {
  const Rect dest = Clamped(destIn), source = Clamped(sourceIn);
  if (Empty() || src.Empty() || dest.Empty() || source.Empty()) return;
  if (&src == this) {
    // Overlapping copies within one raster read from a copy of the source.
    Raster copy;
    // Limits the temporary to the part of the source that exists, so its size is within what this
    // raster already has.
    Rect s = source;
    s.Left = std::max(s.Left, 0);
    s.Top = std::max(s.Top, 0);
    s.Right = std::min(s.Right, width_);
    s.Bottom = std::min(s.Bottom, height_);
    if (s.Empty()) return;
    copy = Raster(s.Width(), s.Height());
    // The target is a different raster here, so this call does not come back into this branch.
    copy.CopyRect(Rect::At(0, 0, s.Width(), s.Height()), *this, s);
    // The source rectangle in the temporary's coordinates, at its full size. A source from -2 to 8
    // gives s from 0 to 8 and a shifted Left of -2, so the scale stays the same and the missing
    // pixels are still skipped.
    Rect shifted = Rect::At(source.Left - s.Left, source.Top - s.Top, source.Width(),
                            source.Height());
    CopyRect(dest, copy, shifted, mode);
    return;
  }
  if (dest.Width() == source.Width() && dest.Height() == source.Height()) {
    Rect d = dest, s = source;
    if (!ClipPair(d, s, width_, height_, src.width_, src.height_)) return;
    const int w = d.Width();
    for (int y = 0; y < d.Height(); ++y) {
      uint32_t* out = Line(d.Top + y) + d.Left;
      const uint32_t* in = src.Line(s.Top + y) + s.Left;
      switch (mode) {
        // memcpy is allowed because the rows belong to different rasters; the same-raster case has
        // been diverted above.
        case CopyMode::SrcCopy: std::memcpy(out, in, size_t(w) * 4); break;
        case CopyMode::SrcAnd: for (int x = 0; x < w; ++x) out[x] &= in[x]; break;
        case CopyMode::SrcPaint: for (int x = 0; x < w; ++x) out[x] |= in[x]; break;
        case CopyMode::SrcInvert:
          for (int x = 0; x < w; ++x) out[x] = (out[x] ^ in[x]) | kOpaque;
          break;
      }
    }
    return;
  }
  // Stretched: each destination pixel takes the source pixel at the same
  // relative place.
  const int64_t dw = dest.Width(), dh = dest.Height();
  // 64-bit, because an offset multiplied by a size can exceed an int.
  const int64_t sw = source.Width(), sh = source.Height();
  const int y0 = std::max(dest.Top, 0), y1 = std::min(dest.Bottom, height_);
  const int x0 = std::max(dest.Left, 0), x1 = std::min(dest.Right, width_);
  for (int y = y0; y < y1; ++y) {
    // Measured from dest.Top, not from the clipped y0, so clipping does not shift the picture.
    // Stretching 2 rows to 4 takes source rows 0, 0, 1, 1.
    const int64_t sy = source.Top + (int64_t(y - dest.Top) * sh) / dh;
    // Destination pixels whose source lies outside src keep their old value.
    if (sy < 0 || sy >= src.height_) continue;
    const uint32_t* in = src.Line(int(sy));
    uint32_t* out = Line(y);
    for (int x = x0; x < x1; ++x) {
      const int64_t sx = source.Left + (int64_t(x - dest.Left) * sw) / dw;
      if (sx < 0 || sx >= src.width_) continue;
      out[x] = Combine(out[x], in[sx], mode);
    }
  }
}

void Raster::FillRect(const Rect& rectIn, uint32_t rgb) {
  const Rect rect = Clamped(rectIn);
  const int x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, width_);
  const int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, height_);
  const uint32_t v = (rgb & 0xFFFFFF) | kOpaque;
  // The x0 < x1 test matters for a rectangle wholly to one side of the raster: std::fill would
  // otherwise get a reversed range.
  for (int y = y0; y < y1 && x0 < x1; ++y) std::fill(Line(y) + x0, Line(y) + x1, v);
}

bool Raster::LoadBmp(const std::string& dosPath) {
  FILE* fp = OpenStream(dosPath.c_str(), "rb");
  if (!fp) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  // A file larger than the largest picture allowed cannot be one.
  const size_t limit = size_t(kMaxPixels) * 4 + 65536;
  while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    // Stops at most one chunk past the limit, so a huge file is not read into memory whole.
    if (bytes.size() > limit) break;
  }
  std::fclose(fp);
  if (bytes.size() > limit) return false;
  return ReadBmp(bytes.data(), bytes.size());
}

bool Raster::ReadBmp(const uint8_t* b, size_t size) {
  // 14 bytes of file header and 12 of the smallest picture header must be there before the fixed
  // fields are read.
  if (!b || size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return false;
  const uint64_t offBits = U32(b + 10);
  const uint32_t headerSize = U32(b + 14);
  int64_t w, h;
  uint32_t bpp, compression = 0, colours = 0;
  size_t paletteAt, entry;
  if (headerSize == 12) {
    // The core header has unsigned 16-bit sizes, so such a file is bottom-up, and its palette
    // entries have 3 bytes instead of 4.
    w = U16(b + 18);
    h = U16(b + 20);
    bpp = U16(b + 24);
    paletteAt = 14 + 12;
    entry = 3;
  } else if (headerSize >= 40 && headerSize <= 1024) {
    // The fields below reach up to byte 50, past the 26 checked so far.
    if (size < 14 + size_t(headerSize)) return false;
    w = int32_t(U32(b + 18));
    h = int32_t(U32(b + 22));
    bpp = U16(b + 28);
    compression = U32(b + 30);
    colours = U32(b + 46);
    paletteAt = 14 + headerSize;
    entry = 4;
  } else {
    return false;
  }
  const bool topDown = h < 0;
  // h is 64-bit, so even the lowest 32-bit height can be negated.
  if (topDown) h = -h;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Without masks in the file, 16-bit pixels have 5 bits per channel.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == 3 && (bpp == 16 || bpp == 32)) {
    // The masks start at byte 54 in both cases: right after a 40-byte header, or inside a longer
    // one.
    const size_t at = headerSize == 40 ? paletteAt : 14 + 40;
    if (size < at + 12) return false;
    for (int k = 0; k < 3; ++k) masks[k] = U32(b + at + 4 * size_t(k));
    if (headerSize == 40) paletteAt += 12;
  } else if (compression != 0) {
    return false;   // run-length and embedded formats are not content pictures
  }
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    const uint32_t full = 1u << bpp;
    // A count of 0 means a full palette, and larger counts are cut to what the pixel depth can
    // index.
    const uint32_t count = colours == 0 || colours > full ? full : colours;
    if (size < paletteAt + entry * count) return false;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* p = b + paletteAt + entry * k;
      palette.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  const uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
  // offBits is compared first, so that size - offBits cannot wrap around.
  if (offBits > size || stride * uint64_t(h) > size - offBits) return false;
  const Channel r(masks[0]), g(masks[1]), bl(masks[2]);
  // The size has passed the same limits that the constructor applies, so the raster is not empty
  // and Line is valid for every row.
  Raster out{int(w), int(h)};
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = b + offBits + stride * uint64_t(topDown ? y : h - 1 - y);
    uint32_t* dst = out.Line(int(y));
    for (int64_t x = 0; x < w; ++x) {
      uint32_t rgb = 0;
      if (bpp <= 8) {
        const uint64_t bit = uint64_t(x) * bpp;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // A palette may be shorter than the depth allows; an index beyond it gives black.
        rgb = index < palette.size() ? palette[index] : 0;
      } else if (bpp == 24) {
        const uint8_t* p = row + 3 * x;
        rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      } else {
        const uint32_t v = bpp == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
        rgb = r.Get(v) << 16 | g.Get(v) << 8 | bl.Get(v);
      }
      dst[x] = rgb | kOpaque;
    }
  }
  *this = std::move(out);
  return true;
}

std::vector<uint8_t> Raster::BmpBytes() const {
  const uint32_t stride = ((uint32_t(width_) * 24 + 31) / 32) * 4;
  const uint32_t data = stride * uint32_t(height_);
  std::vector<uint8_t> b;
  b.reserve(54 + data);
  b.push_back('B');
  b.push_back('M');
  Put32(b, 54 + data);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(width_));
  // A positive height says that the bottom row comes first, which is the order the loop below
  // writes.
  Put32(b, uint32_t(height_));
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, data);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = height_ - 1; y >= 0; --y) {
    const uint32_t* row = Line(y);
    for (int x = 0; x < width_; ++x) {
      b.push_back(uint8_t(row[x]));
      b.push_back(uint8_t(row[x] >> 8));
      b.push_back(uint8_t(row[x] >> 16));
    }
    // Pads the row to the stride: at width 5, one zero byte follows the 15 of the pixels.
    for (uint32_t k = uint32_t(width_) * 3; k < stride; ++k) b.push_back(0);
  }
  return b;
}

bool Raster::SaveBmp(const std::string& dosPath) const {
  FILE* fp = OpenStream(dosPath.c_str(), "wb");
  if (!fp) return false;
  const std::vector<uint8_t> b = BmpBytes();
  const bool ok = std::fwrite(b.data(), 1, b.size(), fp) == b.size();
  return std::fclose(fp) == 0 && ok;
}

}  // namespace plat
