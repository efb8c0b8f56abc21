// Random command lines, option words and field texts, drawn with a fixed
// seed: the parsers stay inside their input (the sanitizers watch), end
// their passes and keep their documented bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/getopt.h"
#include "core/strutil.h"

namespace {

// Draws a length from 0 to most, both included, then that many characters. A character repeated in
// the alphabet comes up more often. The alphabet must not be empty, or the upper bound of pick
// would wrap around.
std::string RandomWord(std::mt19937& rng, const char* alphabet, size_t most) {
  std::uniform_int_distribution<size_t> len(0, most);
  std::uniform_int_distribution<size_t> pick(0, std::strlen(alphabet) - 1);
  std::string s;
  for (size_t i = len(rng); i > 0; --i) s += alphabet[pick(rng)];
  return s;
}

// True when p points into one of the words (its terminator included).
bool PointsIntoAWord(const char* p, const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (p >= w.c_str() && p <= w.c_str() + w.size()) return true;
  return false;
}

}  // namespace

TEST(HostileInput, OptionParsersEndEveryPass) {
  std::mt19937 rng(1106);
  const char* options[] = {"l:s:", "r:x:SDiwCtgbeV?", ":", "", "a:b:c"};
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::vector<std::string> words;
    std::uniform_int_distribution<int> count(0, 5);
    for (int i = count(rng); i > 0; --i) words.push_back(RandomWord(rng, "--//::lsxrab?D ", 6));
    const char* opts = options[iteration % 5];
    // Counts the characters of the words plus one per word, as a ceiling on the calls a pass may
    // need. A parser that stops advancing would exceed it and fail instead of hanging.
    size_t letters = 0;
    for (const std::string& w : words) letters += w.size() + 1;

    std::vector<char*> argv{const_cast<char*>("PROG")};
    // argv points into the strings themselves, so words must not change from here on.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    ResetOptionState();
    // One pass in seven skips a character of each word, which reaches past the end of empty ones.
    const int offset = iteration % 7 == 0 ? 1 : 0;
    size_t calls = 0;
    for (int c; (c = GetOpt(static_cast<int>(words.size()) + 1, argv.data(), opts, offset)) != -1;) {
      ASSERT_LE(++calls, letters + 2) << "GetOpt does not end";
      if (OptArg) {
        EXPECT_TRUE(PointsIntoAWord(OptArg, words));
      }
    }
    // OptInd counts the program name and may reach words.size() + 1; ListOptInd starts at 0 and
    // stops one lower.
    EXPECT_LE(OptInd, words.size() + 1);

    TArray<char*> list;
    // The list borrows the strings' own buffers, so unlike the lists in the next test it must not
    // go through FreeTexts.
    for (std::string& w : words) list.Insert(static_cast<int32_t>(list.Count), &w[0], 1);
    calls = 0;
    for (int c; (c = GetOptList(list, opts)) != -1;) {
      ASSERT_LE(++calls, letters + 2) << "GetOptList does not end";
      if (ListOptArg) {
        EXPECT_TRUE(PointsIntoAWord(ListOptArg, words));
      }
    }
    EXPECT_LE(ListOptInd, words.size());
  }
  ResetOptionState();
}

TEST(HostileInput, SplittersAndVersionsKeepTheirBounds) {
  std::mt19937 rng(127);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::string text = RandomWord(rng, "[]][::;;##ab0x1F9gG \xFF", iteration % 10 == 0 ? 400 : 30);
    // The literal holds a zero at index 4, so every fifth pass splits at the terminator character
    // itself.
    const char sep = "[:;#\0"[iteration % 5];

    TArray<char*> list;
    unsigned n = SplitByChar(list, text.c_str(), sep);
    EXPECT_EQ(n, list.Count);
    FreeTexts(list);
    SplitByString(list, text.c_str(), iteration % 2 ? "][" : "");
    // The list has to be emptied between splitters, or the count compared with the next result
    // would include old texts.
    FreeTexts(list);
    int fields = SplitFields(list, text.c_str(), sep);
    EXPECT_EQ(fields, static_cast<int>(list.Count));
    for (uint32_t i = 0; i < list.Count; ++i) {
      // SplitFields leaves out empty fields, so an entry has at least one character.
      EXPECT_GT(std::strlen(list.Get(static_cast<int32_t>(i))), 0u);
      EXPECT_LE(std::strlen(list.Get(static_cast<int32_t>(i))), kFieldMax);
    }
    FreeTexts(list);
    SplitBracketed(list, text.c_str(), '[');
    for (uint32_t i = 0; i < list.Count; ++i)
      EXPECT_LE(std::strlen(list.Get(static_cast<int32_t>(i))), kFieldMax);
    FreeTexts(list);
    // Takes in a negative field number and numbers that may lie beyond the last field.
    for (int k = -1; k < 4; ++k) {
      EXPECT_LE(std::strlen(GetField(text.c_str(), k, sep, "]")), kFieldMax);
      EXPECT_LE(FindField(text.c_str(), k, sep), static_cast<int>(text.size()));
    }

    // Versions: the low byte of each part never counts.
    int v = ParseVersion(text.c_str());
    const uint32_t high = static_cast<uint32_t>(ParseVersionPart(text.c_str(), 0));
    const uint32_t low = static_cast<uint32_t>(ParseVersionPart(text.c_str(), 1));
    EXPECT_EQ((high | low) & 0xFFu, 0u) << text;
    // The first part forms the upper half: parts 0x0100 and 0x0200 give 0x01000200. Unsigned
    // arithmetic keeps the shift defined when the top bit is set.
    EXPECT_EQ(static_cast<uint32_t>(v), (high << 16) + low) << text;
    EXPECT_EQ(ParseVersion(text), v);
    // The results are ignored; these calls only have to stay within the text.
    HexToInt(text.c_str(), 0);
    HexToInt(text.c_str(), iteration % 12);
    StringHash(text.c_str(), static_cast<unsigned>(iteration % 5));

    Config config;
    config.Parse(text.c_str());
    // The index runs from -1 to 16, so both neighbours of the valid range 0 to 15 are tried.
    config.Set(iteration % 18 - 1, "%s", text.c_str());
    // A stored value is part of the text or a cut copy of it, so it cannot be longer.
    for (int i = 0; i < kConfigKeys; ++i) EXPECT_LE(std::strlen(config.Get(i)), text.size());

    std::string reversed = text;
    // Reverses in place, hence the copy. For an empty text the pointer leads to the terminator,
    // and nothing may change.
    StrReverse(&reversed[0]);
    EXPECT_EQ(std::string(reversed.rbegin(), reversed.rend()), text);
  }
}
