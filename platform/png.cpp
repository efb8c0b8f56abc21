/*
 * Encodes a raster as a PNG held in memory and optionally writes it to a file. PngBytes first lays
 * the pixels out as filtered rows, then wraps those in a zlib stream with its checksum, and
 * finally puts the stream between a header chunk and an end chunk. Since nothing is compressed,
 * the result is slightly larger than three bytes per pixel.
 */
#include "platform/png.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"

namespace plat {

namespace {

// The table-driven CRC-32 that PNG uses. Inverting at both ends lets an earlier result be passed
// as crc to continue over further bytes.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t k = 0; k < 256; ++k) {
      uint32_t c = k;
      for (int b = 0; b < 8; ++b) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[k] = c;
    }
    made = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Be32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Be32(out, uint32_t(data.size()));
  // Marks the place after the length: the CRC covers the type and the data but not the length
  // field.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Be32(out, Crc(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> PngBytes(const Raster& raster) {
  const int w = raster.Width(), h = raster.Height();
  std::vector<uint8_t> raw;   // filter byte 0, then RGB, per row
  raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    const uint32_t* row = raster.Line(y);
    for (int x = 0; x < w; ++x) {
      raw.push_back(uint8_t(row[x] >> 16));
      raw.push_back(uint8_t(row[x] >> 8));
      raw.push_back(uint8_t(row[x]));
    }
  }
  // A zlib stream of stored blocks of at most 65535 bytes.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // Runs at least once, so that even empty data gets a final block, which the stream needs to end.
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    // Bit 0 marks the last block; the zero type bits above it mean stored.
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    // The length is repeated inverted as a check: 14 bytes give 0E 00 F1 FF.
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 of the rows before they were cut into blocks; it closes the zlib stream, high byte
  // first.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Be32(z, b << 16 | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, uint32_t(w));
  Be32(ihdr, uint32_t(h));
  // 8 bits per channel, colour type 2 (RGB), then the standard compression and filter methods and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool SavePng(const Raster& raster, const std::string& dosPath) {
  FILE* fp = OpenStream(dosPath.c_str(), "wb");
  if (!fp) return false;
  const std::vector<uint8_t> b = PngBytes(raster);
  const bool ok = std::fwrite(b.data(), 1, b.size(), fp) == b.size();
  // fclose comes first so that it runs even after a short write; buffered data may fail to reach
  // the disk only there.
  return std::fclose(fp) == 0 && ok;
}

}  // namespace plat
