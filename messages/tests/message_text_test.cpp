#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "messages/tests/catalogue_fixture.h"
#include "messages/tmessages.h"
#include "platform/msgbox.h"

using msg_test::CatalogueTest;
using msg_test::Image;
using msg_test::kKey;

namespace {

CatalogueImage WithFormats(std::vector<std::string> texts, std::vector<std::string> formats) {
  CatalogueImage im = Image(std::move(texts));
  im.HasFormats = true;
  im.Formats = std::move(formats);
  return im;
}

}  // namespace

TEST_F(CatalogueTest, ArgumentsTakeTheirConversions) {
  std::string path = Make("PROG/ARG.MSG",
                          WithFormats({"%2 of %1", "%1|%2|%3", "[%1]", "%A", "%0 %G %%1", "%1"},
                                      {"%s %d", "%5.2lf %c %lu", "%.10s", "", "", "%02.1lf"}));
  TMessages m(path.c_str(), kKey);
  EXPECT_STREQ(m.GetText(0, "ab", 7), "7 of ab");
  EXPECT_STREQ(m.GetText(1, 3.14159, 'x', 4000000000u), " 3.14|x|4000000000");
  EXPECT_STREQ(m.GetText(2, "abcdefghijklmnop"), "[abcdefghij]");
  EXPECT_STREQ(m.GetText(3, "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"), "ten");
  // %0 and %G are no marks; the second "%" of %% is examined again. The
  // mark-up parse then keeps the "%" that begins no mark.
  EXPECT_STREQ(m.GetText(4, "zz"), "%0 %G %zz");
  EXPECT_STREQ(m.GetText(5, 2.25), "2.2");
  // A text the catalogue returned before may be passed back as an argument.
  char* before = m.GetText(2, "previous text");
  EXPECT_STREQ(m.GetText(0, before, 1), "1 of [previous t]");
  // Without format entries every argument is a text.
  m.SetFormats(nullptr);
  EXPECT_STREQ(m.GetText(0, "ab", "cd"), "cd of ab");
}

TEST_F(CatalogueTest, LongTextArgumentsAreCut) {
  std::string path = Make("PROG/LONG.MSG", WithFormats({"<%1>", "<%1>"}, {"%.10s", "%-90s"}));
  TMessages m(path.c_str(), kKey);
  std::string hundred(100, 'a');
  EXPECT_EQ(std::string(m.GetText(0, hundred)), "<" + std::string(80, 'a') + ">");
  EXPECT_EQ(std::string(m.GetText(0, std::string(80, 'b'))), "<" + std::string(10, 'b') + ">");
  // A wide field is cut to the 80-character scratch.
  EXPECT_EQ(std::string(m.GetText(1, "x")), "<x" + std::string(79, ' ') + ">");
}

TEST_F(CatalogueTest, HostileConversionsAndMismatchesInsertNothing) {
  struct Case {
    const char* format;
    MsgArg arg;
  } cases[] = {
      {"%n", 5},           {"%p", 5},        {"%s", 42},          {"%d", "text"},
      {"%*d", 5},          {"%hhn", 1},
      {"%1$s", "x"},       {"%9999d", 1},    {"%.9999f", 1.0},    {"%lld", 1},
      {"%Lf", 1.0},        {"%d", 2.5},      {"%c", "c"},         {"%f", "1.5"},
      {"%", 1},
  };
  for (const Case& c : cases) {
    std::string path = Make("PROG/H.MSG", WithFormats({"<%1>"}, {c.format}));
    TMessages m(path.c_str(), kKey);
    EXPECT_STREQ(m.GetTextArgs(0, &c.arg, 1), "<>") << c.format;
  }
  // %9 with two arguments; a missing argument for any kind.
  std::string path = Make("PROG/N.MSG", WithFormats({"<%9|%2|%1>", "<%3>"}, {"%s %s", "%d %d %d"}));
  TMessages m(path.c_str(), kKey);
  EXPECT_STREQ(m.GetText(0, "a", "b"), "<|b|a>");
  EXPECT_STREQ(m.GetText(1, 1, 2), "<>");
  EXPECT_STREQ(m.GetText(0), "<||>");
}

TEST_F(CatalogueTest, ArgumentKinds) {
  struct Case {
    const char* conversion;
    uint32_t kind;
  } cases[] = {
      {"%s", 0},  {"%-8s", 0},  {"%c", 1},   {"%d", 2},  {"%5i", 2},   {"%o", 2},  {"%x", 2},
      {"%X", 2},  {"%u", 3},    {"%ld", 4},  {"%lx", 4}, {"%D", 4},    {"%I", 4},  {"%O", 4},
      {"%lu", 5}, {"%p", 5},    {"%f", 6},   {"%e", 6},  {"%g", 6},    {"%lf", 7}, {"%02.1lf", 7},
      {"%E", 7},  {"%G", 7},
  };
  for (const Case& c : cases) {
    std::string path = Make("PROG/K.MSG", WithFormats({"x"}, {std::string("%s ") + c.conversion}));
    TMessages m(path.c_str(), kKey);
    std::string conv;
    EXPECT_EQ(m.ArgType(0, &conv, 2), c.kind) << c.conversion;
    EXPECT_EQ(conv, c.conversion);
    EXPECT_EQ(m.ArgType(0, &conv, 3), 0u);
    EXPECT_EQ(conv, "%s");
    EXPECT_EQ(m.ArgType(5, &conv, 1), 0u);
  }
  // Values of every kind format as printf would.
  std::string path = Make("PROG/V.MSG", WithFormats({"%1 %2 %3 %4 %5 %6"}, {"%x %ld %u %D %g %c"}));
  TMessages m(path.c_str(), kKey);
  EXPECT_STREQ(m.GetText(0, 255, -5, -1, 12, 0.5f, 65), "ff -5 4294967295 12 0.5 A");
}

TEST_F(CatalogueTest, Inclusions) {
  Make("PROG/GAZ.MSG", Image({"g0", "g1", "g2", "gas %1"}));
  std::string path = Make("PROG/I.MSG",
                          Image({"see %@[9] end", "a %@[GAZ 3] b", "q %@[? 2]", "x %@[1] 7 apples",
                                 "cut %@[6 the rest", "[%1 %@[6]]", "in"}));
  TMessages m(path.c_str(), kKey);
  // Message 9 does not exist: nothing is inserted.
  EXPECT_STREQ(m.GetText(0), "see  end");
  EXPECT_STREQ(m.GetText(1, "N2"), "a gas N2 b");
  EXPECT_STREQ(m.GetText(2), "q ");   // no target: "?" names no file
  m.Target = "GAZ";
  EXPECT_STREQ(m.GetText(2), "q g2");
  // The inclusion ends at its "]": the words after it stay text.
  EXPECT_STREQ(m.GetText(3), "x a %@[GAZ 3] b 7 apples");
  // A mark without "]" drops the text after it.
  EXPECT_STREQ(m.GetText(4), "cut in");
  // Argument marks in included texts take the request's arguments.
  m.Flags = kMsgNoMarkup;
  EXPECT_EQ(std::string(m.GetText(5, "z")), "[z in]");
  EXPECT_EQ(m.Expand(3), "x a %@[GAZ 3] b 7 apples");
}

// A mark without its "]" reaches at most to the next mark: the "]" of a
// later inclusion does not close it, and that inclusion is made as well.
TEST_F(CatalogueTest, BrokenInclusionMarkEndsAtTheNextMark) {
  Make("PROG/GAZ.MSG", Image({"g0", "g1"}));
  std::string path = Make("PROG/B.MSG", Image({"zero", "one", "two", "A%@[1 x %@[2] y",
                                               "A%@[1 x %@[GAZ 1] y", "A%@[1 x %@[2 y",
                                               "%@[%@[2]]", "A%@[1] x %@[2"}));
  TMessages m(path.c_str(), kKey);
  m.Flags = kMsgNoMarkup;
  struct Case {
    uint32_t n;
    const char* text;
  } cases[] = {
      {3, "Aonetwo y"},   // the text of the broken mark is dropped up to the next mark
      {4, "Aoneg1 y"},
      {5, "Aonetwo"},     // two broken marks: the last one reaches to the end
      {6, "two]"},        // the first mark reads no number: nothing inserted
      {7, "Aone x two"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.Expand(c.n), c.text) << "message " << c.n;
    EXPECT_STREQ(m.GetText(c.n), c.text) << "message " << c.n;
  }
}

TEST_F(CatalogueTest, SiblingFilesAreCheckedWithTheirOwnKey) {
  // The sibling has key 1234 and check values modulo 1234.
  Make("PROG/SIB.MSG", Image({"sibling"}, 1234, 1234));
  Make("PROG/BADSIB.MSG", Image({"damaged"}, 1234, 99));
  std::string path = Make("PROG/S.MSG", Image({"%@[SIB 0]", "%@[BADSIB 0]", "%@[SIB 9]"}));
  TMessages m(path.c_str(), kKey);
  EXPECT_STREQ(m.GetText(0), "sibling");
  EXPECT_EQ(std::string(m.GetText(1)), std::string(7, '\xff'));
  EXPECT_STREQ(m.GetText(2), "");
  m.CheckModulus = 0;
  EXPECT_STREQ(m.GetText(1), "damaged");

  // A missing sibling inserts nothing; a verbose catalogue shows a box.
  std::string missing = Make("PROG/M.MSG", Image({"<%@[NONE 0]>", "x"}));
  plat::MessageBoxRecorder boxes;
  ASSERT_TRUE(m.Load(missing.c_str(), kKey));
  EXPECT_STREQ(m.GetText(0), "<>");
  EXPECT_TRUE(boxes.boxes().empty());
  m.Verbose = 1;
  EXPECT_STREQ(m.GetText(0), "<>");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "T:\\PROG\\NONE.MSG");
}

TEST_F(CatalogueTest, UnitConversions) {
  Make("PROG/COMMON.CNV", Image({"", "", "", "bar\r\npsi\r\n", "only one"}));
  Make("PROG/UNITS.CNV", Image({"m\nft"}));
  std::string path = Make("PROG/COMMON.MSG",
                          Image({"p = 3 %#[3]!", "%#[4] x", "a%#b]c", "u %#[UNITS 0].", "d %#[3 and more"}));
  TMessages m(path.c_str(), kKey);
  EXPECT_STREQ(m.GetText(0), "p = 3 bar!");
  m.UnitIndex = 1;
  EXPECT_STREQ(m.GetText(0), "p = 3 psi!");
  EXPECT_STREQ(m.GetText(1), " x");   // fewer lines than the unit index needs
  EXPECT_STREQ(m.GetText(2), "ac");   // "%#" without "[" still takes everything up to "]"
  EXPECT_STREQ(m.GetText(3), "u ft.");
  EXPECT_STREQ(m.GetText(4), "d psi");
}

TEST_F(CatalogueTest, MessageNumbersAndFlags) {
  std::string path = Make("PROG/NUM.MSG", Image({"a", "b", "c", "d", "e", "f", "g", "see %@[3]", "%r%[x%]"}));
  TMessages m(path.c_str(), kKey);
  m.Flags = kMsgNumbers;
  EXPECT_STREQ(m.GetText(7), "#7@");
  EXPECT_STREQ(m.GetText(2), "#2");
  m.Flags = 0;
  EXPECT_STREQ(m.GetText(8), "x");
  EXPECT_EQ(m.RunStarts.Count, 1u);
  m.Flags = kMsgNoMarkup;
  EXPECT_STREQ(m.GetText(8), "%r%[x%]");
  EXPECT_EQ(m.RunStarts.Count, 1u);   // the runs of the text parsed before
}

TEST_F(CatalogueTest, LongFinishedTextsGrowTheBuffer) {
  std::string big(3000, 'q');
  std::string path = Make("PROG/BIG.MSG", Image({big, "%@[0]%@[0]%1"}));
  TMessages m(path.c_str(), kKey);
  EXPECT_EQ(std::string(m.GetText(1, "end")), big + big + "end");
  EXPECT_GT(m.BufferSize, 6000u);
}

// Random conversions of the accepted form with values of their kind come
// out as printf writes them (the "l" dropped, at most 80 characters).
TEST_F(CatalogueTest, RandomAcceptedConversionsFormatAsPrintf) {
  std::mt19937 rng(2102);
  std::vector<std::string> texts, formats, plain;
  const std::string letters = "diouxXcsefgEGDIO";
  for (int i = 0; i < 400; ++i) {
    std::string conv = "%";
    // The flags but "#" and the blank, which cannot stand in a conversion
    // (the first cuts format entries, the second conversions).
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) conv += "-+0"[rng() % 3];
    if (rng() % 2) conv += std::to_string(rng() % 120);
    if (rng() % 2) conv += "." + std::to_string(rng() % 30);
    std::string printfConv = conv;
    const char letter = letters[rng() % letters.size()];
    if (rng() % 3 == 0 && std::strchr("diouxXefg", letter)) conv += 'l';
    conv += letter;
    printfConv += static_cast<char>(std::tolower(letter) == letter || !std::strchr("DIO", letter)
                                        ? letter : std::tolower(letter));
    texts.push_back("<%1>");
    formats.push_back(conv);
    plain.push_back(printfConv);
  }
  std::string path = Make("PROG/P.MSG", WithFormats(texts, formats));
  TMessages m(path.c_str(), kKey);
  m.Flags = kMsgNoMarkup;
  for (size_t i = 0; i < formats.size(); ++i) {
    const char letter = formats[i].back();
    const bool longMod = formats[i][formats[i].size() - 2] == 'l';
    char want[81];
    std::string got;
    const int32_t number = static_cast<int32_t>(rng());
    const double real = static_cast<double>(static_cast<int32_t>(rng())) / 977.0;
    if (letter == 's') {
      std::snprintf(want, sizeof want, plain[i].c_str(), "text");
      got = m.GetText(static_cast<uint32_t>(i), "text");
    } else if (letter == 'c') {
      const int c = 'A' + static_cast<int>(rng() % 26);
      std::snprintf(want, sizeof want, plain[i].c_str(), c);
      got = m.GetText(static_cast<uint32_t>(i), c);
    } else if (std::strchr("di", letter) || std::strchr("DI", letter)) {
      std::snprintf(want, sizeof want, plain[i].c_str(), static_cast<int>(number));
      got = m.GetText(static_cast<uint32_t>(i), number);
    } else if (std::strchr("ouxXO", letter)) {
      std::snprintf(want, sizeof want, plain[i].c_str(), static_cast<unsigned>(number));
      got = m.GetText(static_cast<uint32_t>(i), number);
    } else {
      const double v = (std::strchr("efg", letter) && !longMod) ? static_cast<double>(static_cast<float>(real)) : real;
      std::snprintf(want, sizeof want, plain[i].c_str(), v);
      got = m.GetText(static_cast<uint32_t>(i), real);
    }
    EXPECT_EQ(got, "<" + std::string(want) + ">") << formats[i];
  }
}
