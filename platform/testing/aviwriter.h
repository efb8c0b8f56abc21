// Small AVI files written by tests: uncompressed 24-bit frames of one
// colour each, with the headers and index a player expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat_test {

struct AviClip {
  uint32_t width = 32;
  uint32_t height = 24;
  uint32_t fps = 10;
  // One 0xRRGGBB colour per frame.
  std::vector<uint32_t> frames{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
};

// The bytes of the clip as an AVI file.
std::string AviBytes(const AviClip& clip);

// Offsets inside AviBytes' result, for tests that damage a header.
constexpr size_t kAviRiffSizeAt = 4;
constexpr size_t kAviHdrlSizeAt = 16;
constexpr size_t kAviAvihSizeAt = 28;
constexpr size_t kAviStreamsAt = 32 + 24;
constexpr size_t kAviWidthAt = 32 + 32;
constexpr size_t kAviHeightAt = 32 + 36;

}  // namespace plat_test
