/*
 * Takes the frame time, frame count, stream count and picture size from the start of an AVI file.
 * ReadAviInfo loads the head of the file and passes it to ParseAviHeader, which steps from the
 * RIFF form over JUNK chunks to the header list and its main header. Sizes claimed by the
 * containers are kept apart from the bytes really present, and nothing is read past the latter.
 * The caller's info is written only on success.
 */
#include "platform/media/avifile.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace media {

namespace {

uint32_t LE32(const uint8_t* p) {
  // Built byte by byte, so neither alignment nor the host's byte order matters: 38 00 00 00 in hex
  // gives 56.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool Is(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

constexpr size_t kAvihSize = 56;   // the ten words and four reserved of the main header

}  // namespace

bool ParseAviHeader(const uint8_t* bytes, size_t size, AviInfo* info, std::string* error) {
  if (!bytes || size < 12) return Fail(error, "too short for an AVI file");
  if (!Is(bytes, "RIFF") || !Is(bytes + 8, "AVI ")) return Fail(error, "not an AVI file (no RIFF AVI header)");
  // The RIFF form may be longer than the bytes read: only its start is here.
  const uint64_t riffEnd = 8 + uint64_t{LE32(bytes + 4)};
  // The RIFF size counts from byte 8 and includes the four bytes "AVI ", so a size below 4 cannot
  // be right.
  if (riffEnd < 12) return Fail(error, "damaged AVI header (RIFF size)");
  const uint64_t end = riffEnd < size ? riffEnd : size;

  // The first chunk of the form is the header list; tolerate "JUNK" before it.
  uint64_t at = 12;
  while (at + 8 <= end) {
    const uint8_t* chunk = bytes + at;
    const uint64_t chunkSize = LE32(chunk + 4);
    if (Is(chunk, "LIST")) {
      // Compared with riffEnd, not end: a list may run on past the bytes read, as long as it stays
      // inside its form.
      if (chunkSize < 4 || at + 8 + chunkSize > riffEnd) return Fail(error, "damaged AVI header (list size)");
      if (at + 12 > end) break;
      if (!Is(chunk + 8, "hdrl")) return Fail(error, "damaged AVI header (no header list first)");
      const uint64_t listEnd = at + 8 + chunkSize;
      const uint64_t avih = at + 12;
      if (avih + 8 > end || avih + 8 > listEnd) return Fail(error, "truncated AVI header");
      if (!Is(bytes + avih, "avih")) return Fail(error, "damaged AVI header (no main header)");
      const uint64_t avihSize = LE32(bytes + avih + 4);
      if (avihSize < kAvihSize || avih + 8 + avihSize > listEnd) return Fail(error, "damaged AVI header (main header size)");
      // The header may claim more than 56 bytes, but only the first 56 have to be present for the
      // reads below.
      if (avih + 8 + kAvihSize > end) return Fail(error, "truncated AVI header");
      const uint8_t* h = bytes + avih + 8;
      AviInfo got;
      got.MicroSecPerFrame = LE32(h);
      got.TotalFrames = LE32(h + 16);
      got.Streams = LE32(h + 24);
      got.Width = LE32(h + 32);
      got.Height = LE32(h + 36);
      if (got.Width == 0 || got.Height == 0 || got.Width > kMaxVideoSide || got.Height > kMaxVideoSide)
        return Fail(error, "AVI header gives an impossible picture size");
      if (got.Streams == 0) return Fail(error, "AVI header names no stream");
      if (info) *info = got;
      return true;
    }
    if (!Is(chunk, "JUNK")) return Fail(error, "damaged AVI header (no header list first)");
    // Chunks are padded to an even length: a JUNK chunk of 5 bytes at 12 puts the next one at 12 +
    // 8 + 5 + 1 = 26.
    at += 8 + chunkSize + (chunkSize & 1);
  }
  return Fail(error, "truncated AVI header");
}

bool ReadAviInfo(const std::string& hostPath, AviInfo* info, std::string* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return Fail(error, "cannot be opened");
  std::vector<uint8_t> head(kMaxAviHeaderBytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A short file fills only part of the buffer. Passing the count read keeps the parser from
  // taking the zeros behind it for file content.
  const size_t got = static_cast<size_t>(in.gcount());
  return ParseAviHeader(head.data(), got, info, error);
}

}  // namespace media
