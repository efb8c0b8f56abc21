/*
 * Builds a whole AVI file in memory as one growing string. A chunk or list is opened with a size
 * of zero, filled, then closed, which writes the real size back. Closing must go from the
 * innermost outwards, since a size covers everything appended after its opening. The headers come
 * first, then one chunk per frame, then an index made from offsets noted while the frames were
 * written.
 */
#include "platform/testing/aviwriter.h"

namespace plat_test {

namespace {

// Least significant byte first whatever the host's byte order, as RIFF needs: 40 becomes the bytes
// 28 00 00 00.
void U32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void U16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}
void SetU32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Starts a chunk or list; returns where its size goes.
size_t Open(std::string* out, const char* id, const char* listType = nullptr) {
  out->append(id, 4);
  const size_t at = out->size();
  U32(out, 0);
  if (listType) out->append(listType, 4);
  return at;
}
// The size leaves out the id and the size field itself: with the field at 4 and 20 bytes written,
// it is 12. An odd end gets a zero byte that this size does not count but the enclosing list's
// does, so the next chunk starts at an even offset.
void CloseAt(std::string* out, size_t sizeAt) {
  SetU32(out, sizeAt, static_cast<uint32_t>(out->size() - sizeAt - 4));
  if (out->size() & 1) out->push_back('\0');
}

}  // namespace

std::string AviBytes(const AviClip& clip) {
  // Rows are padded to a multiple of four bytes: a width of 32 needs 96 and gets 96, a width of 33
  // needs 99 and gets 100.
  const uint32_t stride = (clip.width * 3 + 3) & ~3u;
  const uint32_t frameSize = stride * clip.height;
  const uint32_t count = static_cast<uint32_t>(clip.frames.size());
  std::string out;
  const size_t riff = Open(&out, "RIFF", "AVI ");
  const size_t hdrl = Open(&out, "LIST", "hdrl");
  const size_t avih = Open(&out, "avih");
  // fps must not be zero, and the remainder is dropped: 30 gives 33333.
  U32(&out, 1000000 / clip.fps);       // microseconds per frame
  U32(&out, frameSize * clip.fps);     // bytes per second
  U32(&out, 0);                        // padding granularity
  U32(&out, 0x10);                     // has an index
  U32(&out, count);
  U32(&out, 0);                        // initial frames
  U32(&out, 1);                        // streams
  U32(&out, frameSize);
  U32(&out, clip.width);
  U32(&out, clip.height);
  for (int i = 0; i < 4; ++i) U32(&out, 0);
  CloseAt(&out, avih);
  const size_t strl = Open(&out, "LIST", "strl");
  const size_t strh = Open(&out, "strh");
  out.append("vids", 4);
  out.append("DIB ", 4);
  U32(&out, 0);                        // flags
  U16(&out, 0);                        // priority
  U16(&out, 0);                        // language
  U32(&out, 0);                        // initial frames
  U32(&out, 1);                        // scale
  U32(&out, clip.fps);                 // rate
  U32(&out, 0);                        // start
  U32(&out, count);                    // length
  U32(&out, frameSize);
  U32(&out, 0xFFFFFFFFu);              // quality
  U32(&out, frameSize);                // sample size
  U16(&out, 0);
  U16(&out, 0);
  U16(&out, static_cast<uint16_t>(clip.width));
  U16(&out, static_cast<uint16_t>(clip.height));
  CloseAt(&out, strh);
  const size_t strf = Open(&out, "strf");
  U32(&out, 40);
  U32(&out, clip.width);
  U32(&out, clip.height);              // bottom-up rows
  U16(&out, 1);
  U16(&out, 24);
  U32(&out, 0);                        // uncompressed
  U32(&out, frameSize);
  for (int i = 0; i < 4; ++i) U32(&out, 0);
  CloseAt(&out, strf);
  CloseAt(&out, strl);
  CloseAt(&out, hdrl);

  const size_t movi = Open(&out, "LIST", "movi");
  const size_t moviType = movi + 4;    // index offsets count from the list type
  std::vector<uint32_t> offsets;
  for (uint32_t colour : clip.frames) {
    // Taken before the chunk is opened, so it points at the chunk's id; the first frame gets 4,
    // just past the list type.
    offsets.push_back(static_cast<uint32_t>(out.size() - moviType));
    const size_t chunk = Open(&out, "00db");
    std::string row;
    for (uint32_t x = 0; x < clip.width; ++x) {
      // Blue goes first, then green and red: 0xFF0000 is stored as 00 00 FF.
      row.push_back(static_cast<char>(colour & 0xFF));
      row.push_back(static_cast<char>((colour >> 8) & 0xFF));
      row.push_back(static_cast<char>((colour >> 16) & 0xFF));
    }
    row.resize(stride, '\0');
    for (uint32_t y = 0; y < clip.height; ++y) out += row;
    CloseAt(&out, chunk);
  }
  CloseAt(&out, movi);
  const size_t idx = Open(&out, "idx1");
  for (uint32_t off : offsets) {
    out.append("00db", 4);
    U32(&out, 0x10);                   // key frame
    U32(&out, off);
    U32(&out, frameSize);
  }
  CloseAt(&out, idx);
  CloseAt(&out, riff);
  return out;
}

}  // namespace plat_test
