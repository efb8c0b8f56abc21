/*
 * Checks that mark-up parsing strips the marks from a text and records each marked run's start,
 * length, colour, style and font. The fixture parses plain strings without a catalogue, and Runs()
 * gathers the parallel run arrays into one list for comparison. Positions count characters of the
 * stripped text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/tmessages.h"

namespace {

struct Run {
  unsigned start, length, colour, style;
  std::string font;
};

std::vector<Run> Runs(TMessages& m) {
  std::vector<Run> out;
  for (uint32_t i = 0; i < m.RunStarts.Count; ++i) {
    const int32_t k = static_cast<int32_t>(i);
    const char* font = m.RunFonts.Get(k);
    // The attribute packs colour in bits 4 to 7 and style in bits 0 to 3, so 0x5F reads as colour
    // 5, style 15.
    out.push_back({m.RunStarts.Get(k), m.RunLengths.Get(k), (m.RunAttrs.Get(k) >> 4) & 0xF,
                   m.RunAttrs.Get(k) & 0xF, font ? font : ""});
  }
  return out;
}

// No file: ParseMarkup works on any text.
class Markup : public ::testing::Test {
 protected:
  Markup() : m("T:\\NOWHERE\\NONE.MSG", 0) {}
  std::string Parse(std::string text) {
    // ParseMarkup takes a writable, zero-terminated text, hence the copy.
    buffer.assign(text.begin(), text.end());
    buffer.push_back(0);
    return m.ParseMarkup(buffer.data());
  }
  TMessages m;
  std::vector<char> buffer;
};

}  // namespace

TEST_F(Markup, RunsColoursAndStyles) {
  EXPECT_EQ(Parse("%r%[Alarm%] now"), "Alarm now");
  auto runs = Runs(m);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_EQ(runs[0].length, 5u);
  EXPECT_EQ(runs[0].colour, 1u);
  EXPECT_EQ(runs[0].style, 0u);
  EXPECT_EQ(runs[0].font, "MS Sans Serif");
  EXPECT_EQ(m.RunColor(0), 1);
  // Character 3 lies inside the run covering 0 to 4, yet gets null and 0: the lookup does not
  // search a run's extent.
  EXPECT_EQ(m.RunFont(3), nullptr);
  EXPECT_EQ(m.RunColor(3), 0);

  EXPECT_EQ(Parse("%[A%[B%]C%]"), "ABC");
  // Runs are listed in the order they open, and the outer length includes the inner text.
  runs = Runs(m);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_EQ(runs[0].length, 3u);
  EXPECT_EQ(runs[1].start, 1u);
  EXPECT_EQ(runs[1].length, 1u);
}

TEST_F(Markup, ClosingARunRestoresTheOpenOne) {
  EXPECT_EQ(Parse("%[X%]%r%[A%[B%]%[C%]%]"), "XABC");
  auto runs = Runs(m);
  ASSERT_EQ(runs.size(), 4u);
  // Columns are start, length and colour. X opens before %r and keeps colour 0; C still gets
  // colour 1 after B closes.
  const unsigned want[4][3] = {{0, 1, 0}, {1, 3, 1}, {2, 1, 1}, {3, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].start, want[i][0]) << i;
    EXPECT_EQ(runs[i].length, want[i][1]) << i;
    EXPECT_EQ(runs[i].colour, want[i][2]) << i;
  }
  // After the last close the defaults are current again.
  EXPECT_EQ(Parse("%r%[a%]%[b%]"), "ab");
  EXPECT_EQ(Runs(m)[1].colour, 0u);
}

TEST_F(Markup, StylesApplyToLaterRuns) {
  EXPECT_EQ(Parse("%o%[A%]%iB"), "AB");
  auto runs = Runs(m);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].style, 1u);
  // The four style letters combine to 15, while %y sets the colour separately.
  EXPECT_EQ(Parse("%o%l%s%i%y%[x%]"), "x");
  EXPECT_EQ(m.RunStyle(0), 15);
  EXPECT_EQ(m.RunColor(0), 5);
  EXPECT_EQ(TMessages::Power(2, 3), 8);
  EXPECT_EQ(TMessages::Power(7, 0), 1);
}

TEST_F(Markup, FontNames) {
  // The character after "$" is skipped, whether a blank or "x", and names are cut to 128
  // characters.
  EXPECT_EQ(Parse("%$ Courier New]%[a%]b"), "ab");
  EXPECT_EQ(Runs(m)[0].font, "Courier New");
  std::string name(200, 'n');
  EXPECT_EQ(Parse("%$x" + name + "]%[z%]"), "z");
  EXPECT_EQ(Runs(m)[0].font, std::string(128, 'n'));
  // Without "]" the name takes the rest of the text.
  EXPECT_EQ(Parse("a%$xArial"), "a");
  EXPECT_EQ(Parse("a%$"), "a");
}

TEST_F(Markup, UnbalancedAndUnknownMarks) {
  EXPECT_EQ(Parse("a%]b"), "ab");
  EXPECT_EQ(m.RunStarts.Count, 0u);
  EXPECT_EQ(Parse("%[open"), "open");
  // A run never closed keeps length 0, though its text stays.
  EXPECT_EQ(Runs(m)[0].length, 0u);
  // Upper-case letters are no marks; a kept "%" counts as a character.
  EXPECT_EQ(Parse("%R%[x%]"), "%Rx");
  EXPECT_EQ(Runs(m)[0].start, 2u);
  EXPECT_EQ(Parse("100%"), "100%");
  EXPECT_EQ(Parse(""), "");
  EXPECT_EQ(m.RunStarts.Count, 0u);
}

TEST_F(Markup, RunsAtOnePositionAnswerWithTheFirst) {
  EXPECT_EQ(Parse("%[%r%[x%]%]"), "x");
  EXPECT_EQ(m.RunStarts.Count, 2u);
  // Both runs start at 0; the answer is the outer run's colour 0, not the inner one's 1.
  EXPECT_EQ(m.RunColor(0), 0);
  // The colour is passed already shifted: 48 is 3 << 4, so later runs report 3.
  m.SetFont(8, 48, 12, "A font name longer than twenty");
  EXPECT_STREQ(m.DefaultFont, "A font name longer t");
  EXPECT_EQ(Parse("%[x%]"), "x");
  EXPECT_EQ(m.RunStyle(0), 8);
  EXPECT_EQ(m.RunColor(0), 3);
}
