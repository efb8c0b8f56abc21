#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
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
  EXPECT_EQ(m.RunFont(3), nullptr);
  EXPECT_EQ(m.RunColor(3), 0);

  EXPECT_EQ(Parse("%[A%[B%]C%]"), "ABC");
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
  EXPECT_EQ(Parse("%o%l%s%i%y%[x%]"), "x");
  EXPECT_EQ(m.RunStyle(0), 15);
  EXPECT_EQ(m.RunColor(0), 5);
  EXPECT_EQ(TMessages::Power(2, 3), 8);
  EXPECT_EQ(TMessages::Power(7, 0), 1);
  EXPECT_EQ(TMessages::Power(2, 31), INT32_MIN);   // wraps
  EXPECT_EQ(TMessages::Power(2, 32), 0);
}

TEST_F(Markup, FontNames) {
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
  EXPECT_EQ(m.RunColor(0), 0);
  m.SetFont(8, 48, 12, "A font name longer than twenty");
  EXPECT_STREQ(m.DefaultFont, "A font name longer t");
  EXPECT_EQ(Parse("%[x%]"), "x");
  EXPECT_EQ(m.RunStyle(0), 8);
  EXPECT_EQ(m.RunColor(0), 3);
}

namespace {

// The mark-up rules written out plainly, for comparison with the parse.
struct ModelResult {
  std::string text;
  std::vector<Run> runs;
};

ModelResult ModelParse(const std::string& in, uint32_t defaultAttr, const std::string& defaultFont) {
  ModelResult out;
  std::vector<std::pair<unsigned, size_t>> open;   // start, run number
  std::string font = defaultFont;
  uint32_t attr = defaultAttr;
  const std::string colours = "rgukyw", styles = "olsi";
  for (size_t i = 0; i < in.size();) {
    const char m = i + 1 < in.size() && in[i] == '%' ? in[i + 1] : 0;
    if (m == '$') {
      i += 2;
      if (i < in.size()) ++i;
      std::string name;
      for (; i < in.size() && in[i] != ']'; ++i)
        if (name.size() < 128) name += in[i];
      if (i < in.size()) ++i;
      font = name;
    } else if (m == '[') {
      open.push_back({static_cast<unsigned>(out.text.size()), out.runs.size()});
      out.runs.push_back({static_cast<unsigned>(out.text.size()), 0, (attr >> 4) & 0xF, attr & 0xF, font});
      i += 2;
    } else if (m == ']') {
      if (!open.empty()) {
        out.runs[open.back().second].length = static_cast<unsigned>(out.text.size()) - open.back().first;
        open.pop_back();
      }
      if (open.empty()) {
        font = defaultFont;
        attr = defaultAttr;
      } else {
        const Run& r = out.runs[open.back().second];
        font = r.font;
        attr = r.colour << 4 | r.style;
      }
      i += 2;
    } else if (m && colours.find(m) != std::string::npos) {
      attr = (attr & 0x0F) | static_cast<uint32_t>(colours.find(m) + 1) * 16;
      i += 2;
    } else if (m && styles.find(m) != std::string::npos) {
      attr |= 1u << styles.find(m);
      i += 2;
    } else {
      out.text += in[i++];   // a "%" that begins no mark stays and counts
    }
  }
  return out;
}

}  // namespace

TEST_F(Markup, RandomTextsParseAsTheRulesSay) {
  static const char kAlphabet[] = "%%%%[[]]$rguwolsiRXab ";
  std::mt19937 rng(2103);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::string text;
    for (size_t k = rng() % 30; k > 0; --k) text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    if (iteration % 100 == 0) text += "%$x" + std::string(200, 'n') + "]%[z%]";
    m.SetFont(static_cast<int32_t>(iteration % 3), (iteration % 4) * 16u, 8, "Base");
    const ModelResult want = ModelParse(text, static_cast<uint32_t>(iteration % 3) | (iteration % 4) * 16u, "Base");
    ASSERT_EQ(Parse(text), want.text) << text;
    const auto got = Runs(m);
    ASSERT_EQ(got.size(), want.runs.size()) << text;
    for (size_t r = 0; r < got.size(); ++r) {
      EXPECT_EQ(got[r].start, want.runs[r].start) << text;
      EXPECT_EQ(got[r].length, want.runs[r].length) << text;
      EXPECT_EQ(got[r].colour, want.runs[r].colour) << text;
      EXPECT_EQ(got[r].style, want.runs[r].style) << text;
      EXPECT_EQ(got[r].font, want.runs[r].font) << text;
    }
  }
}
