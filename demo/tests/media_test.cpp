// The demo course's generator: the files it writes must be what their
// readers expect, byte for byte where the layout is fixed.
#include <gtest/gtest.h>

#include <cstring>

#include "demo/media/media.h"

namespace {

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + size_t(i)]);
  return v;
}
uint16_t U16(const std::string& s, size_t at) {
  return uint16_t(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

TEST(DemoMedia, BitmapHeadersRowsAndPadding) {
  // 3 pixels a row: 9 bytes padded to 12; rows stored bottom-up as B, G, R.
  demo_media::Picture p(3, 2, 0x000000);
  p.Set(0, 0, 0x112233);  // top left
  p.Set(2, 1, 0xAABBCC);  // bottom right
  p.Set(5, 5, 0xFFFFFF);  // outside: ignored
  const std::string b = demo_media::BmpBytes(p);
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 54u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), 3u);
  EXPECT_EQ(U32(b, 22), 2u);
  EXPECT_EQ(U16(b, 28), 24u);
  EXPECT_EQ(U32(b, 34), 24u);
  // First stored row is the bottom one: its last pixel is AABBCC.
  EXPECT_EQ(b.substr(54 + 6, 3), std::string("\xCC\xBB\xAA", 3));
  EXPECT_EQ(b.substr(54 + 9, 3), std::string(3, '\0'));
  EXPECT_EQ(b.substr(54 + 12, 3), std::string("\x33\x22\x11", 3));
}

TEST(DemoMedia, IconDirectoryImageAndMask) {
  // 2 x 2: colour rows of 6 bytes padded to 8, mask rows of 4 bytes.
  demo_media::Picture p(2, 2, 0x000000);
  p.Set(0, 0, 0x0000FF);  // top left drawn, the rest see-through
  const std::string ico = demo_media::IcoBytes(p, 0x000000);
  ASSERT_EQ(ico.size(), 22u + 40 + 2 * 8 + 2 * 4);
  EXPECT_EQ(U16(ico, 2), 1u);
  EXPECT_EQ(U16(ico, 4), 1u);
  EXPECT_EQ(static_cast<unsigned char>(ico[6]), 2u);
  EXPECT_EQ(U32(ico, 14), ico.size() - 22);
  EXPECT_EQ(U32(ico, 18), 22u);
  EXPECT_EQ(U32(ico, 22 + 8), 4u);  // the height counts colours and mask
  const size_t mask = 22 + 40 + 16;
  EXPECT_EQ(static_cast<unsigned char>(ico[mask]), 0xC0u);      // bottom row: both see-through
  EXPECT_EQ(static_cast<unsigned char>(ico[mask + 4]), 0x40u);  // top row: the second only
  EXPECT_EQ(static_cast<unsigned char>(ico[22 + 40 + 8]), 0xFFu);  // top left is blue
}

TEST(DemoMedia, MaskIsBlackWhereThePictureIsDrawn) {
  demo_media::Picture p(2, 1, 0x000000);
  p.Set(1, 0, 0x102030);
  const demo_media::Picture m = demo_media::MaskOf(p, 0x000000);
  EXPECT_EQ(m.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(m.At(1, 0), 0x000000u);
}

TEST(DemoMedia, WaveHeaderAndLength) {
  const std::string w = demo_media::WavBytes({{440, 100}, {0, 100}});
  const uint32_t samples = 2 * 2205;
  ASSERT_EQ(w.size(), 44u + 2 * samples);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(w, 4), w.size() - 8);
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U16(w, 20), 1u);      // PCM
  EXPECT_EQ(U16(w, 22), 1u);      // mono
  EXPECT_EQ(U32(w, 24), 22050u);
  EXPECT_EQ(U16(w, 34), 16u);
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(U32(w, 40), 2 * samples);
  // The silence is silent.
  EXPECT_EQ(w.substr(44 + 2 * 2205), std::string(2 * 2205, '\0'));
}

TEST(DemoMedia, PdfCrossReferencePointsAtEveryObject) {
  const std::string pdf = demo_media::PdfBytes("Purger (la) ligne", {"Azote \xC3\xA9 \\ fin", ""});
  ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_NE(pdf.find("(Purger \\(la\\) ligne) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(Azote \\351 \\\\ fin) Tj"), std::string::npos);  // Latin-1, escaped
  const size_t start = pdf.find("startxref\n");
  ASSERT_NE(start, std::string::npos);
  const size_t xref = std::stoul(pdf.substr(start + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  for (int k = 1; k <= 6; ++k) {
    const size_t entry = xref + std::strlen("xref\n0 7\n") + 20 * size_t(k);
    const size_t at = std::stoul(pdf.substr(entry, 10));
    const std::string head = "\n" + std::to_string(k) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(at - 1, head.size(), head), 0) << "object " << k;
  }
  // The content stream's length is the bytes between "stream\n" and "endstream".
  const size_t len = pdf.find("/Length ");
  const size_t body = pdf.find("stream\n", len) + 7;
  EXPECT_EQ(std::stoul(pdf.substr(len + 8)), pdf.find("endstream", body) - body);
}

TEST(DemoMedia, ScoreFileLayout) {
  // Three questions: 16 + 24 x 3 = 88 bytes; Result at 16, LevelAt at 76.
  const std::string source =
      "; a learner\nquestions = 3\nstep-questions = 3 0\nstep-state = 0 -1\n"
      "result = 5 -1 -1\npossible = 10 0 0\nreserved = 0 0 0\nseconds = 12 0 0\n"
      "showings = 1 0 0\nlevel-at = 2 0 3\n";
  std::string out, error;
  ASSERT_TRUE(demo_media::ScoreBytes(source, &out, &error)) << error;
  ASSERT_EQ(out.size(), 88u);
  EXPECT_EQ(U32(out, 0), 3u);
  EXPECT_EQ(U32(out, 12), 0xFFFFFFFFu);
  EXPECT_EQ(U32(out, 16), 5u);
  EXPECT_EQ(U32(out, 20), 0xFFFFFFFFu);
  EXPECT_EQ(U32(out, 28), 10u);
  EXPECT_EQ(U32(out, 76), 2u);
  EXPECT_EQ(U32(out, 84), 3u);
}

TEST(DemoMedia, ScoreSourceErrorsNameTheLine) {
  const std::string ok = "questions = 1\nstep-questions = 1 0\nstep-state = 0 0\nresult = -1\n"
                         "possible = 0\nreserved = 0\nseconds = 0\nshowings = 0\nlevel-at = 0\n";
  struct Case {
    std::string source;
    const char* says;
  } cases[] = {
      {"questions = 0\n", "1: error: questions must be one number from 1 to 1023"},
      {"questions = 1023\nresult = 1\n", "2: error: result needs 1023 values, not 1"},
      {"questions = 1024\n", "1: error: questions must be one number"},
      {"result = 1\n", "1: error: questions must come before result"},
      {"questions = 1\nstep-state = 0\n", "2: error: step-state needs 2 values, not 1"},
      {"questions = 1\n\nseconds = x\n", "3: error: not a number: x"},
      {"questions = 1\nscore = 1\n", "2: error: unknown name: score"},
      {ok + "result = 1\n", "10: error: result given twice"},
      {"questions = 1\nstep-questions = 1 0\n", "2: error: step-state is missing"},
      {"questions 1\n", "1: error: expected NAME = VALUES"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_FALSE(demo_media::ScoreBytes(c.source, &out, &error)) << c.source;
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
  }
  std::string out, error;
  EXPECT_TRUE(demo_media::ScoreBytes(ok, &out, &error)) << error;
  EXPECT_EQ(out.size(), 40u);
}

}  // namespace
