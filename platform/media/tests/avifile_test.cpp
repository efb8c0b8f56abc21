// The AVI main header: read from the file's own bytes, and every damaged,
// truncated or absurd header refused with a reason, never read past.
#include "platform/media/avifile.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/aviwriter.h"
#include "platform/testing/scratchdir.h"

namespace {

using plat_test::AviBytes;
using plat_test::AviClip;

// Writes v in little-endian order over four bytes already there, so 0x01020304 is stored as 04 03
// 02 01. The string must reach at least to at + 4, since nothing is appended.
void Put32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool Parse(const std::string& bytes, media::AviInfo* info, std::string* error) {
  return media::ParseAviHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info, error);
}

TEST(AviHeader, GivesTheFramesSizeAndTiming) {
  AviClip clip;
  clip.width = 320;
  clip.height = 240;
  clip.frames.assign(3, 0x00FF00);
  media::AviInfo info;
  std::string error;
  ASSERT_TRUE(Parse(AviBytes(clip), &info, &error)) << error;
  EXPECT_EQ(info.Width, 320u);
  EXPECT_EQ(info.Height, 240u);
  EXPECT_EQ(info.TotalFrames, 3u);
  EXPECT_EQ(info.Streams, 1u);
  // The test sets no frame rate, so 100000 microseconds, ten frames a second, is the writer's own
  // default.
  EXPECT_EQ(info.MicroSecPerFrame, 100000u);
  // Only the start of a long file is needed.
  EXPECT_TRUE(Parse(AviBytes(clip).substr(0, 200), &info, &error)) << error;
}

TEST(AviHeader, DamagedHeadersAreRefused) {
  const std::string good = AviBytes(AviClip());
  // Offsets used below: form type at 8, first chunk at 12, its list type at 20, the main header's
  // id at 24, its size at 28 and its data from 32. Cutting to 60 therefore leaves 28 of the 56
  // data bytes, and cutting to 26 splits the id.
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
  } cases[] = {
      {"empty", [](std::string* s) { s->clear(); }},
      {"eleven bytes", [](std::string* s) { s->resize(11); }},
      {"cut inside the main header", [](std::string* s) { s->resize(60); }},
      {"cut before the main header", [](std::string* s) { s->resize(26); }},
      {"not RIFF", [](std::string* s) { (*s)[0] = 'X'; }},
      {"RIFF of another form", [](std::string* s) { s->replace(8, 4, "WAVE"); }},
      {"RIFF size below its form type", [](std::string* s) { Put32(s, plat_test::kAviRiffSizeAt, 3); }},
      {"list past the RIFF form", [](std::string* s) { Put32(s, plat_test::kAviHdrlSizeAt, 0x7FFFFFF0); }},
      {"list size below its type", [](std::string* s) { Put32(s, plat_test::kAviHdrlSizeAt, 2); }},
      {"main header past its list", [](std::string* s) { Put32(s, plat_test::kAviAvihSizeAt, 0xFFFFFFF0); }},
      {"main header too short", [](std::string* s) { Put32(s, plat_test::kAviAvihSizeAt, 55); }},
      {"no main header", [](std::string* s) { s->replace(24, 4, "strh"); }},
      {"another list first", [](std::string* s) { s->replace(20, 4, "movi"); }},
      {"an unknown chunk first", [](std::string* s) { s->replace(12, 4, "abcd"); }},
      {"width 0", [](std::string* s) { Put32(s, plat_test::kAviWidthAt, 0); }},
      {"height 0", [](std::string* s) { Put32(s, plat_test::kAviHeightAt, 0); }},
      {"width past the bound", [](std::string* s) { Put32(s, plat_test::kAviWidthAt, media::kMaxVideoSide + 1); }},
      {"height past the bound", [](std::string* s) { Put32(s, plat_test::kAviHeightAt, media::kMaxVideoSide + 1); }},
      {"absurd width", [](std::string* s) { Put32(s, plat_test::kAviWidthAt, 0xFFFFFFFF); }},
      {"no stream", [](std::string* s) { Put32(s, plat_test::kAviStreamsAt, 0); }},
  };
  // Each case starts from a fresh copy, so that one kind of damage is tested at a time.
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(&bytes);
    media::AviInfo info;
    // 77 is a marker: a refused header must leave the caller's info as it was.
    info.Width = 77;
    std::string error;
    EXPECT_FALSE(Parse(bytes, &info, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(info.Width, 77u) << c.what << ": nothing is given back";
  }
  // A null buffer is refused whatever its length says, and null result pointers must be tolerated
  // as well.
  EXPECT_FALSE(media::ParseAviHeader(nullptr, 100, nullptr, nullptr));
}

TEST(AviHeader, SidesUpToTheBoundAreTaken) {
  std::string bytes = AviBytes(AviClip());
  // The bound itself is allowed; with the kMaxVideoSide + 1 cases above, this pins the limit as
  // inclusive.
  Put32(&bytes, plat_test::kAviWidthAt, media::kMaxVideoSide);
  Put32(&bytes, plat_test::kAviHeightAt, 1);
  media::AviInfo info;
  std::string error;
  ASSERT_TRUE(Parse(bytes, &info, &error)) << error;
  EXPECT_EQ(info.Width, media::kMaxVideoSide);
  EXPECT_EQ(info.Height, 1u);
}

TEST(AviHeader, JunkBeforeTheHeaderListIsSkipped) {
  std::string good = AviBytes(AviClip());
  // A RIFF chunk of odd size is followed by a pad byte that its size does not count. Here the size
  // is 3 and the chunk takes 8 + 3 + 1 = 12 bytes; a reader that skips only 11 would miss the
  // header list. The explicit length 4 keeps the zero bytes of the size.
  std::string junk = std::string("JUNK") + std::string("\x03\0\0\0", 4) + "abc" + std::string(1, '\0');
  std::string bytes = good.substr(0, 12) + junk + good.substr(12);
  // The RIFF size counts what follows its own 8 bytes, so it must grow with the inserted chunk.
  Put32(&bytes, plat_test::kAviRiffSizeAt, static_cast<uint32_t>(bytes.size() - 8));
  media::AviInfo info;
  std::string error;
  ASSERT_TRUE(Parse(bytes, &info, &error)) << error;
  EXPECT_EQ(info.Width, 32u);
}

// A file's header is looked for in its first kMaxAviHeaderBytes only.
TEST(AviHeader, TheHeaderMustEndWithinTheBytesRead) {
  plat_test::ScratchDir dir("avifile");
  const std::string good = AviBytes(AviClip());
  // Puts a JUNK chunk of n data bytes after the form type. No pad byte is written, so n has to be
  // even.
  auto withJunk = [&](uint32_t n) {
    std::string junk = "JUNK" + std::string(4, '\0') + std::string(n, 'j');
    Put32(&junk, 4, n);
    std::string bytes = good.substr(0, 12) + junk + good.substr(12);
    Put32(&bytes, plat_test::kAviRiffSizeAt, static_cast<uint32_t>(bytes.size() - 8));
    return bytes;
  };
  // RIFF header 12, JUNK header 8, header list 12, main header 8 + 56.
  const uint32_t last = static_cast<uint32_t>(media::kMaxAviHeaderBytes) - 96;
  // With this size the main header ends on exactly the last byte that is read.
  dir.write("last.avi", withJunk(last));
  // Two bytes more push the header's end past the limit; a step of 1 would change the parity of n
  // and call for a pad byte.
  dir.write("over.avi", withJunk(last + 2));
  media::AviInfo info;
  std::string error;
  EXPECT_TRUE(media::ReadAviInfo(dir.host("last.avi"), &info, &error)) << error;
  EXPECT_FALSE(media::ReadAviInfo(dir.host("over.avi"), &info, &error));
  EXPECT_EQ(error, "truncated AVI header");
}

// Random damage to a header never reads outside the bytes (the sanitizers
// watch) and either gives sides within the bound or a reason.
TEST(AviHeader, RandomDamageIsHandled) {
  const std::string good = AviBytes(AviClip()).substr(0, 300);
  // A fixed seed repeats the same inputs in every run, so a failure can be reproduced.
  std::mt19937 rng(3110);
  for (int i = 0; i < 5000; ++i) {
    std::string bytes = good.substr(0, rng() % (good.size() + 1));
    // Overwrites up to five bytes; the test for empty avoids a remainder by zero.
    for (int k = rng() % 6; k > 0 && !bytes.empty(); --k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    media::AviInfo info;
    std::string error;
    if (Parse(bytes, &info, &error)) {
      EXPECT_GE(info.Width, 1u);
      EXPECT_LE(info.Width, media::kMaxVideoSide);
      EXPECT_LE(info.Height, media::kMaxVideoSide);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(AviHeader, FilesThatCannotBeReadAreRefused) {
  plat_test::ScratchDir dir("avifile");
  media::AviInfo info;
  std::string error;
  EXPECT_FALSE(media::ReadAviInfo(dir.host("missing.avi"), &info, &error));
  EXPECT_EQ(error, "cannot be opened");
  EXPECT_FALSE(media::ReadAviInfo(dir.path, &info, &error));   // a directory
  dir.write("clip.avi", AviBytes(AviClip()));
  ASSERT_TRUE(media::ReadAviInfo(dir.host("clip.avi"), &info, &error)) << error;
  EXPECT_EQ(info.Height, 24u);
  // Forty bytes end 8 bytes into the main header's 56, so the file opens but its header is
  // incomplete.
  dir.write("cut.avi", AviBytes(AviClip()).substr(0, 40));
  EXPECT_FALSE(media::ReadAviInfo(dir.host("cut.avi"), &info, &error));
}

}  // namespace
