/*
 * Checks the text helpers with tables of inputs and expected results: splitting and field lookup,
 * hashing, hexadecimal and version parsing, and reversal. The splitters fill a TArray of char
 * pointers whose texts the tests copy into strings for comparison and then release with FreeTexts.
 * Some splitters empty the list first and others append to it, which decides what the returned
 * count covers.
 */
#include "core/strutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(TArray<char*>& list) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.Count; ++i) out.push_back(list.Data[i]);
  return out;
}

using Fields = std::vector<std::string>;

// An empty field survives at the start or in the middle, but not after a final separator: "a::b"
// gives three fields and "a:b:" only two.
TEST(Split, ByCharKeepsEmptyFieldsButATrailingOne) {
  struct Case {
    const char* text;
    char sep;
    Fields fields;
  } cases[] = {
      {"a:b", ':', {"a", "b"}},       {"a::b", ':', {"a", "", "b"}},
      {"a:b:", ':', {"a", "b"}},      {":a", ':', {"", "a"}},
      {"", ':', {}},                  {"abc", ':', {"abc"}},
      {"r trace.txt", ' ', {"r", "trace.txt"}},
  };
  TArray<char*> list;
  for (const Case& c : cases) {
    // This entry lives on the stack, so SplitByChar must forget it without freeing it. For the
    // same reason the loop calls FreeTexts itself before the next split drops the pointers.
    char stale[] = "stale";
    list.Insert(0, stale, 1);  // cleared first, not released
    EXPECT_EQ(SplitByChar(list, c.text, c.sep), c.fields.size()) << c.text;
    EXPECT_EQ(texts(list), c.fields) << c.text;
    FreeTexts(list);
  }
}

// Matches do not overlap: in "aaa" the separator "aa" is found at 0, leaving an empty field, and
// the search goes on at 2 with "a". An empty separator never matches, so the text stays whole.
TEST(Split, ByStringContinuesAfterTheSeparator) {
  struct Case {
    const char* text;
    const char* sep;
    Fields fields;
  } cases[] = {
      {"one\n## two\n## three", "\n## ", {"one", "two", "three"}},
      {"aaa", "aa", {"", "a"}},
      {"x\n## ", "\n## ", {"x"}},
      {"", "\n## ", {}},
      {"whole", "", {"whole"}},
  };
  TArray<char*> list;
  for (const Case& c : cases) {
    EXPECT_EQ(SplitByString(list, c.text, c.sep), static_cast<int>(c.fields.size())) << c.text;
    EXPECT_EQ(texts(list), c.fields) << c.text;
    FreeTexts(list);
  }
}

TEST(Split, FieldsDropEmptyOnesAndAppend) {
  TArray<char*> list;
  list.Insert(0, NewText("kept"), 1);
  // The result is the length of the whole list, the kept entry plus three new ones; the next call
  // adds nothing and still returns 4.
  EXPECT_EQ(SplitFields(list, "1-3;;4-6;7-9;", ';'), 4);
  EXPECT_EQ(texts(list), (Fields{"kept", "1-3", "4-6", "7-9"}));
  EXPECT_EQ(SplitFields(list, ";;", ';'), 4);
  FreeTexts(list);
  std::string longField(200, 'x');
  EXPECT_EQ(SplitFields(list, (longField + ";y").c_str(), ';'), 2);
  // A field is cut to 127 characters, and the rest of it does not spill into the next field.
  EXPECT_EQ(std::string(list.Data[0]), std::string(127, 'x'));
  FreeTexts(list);
}

TEST(Fields, FindAndGet) {
  // The second "[" stands at 4, so the field starts at 5. Field 0 is the start of the text, and -1
  // means too few separators.
  EXPECT_EQ(FindField("a[b][c]", 2, '['), 5);
  EXPECT_EQ(FindField("a[b][c]", 0, '['), 0);
  EXPECT_EQ(FindField("a[b][c]", 3, '['), -1);
  EXPECT_STREQ(GetField("a[b][c]", 2, '[', "]"), "c");
  EXPECT_STREQ(GetField("a[b][c]", 0, '[', "]"), "a[b");
  EXPECT_STREQ(GetField("a[b][c]", 3, '[', "]"), "");
  EXPECT_STREQ(GetField("[x", 1, '[', "]"), "x");  // up to the end of the text
  // The last argument is a set of end characters: the "-" ends the field before the "#" is
  // reached.
  EXPECT_STREQ(GetField("1#2-3#", 1, '#', "-#"), "2");
  std::string longField = "[" + std::string(300, 'y') + "]";
  EXPECT_EQ(std::string(GetField(longField.c_str(), 1, '[', "]")), std::string(127, 'y'));
}

TEST(Fields, SplitBracketedStopsAtTheFirstEmptyField) {
  TArray<char*> list;
  EXPECT_EQ(SplitBracketed(list, "[a][b][][d]", '['), 2u);
  EXPECT_EQ(texts(list), (Fields{"a", "b"}));
  EXPECT_EQ(SplitBracketed(list, "x [c] y [d]", '['), 4u);  // appends
  EXPECT_EQ(texts(list), (Fields{"a", "b", "c", "d"}));
  FreeTexts(list);
  EXPECT_EQ(SplitBracketed(list, "no brackets", '['), 0u);
}

TEST(Hash, StringHash) {
  // 97 * 64 + 98 = 6306, and 6306 - 4001 = 2305.
  EXPECT_EQ(StringHash("ab", 4001), 2305u);
  EXPECT_EQ(StringHash("", 4001), 0u);
  EXPECT_EQ(StringHash("", 7), 0u);
  EXPECT_EQ(StringHash("\xff", 4001), 255u);  // bytes are unsigned
  EXPECT_EQ(StringHash("ab", 0), 97u * 64u + 98u);  // no modulus: no reduction
}

// A count of 0 reads the whole text, and one bad digit makes the result 0 rather than the part
// read so far.
TEST(Hex, HexToIntAndIntPower) {
  struct Case {
    const char* text;
    int count;
    int value;
  } cases[] = {
      {"1A", 0, 26},  {"0x1A", 0, 26}, {"0X1a", 0, 26}, {"1G", 0, 0},
      {"0x", 0, 0},   {"", 0, 0},      {"ff", 1, 15},   {"1100", 0, 0x1100},
      {"FFFFFFFF", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToInt(c.text, c.count), c.value) << c.text;
  EXPECT_EQ(IntPower(16, 0), 1);
  EXPECT_EQ(IntPower(16, 3), 4096);
  EXPECT_EQ(IntPower(2, 32), 0);  // wraps
}

// Each half loses its low byte and the first moves up 16 bits: 11FF:01AB becomes 0x1100 and
// 0x0100, joined as 0x11000100. A missing or unreadable half counts as 0.
TEST(Version, ParseIgnoresTheLowBytes) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"1100:0100", 0x11000100},  {"11FF:01AB", 0x11000100}, {"0x1100:0X0100", 0x11000100},
      {"1200:0100", 0x12000100},  {"1100", 0x11000000},       {"", 0},
      {"zz:0100", 0x100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVersion(c.text), c.value) << c.text;
    EXPECT_EQ(ParseVersion(std::string(c.text)), c.value) << c.text;
  }
  EXPECT_EQ(ParseVersionPart("1100:0234", 1), 0x200);
  EXPECT_EQ(ParseVersionPart("1100:0234", 2), 0);
  EXPECT_EQ(MaskVersion(0x12345), 0x12300);
}

TEST(Reverse, InPlace) {
  char abc[] = "abc", empty[] = "";
  EXPECT_STREQ(StrReverse(abc), "cba");
  EXPECT_STREQ(StrReverse(empty), "");
}

}  // namespace
