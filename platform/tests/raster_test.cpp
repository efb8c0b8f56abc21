/*
 * Builds BMP files byte by byte in memory and checks what Raster makes of them, then covers saving
 * and loading, copying with raster operations, resizing and colour conversion. Le16 and Le32 write
 * the header fields, Bmp puts headers, palette and rows together, and Read hands the bytes to a
 * Raster. Expected pixels are written as 0xRRGGBB with row 0 at the top, whatever order the file
 * stores.
 */
#include "platform/raster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"

namespace {

using plat::CopyMode;
using plat::Raster;
using plat::Rect;

// Appends the low 16 bits, low byte first as BMP needs. Shifts make the result independent of the
// host's byte order: 0x1234 becomes 34 12.
void Le16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8 & 0xFF);
}
void Le32(std::string& s, uint32_t v) {
  Le16(s, v & 0xFFFF);
  Le16(s, v >> 16);
}

// A BMP with an info header: width, height (negative: top-down), bits,
// compression, palette entries and the pixel rows as given.
std::string Bmp(int32_t w, int32_t h, int bits, uint32_t compression,
                const std::vector<uint32_t>& palette, const std::string& rows) {
  std::string s = "BM";
  // The rows start after the 14-byte file header, the 40-byte info header and 4 bytes for each
  // palette entry: four colours give 54 + 16 = 70.
  const uint32_t off = 54 + uint32_t(palette.size()) * 4;
  Le32(s, off + uint32_t(rows.size()));
  Le32(s, 0);
  Le32(s, off);
  Le32(s, 40);
  Le32(s, uint32_t(w));
  Le32(s, uint32_t(h));
  Le16(s, 1);
  Le16(s, uint32_t(bits));
  Le32(s, compression);
  Le32(s, uint32_t(rows.size()));
  Le32(s, 0);
  Le32(s, 0);
  Le32(s, uint32_t(palette.size()));
  Le32(s, 0);
  // Written low byte first, 0xRRGGBB becomes blue, green, red, zero, the order of a BMP palette
  // entry.
  for (uint32_t c : palette) Le32(s, c);
  return s + rows;
}

bool Read(Raster& r, const std::string& b) {
  return r.ReadBmp(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

TEST(Raster, ReadsEveryUncompressedDepthInBothRowOrders) {
  // 2 x 2: red, green on the top row; blue, white below.
  const std::string rows24 = std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8) +  // bottom
                             std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);    // top
  // Stored rows are padded to a multiple of 4 bytes: two indices and two zeros here, six colour
  // bytes and two zeros at 24 bits.
  const std::string rows8 = std::string("\x02\x03\x00\x00\x00\x01\x00\x00", 8);
  const std::vector<uint32_t> pal = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // The leftmost pixel is the highest bit of the byte, so 0x80 is 1,0 and 0x40 is 0,1.
  const std::string rows1 = std::string("\x80\0\0\0\x40\0\0\0", 8);   // bottom 1,0; top 0,1
  std::string rows32;
  for (uint32_t v : {0x0000FFu, 0xFFFFFFu, 0xFF0000u, 0x00FF00u}) Le32(rows32, v);
  std::string rows16;   // 5-5-5
  // Blue is in the low five bits and red in bits 10 to 14. A full channel of 31 must widen to 255,
  // not to 31 * 8 = 248.
  for (uint32_t v : {0x001Fu, 0x7FFFu, 0x7C00u, 0x03E0u}) Le16(rows16, v);
  struct Case {
    const char* name;
    std::string file;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {"24 bits", Bmp(2, 2, 24, 0, {}, rows24), 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
      {"8 bits", Bmp(2, 2, 8, 0, pal, rows8), 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
      {"top-down", Bmp(2, -2, 8, 0, pal, rows8), 0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00},
      {"1 bit", Bmp(2, 2, 1, 0, {0x000000, 0xFFFFFF}, rows1), 0x000000, 0xFFFFFF, 0xFFFFFF,
       0x000000},
      {"32 bits", Bmp(2, 2, 32, 0, {}, rows32), 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
      {"16 bits", Bmp(2, 2, 16, 0, {}, rows16), 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster r;
    ASSERT_TRUE(Read(r, c.file));
    EXPECT_EQ(r.Width(), 2);
    // The top-down file states -2, but the height read is still 2. The sign just swaps the row
    // order, so the same rows8 puts blue, its first stored pixel, at the top left.
    EXPECT_EQ(r.Height(), 2);
    EXPECT_EQ(r.Pixel(0, 0), c.topLeft);
    EXPECT_EQ(r.Pixel(1, 0), c.topRight);
    EXPECT_EQ(r.Pixel(0, 1), c.bottomLeft);
    EXPECT_EQ(r.Pixel(1, 1), c.bottomRight);
  }
}

TEST(Raster, RefusesBadFilesAndKeepsWhatItHeld) {
  const std::string good = Bmp(2, 2, 24, 0, {}, std::string(16, '\x10'));
  std::string wrongMagic = good;
  wrongMagic[0] = 'X';
  std::string badHeader = good;
  badHeader[14] = 20;   // no such header size
  std::string hugeOffset = good;
  // Byte 13 is the top byte of the pixel offset, which grows from 54 to 0x7F000036.
  hugeOffset[13] = '\x7F';
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"magic only", "BM"},
      {"wrong magic", wrongMagic},
      {"unknown header", badHeader},
      {"truncated rows", good.substr(0, good.size() - 1)},
      {"truncated header", good.substr(0, 30)},
      {"offset past the end", hugeOffset},
      {"zero width", Bmp(0, 2, 24, 0, {}, std::string(16, 0))},
      {"negative width", Bmp(-2, 2, 24, 0, {}, std::string(16, 0))},
      {"absurd size", Bmp(100000, 100000, 24, 0, {}, std::string(16, 0))},
      {"too many pixels", Bmp(16384, 16384, 1, 0, {0, 0}, std::string(16, 0))},
      {"run-length", Bmp(2, 2, 8, 1, {0, 0}, std::string(16, 0))},
      {"odd depth", Bmp(2, 2, 7, 0, {}, std::string(16, 0))},
      {"palette cut", Bmp(2, 2, 8, 0, {}, "").substr(0, 54) + std::string(40, 0)},
  };
  // The cut palette states zero entries, which at 8 bits means the full 256, or 1024 bytes, while
  // just 40 bytes follow the headers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The raster starts out filled, so a failed read that resized or cleared it would show.
    Raster r(3, 1, 0x123456);
    EXPECT_FALSE(Read(r, c.file));
    EXPECT_EQ(r.Width(), 3);
    EXPECT_EQ(r.Pixel(2, 0), 0x123456u);
  }
  // At the bounds: the largest side is read, one more is refused.
  Raster r;
  EXPECT_TRUE(Read(r, Bmp(Raster::kMaxSide, 1, 1, 0, {0, 0xFFFFFF},
                          std::string(Raster::kMaxSide / 8, '\xFF'))));
  EXPECT_EQ(r.Pixel(Raster::kMaxSide - 1, 0), 0xFFFFFFu);
  // One pixel more begins another 4-byte group. With those bytes supplied the row is complete, and
  // the width alone causes the refusal.
  EXPECT_FALSE(Read(r, Bmp(Raster::kMaxSide + 1, 1, 1, 0, {0, 0xFFFFFF},
                           std::string(Raster::kMaxSide / 8 + 4, '\xFF'))));
}

TEST(Raster, FilesThroughThePathLayer) {
  plat_test::TempDrive t;
  Raster r(3, 2, 0x00FF00);
  r.SetPixel(2, 1, 0x102030);
  ASSERT_TRUE(r.SaveBmp("T:\\SUB\\..\\PICT.BMP"));
  Raster back;
  ASSERT_TRUE(back.LoadBmp("t:\\pict.bmp"));
  EXPECT_EQ(back.Width(), 3);
  EXPECT_EQ(back.Pixel(2, 1), 0x102030u);
  EXPECT_EQ(back.Pixel(0, 0), 0x00FF00u);
  EXPECT_FALSE(back.LoadBmp("T:\\MISSING.BMP"));
  EXPECT_EQ(back.Width(), 3);
  EXPECT_FALSE(r.SaveBmp("T:\\NO\\SUCH\\DIR\\X.BMP"));
}

TEST(Raster, CopyModesClipAndStretch) {
  Raster dst(4, 1, 0x808080);
  Raster mask(2, 1, 0xFFFFFF);
  mask.SetPixel(0, 0, 0x000000);   // the picture covers the left pixel
  Raster pic(2, 1, 0x000000);
  pic.SetPixel(0, 0, 0xFF0000);
  // The AND must come first: the black mask pixel clears the target, the white one keeps it, and
  // the OR then puts the picture in. The other way round, the mask would wipe out the red just
  // painted.
  dst.CopyRect(Rect::At(1, 0, 2, 1), mask, Rect::At(0, 0, 2, 1), CopyMode::SrcAnd);
  dst.CopyRect(Rect::At(1, 0, 2, 1), pic, Rect::At(0, 0, 2, 1), CopyMode::SrcPaint);
  EXPECT_EQ(dst.Pixel(0, 0), 0x808080u);
  EXPECT_EQ(dst.Pixel(1, 0), 0xFF0000u);
  EXPECT_EQ(dst.Pixel(2, 0), 0x808080u);   // around the picture
  dst.CopyRect(Rect::At(0, 0, 1, 1), pic, Rect::At(0, 0, 1, 1), CopyMode::SrcInvert);
  EXPECT_EQ(dst.Pixel(0, 0), 0x7F8080u);

  // Rectangles partly or wholly outside either raster touch only the
  // pixels inside both; absurd coordinates do nothing.
  Raster a(3, 3, 0);
  Raster b(2, 2, 0xFFFFFF);
  a.CopyRect(Rect::At(-1, -1, 2, 2), b, Rect::At(0, 0, 2, 2));
  EXPECT_EQ(a.Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(a.Pixel(1, 0), 0u);
  a.CopyRect(Rect::At(2, 2, 5, 5), b, Rect::At(1, 1, 5, 5));
  EXPECT_EQ(a.Pixel(2, 2), 0xFFFFFFu);
  a.CopyRect(Rect::At(1, 1, 1, 1), b, Rect::At(5, 5, 1, 1));   // no source pixel
  EXPECT_EQ(a.Pixel(1, 1), 0u);
  // INT32_MAX + INT32_MAX does not fit in 32 bits, so the far edges of these rectangles must not
  // wrap round into the raster.
  a.CopyRect(Rect::At(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX), b,
             Rect::At(INT32_MAX, INT32_MIN, INT32_MAX, 4));
  a.FillRect(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0x0000FF);
  EXPECT_EQ(a.Pixel(2, 2), 0x0000FFu);

  // Different sizes stretch; a copy onto itself reads the old pixels.
  Raster s(2, 1, 0);
  s.SetPixel(1, 0, 0xFFFFFF);
  Raster wide(4, 2, 0x123456);
  // Target columns 0 to 3 take source columns 0, 0, 1, 1, and both target rows take the single
  // source row.
  wide.CopyRect(Rect::At(0, 0, 4, 2), s, Rect::At(0, 0, 2, 1));
  EXPECT_EQ(wide.Pixel(1, 1), 0u);
  EXPECT_EQ(wide.Pixel(2, 0), 0xFFFFFFu);
  // Row 0 is black, black, white, white before the copy. Writing left to right while reading the
  // same pixels would carry black on to column 3, which must end up white.
  wide.CopyRect(Rect::At(1, 0, 3, 1), wide, Rect::At(0, 0, 3, 1));
  EXPECT_EQ(wide.Pixel(1, 0), 0u);
  EXPECT_EQ(wide.Pixel(2, 0), 0u);
  EXPECT_EQ(wide.Pixel(3, 0), 0xFFFFFFu);
}

TEST(Raster, SetSizeKeepsWhatFitsAndRefusesAbsurdSizes) {
  Raster r(2, 2, 0x00FF00);
  ASSERT_TRUE(r.SetSize(3, 1));
  EXPECT_EQ(r.Pixel(1, 0), 0x00FF00u);
  EXPECT_EQ(r.Pixel(2, 0), 0xFFFFFFu);
  EXPECT_FALSE(r.SetSize(-1, 5));
  EXPECT_FALSE(r.SetSize(Raster::kMaxSide + 1, 1));
  EXPECT_TRUE(r.SetSize(Raster::kMaxSide, 1));
  EXPECT_EQ(r.Width(), Raster::kMaxSide);
  EXPECT_TRUE(r.SetSize(0, 0));
  EXPECT_TRUE(r.Empty());
}

TEST(Colour, ContentValuesAndSystemColours) {
  struct Case {
    uint32_t value, pixel;
  } cases[] = {
      {0x0000FF, 0xFF0000},     // red in the low byte
      {0xFF0000, 0x0000FF},     // blue in the high byte
      {0x00FFFF, 0xFFFF00},     // yellow
      {0x8000000F, 0xC0C0C0},   // button face
      {0x80000005, 0xFFFFFF},   // window
      {0x8000001E, 0xC0C0C0},   // the last system colour
      {0x8000001F, 0x000000},   // past the scheme
      {0x1FFFFFFF, 0x000000},   // no colour
  };
  // Plain values hold red in the low byte and pixels hold it in the high one, so 0x00FFFF turns
  // into 0xFFFF00. With the top bit set, the low bits are an index: 0x8000000F is system colour
  // 15.
  for (const Case& c : cases) EXPECT_EQ(plat::ColourToPixel(c.value), c.pixel) << std::hex << c.value;
}

}  // namespace
