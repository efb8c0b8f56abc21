/*
 * Tests the source form, the catalogue bytes and the two file commands, mostly by going one way
 * and back and comparing. The CatalogueSource and CatalogueBuild tests work in memory; the
 * CatalogueToolTest ones use a temporary drive, where the commands take host paths and TMessages
 * opens the same files under T:. kSource and MustParse supply the usual input, and kKey is the
 * scrambler key handed to the parser and the build command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "messages/tmessages.h"
#include "platform/dospath.h"
#include "platform/testing/tempdrive.h"
#include "tools/catalogue/catalogue_source.h"
#include "tools/catalogue/catalogue_tool.h"

namespace {

constexpr uint32_t kKey = 7193;

// Packs the special cases into one source: message 1 has an escaped header, an escaped backslash
// and two blank lines that are dropped, message 2 keeps its empty last line through a backslash,
// message 3 is empty, and the formats skip number 1. Each "\\" in the literal is one backslash in
// the source.
const char* kSource =
    "; the course's common texts\n"
    "key = default\n"
    "date = 2026-12-18 12:00:00\n"
    "version = 2.5\n"
    "\n"
    "[0]\n"
    "%2 of %1\n"
    "[1]\n"
    "first line\n"
    "\\[not a block]\n"
    "\\\\starts with a backslash\n"
    "\n"
    "\n"
    "[2]\n"
    "ends with an empty line\n"
    "\\\n"
    "[3]\n"
    "[formats]\n"
    "0 = %s %d\n"
    "2 = %lf\n";

// Uses EXPECT because ASSERT cannot leave a function that returns a value; after a failure the
// test goes on with whatever image was filled in.
CatalogueImage MustParse(const std::string& source) {
  CatalogueImage im;
  SourceError err;
  EXPECT_TRUE(ParseCatalogueSource(source, kKey, &im, &err)) << err.Line << ": " << err.Message;
  return im;
}

}  // namespace

TEST(CatalogueSource, ReadsSettingsTextsAndFormats) {
  CatalogueImage im = MustParse(kSource);
  EXPECT_EQ(im.Key, kKey);
  EXPECT_EQ(im.Modulus, kKey);
  // 20805 days of 86400 seconds plus 43200 for noon.
  EXPECT_EQ(im.Date, 1797595200u);
  EXPECT_EQ(im.Major, 2);
  EXPECT_EQ(im.Minor, 5);
  ASSERT_EQ(im.Texts.size(), 4u);
  EXPECT_EQ(im.Texts[0], "%2 of %1");
  EXPECT_EQ(im.Texts[1], "first line\n[not a block]\n\\starts with a backslash");
  EXPECT_EQ(im.Texts[2], "ends with an empty line\n");
  EXPECT_EQ(im.Texts[3], "");
  ASSERT_TRUE(im.HasFormats);
  // Entry 1 was not written in the source and is filled in as empty.
  EXPECT_EQ(im.Formats, (std::vector<std::string>{"%s %d", "", "%lf"}));

  // CR LF source lines, CR LF texts, a key word as modulus.
  im = MustParse("key = 1234\r\ndate = 5\r\nversion = 1.0\r\nmodulus = key\r\nlineends = crlf\r\n[0]\r\na\r\nb\r\n");
  // The source's CRs are stripped with its line ends, and the setting puts CR LF back between the
  // lines; the line end after "b" is not part of the text.
  EXPECT_EQ(im.Texts[0], "a\r\nb");
  // The key setting's own number, not kKey.
  EXPECT_EQ(im.Modulus, 1234u);
  EXPECT_FALSE(im.HasFormats);
}

TEST(CatalogueSource, LinesEndingWithACrSurviveTheSourceForm) {
  // Mixed line ends, and a CR that ends the text's last line.
  for (const char* text : {"a\r\nb\nc", "x\r", "x\n\r", "\r\r\n\r\n"}) {
    CatalogueImage im;
    im.Texts = {text};
    // "x\r" is written with a second CR before the LF, of which the parser removes one. In the
    // last text each LF has a CR before it, so that one takes the crlf form, with its two empty
    // last lines escaped.
    EXPECT_EQ(MustParse(FormatCatalogueSource(im)).Texts, im.Texts) << FormatCatalogueSource(im);
  }
}

TEST(CatalogueSource, ErrorsNameTheirLine) {
  struct Case {
    const char* source;
    // 0 is expected where something is missing from the source as a whole, as no line can be
    // blamed.
    unsigned line;
    const char* reason;
  } cases[] = {
      {"key = 1\ndate = 1\n", 0, "version"},
      {"key = 1\ndate = 1\nversion = 1.0\n", 0, "no message"},
      {"key = 1\ndate = 1\nversion = 1.0\ncolour = red\n[0]\n", 4, "unknown setting"},
      {"key = 1\nkey = 2\ndate = 1\nversion = 1.0\n[0]\n", 2, "twice"},
      {"key = x\ndate = 1\nversion = 1.0\n[0]\n", 1, "key"},
      {"key = 1\ndate = 2026-02-30\nversion = 1.0\n[0]\n", 2, "date"},
      {"key = 1\ndate = 1\nversion = 1.256\n[0]\n", 3, "version"},
      {"key = 1\ndate = 1\nversion = 1.0\nmodulus = big\n[0]\n", 4, "modulus"},
      {"key = 1\ndate = 1\nversion = 1.0\njust words\n[0]\n", 4, "name = value"},
      {"key = 1\ndate = 1\nversion = 1.0\n[0]\na\n[2]\nb\n", 6, "expected message 1"},
      {"key = 1\ndate = 1\nversion = 1.0\n[1]\n", 4, "expected message 0"},
      {"key = 1\ndate = 1\nversion = 1.0\n[0]\n[formats]\n0 = %s\n0 = %d\n", 7, "go up"},
      {"key = 1\ndate = 1\nversion = 1.0\n[0]\n[formats]\n1024 = %s\n", 6, "1023"},
      {"key = 1\ndate = 1\nversion = 1.0\n[0]\n[formats]\n0 = %s#%d\n", 6, "#"},
      {"key = 1\ndate = 1\nversion = 1.0\n[0]\n[formats]\nzero = %s\n", 6, "conversions"},
      {"key = 1\ndate = 1\nversion = 1.0\n[0]\n[formats]\n[formats]\n", 6, "second"},
      {"key = 1\ndate = 1\nversion = 1.0\n[0]\nnul\0here\n", 5, "zero byte"},
  };
  for (const Case& c : cases) {
    // Sources with a zero byte need their full length.
    std::string src(c.source);
    // strlen stops at the zero byte; the 6 adds that byte, the four letters of "here" and the LF.
    if (src.find("nul") != std::string::npos) src = std::string(c.source, std::strlen(c.source) + 6);
    CatalogueImage im;
    SourceError err;
    EXPECT_FALSE(ParseCatalogueSource(src, kKey, &im, &err)) << c.source;
    EXPECT_EQ(err.Line, c.line) << c.source;
    // Only a fragment of the message is compared, so the wording around it may change freely.
    EXPECT_NE(err.Message.find(c.reason), std::string::npos) << c.source << " -> " << err.Message;
  }
}

TEST(CatalogueBuild, ExactBytesAndDeterminism) {
  CatalogueImage im = MustParse("key = 0\ndate = 1\nversion = 1.2\nmodulus = 4001\n[0]\nab\n");
  std::string bytes, error;
  ASSERT_TRUE(BuildCatalogue(im, &bytes, &error));
  // With key 0 the text stays readable in the bytes. Version 1.2 is stored low byte first as 02
  // 01; the word 32 at offset 24 is where "ab" starts, and the 39 after it equals the total size.
  const unsigned char want[] = {0x02, 0x01, 0x18, 0x00, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,    0,    0,    0,    32, 0, 0, 0, 39, 0, 0, 0, 'a', 'b', 0, 0x01, 0x09, 0, 0};
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(want), sizeof want));

  CatalogueImage full = MustParse(kSource);
  std::string a, b;
  ASSERT_TRUE(BuildCatalogue(full, &a, &error));
  // The source is parsed anew for the second build, so the comparison covers parser and builder
  // together.
  ASSERT_TRUE(BuildCatalogue(MustParse(kSource), &b, &error));
  EXPECT_EQ(a, b);
  // Scrambled: the plain text does not appear.
  EXPECT_EQ(a.find("first line"), std::string::npos);
}

TEST(CatalogueBuild, RefusesWhatCannotBeStored) {
  CatalogueImage im;
  // The explicit length is needed, as a string made from the bare literal would end at the zero
  // byte and hold just "a".
  im.Texts = {std::string("a\0b", 3)};
  std::string bytes, error;
  EXPECT_FALSE(BuildCatalogue(im, &bytes, &error));
  // A text that can be stored, so that the next refusal must come from the formats.
  im.Texts = {"a"};
  im.HasFormats = true;
  // One entry more than the 1024 that the parser allows, numbered 0 to 1023.
  im.Formats.assign(1025, "%s");
  EXPECT_FALSE(BuildCatalogue(im, &bytes, &error));
}

// Gives each test a temporary drive of its own, since the framework builds a new fixture object
// per test. The program path is set outside the object, so TearDown has to clear it or later tests
// in the same process would still see it.
class CatalogueToolTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetProgramPath("T:\\TOLMIX"); }
  void TearDown() override { plat::SetProgramPath(""); }
  plat_test::TempDrive drive;
};

TEST_F(CatalogueToolTest, BuiltCatalogueLoadsAndExpands) {
  drive.write("src/COMMON.txt", kSource);
  std::ostringstream err;
  ASSERT_EQ(BuildCatalogueFile(drive.host("src/COMMON.txt"), drive.host("COMMON.MSG"), kKey, err), 0)
      << err.str();
  // The file just written through its host path is opened here by its DOS path.
  TMessages m("T:\\COMMON.MSG", kKey);
  ASSERT_EQ(m.Status, kMsgOpen);
  EXPECT_EQ(m.Count, 4u);
  EXPECT_EQ(m.CheckAll(), 0u);
  EXPECT_TRUE(m.CheckVersion(2, 5));
  // Format entry 0 is "%s %d", so "ab" is argument 1 and 7 is argument 2, and the text "%2 of %1"
  // puts them in reverse order.
  EXPECT_STREQ(m.GetText(0, "ab", 7), "7 of ab");
  EXPECT_STREQ(m.GetText(2), "ends with an empty line\n");
  // Counts the empty entry 1 as well.
  EXPECT_EQ(m.FormatCount, 3u);
}

TEST_F(CatalogueToolTest, FailedBuildLeavesNoPartialCatalogue) {
  drive.write("bad.txt", "key = 1\ndate = 1\nversion = 1.0\n[0]\nok\n[5]\n");
  std::ostringstream err;
  EXPECT_EQ(BuildCatalogueFile(drive.host("bad.txt"), drive.host("OUT.MSG"), kKey, err), 1);
  EXPECT_NE(err.str().find("bad.txt:6:"), std::string::npos) << err.str();
  EXPECT_FALSE(drive.exists("OUT.MSG"));
  // An older catalogue stays as it was.
  drive.write("OUT.MSG", "old");
  // The parse fails before anything is written, so the existing output must be untouched.
  EXPECT_EQ(BuildCatalogueFile(drive.host("bad.txt"), drive.host("OUT.MSG"), kKey, err), 1);
  EXPECT_EQ(drive.read("OUT.MSG"), "old");
  // No temporary file is left behind either; a missing directory is an error.
  EXPECT_EQ(BuildCatalogueFile(drive.host("src/none.txt"), drive.host("X.MSG"), kKey, err), 1);
  drive.write("good.txt", "key = 1\ndate = 1\nversion = 1.0\n[0]\nok\n");
  EXPECT_EQ(BuildCatalogueFile(drive.host("good.txt"), drive.host("no/such/dir/X.MSG"), kKey, err), 1);
  size_t files = 0;
  // Directories add 0 to the sum, so src or other folders would not disturb the count.
  for (auto& e : std::filesystem::recursive_directory_iterator(drive.host(""))) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);   // bad.txt, OUT.MSG, good.txt
}

TEST_F(CatalogueToolTest, DumpRoundTripsAndReportsDamage) {
  drive.write("src.txt", kSource);
  std::ostringstream out, err;
  ASSERT_EQ(BuildCatalogueFile(drive.host("src.txt"), drive.host("C.MSG"), kKey, err), 0);
  DumpModulus mod;
  mod.value = kKey;
  ASSERT_EQ(DumpCatalogueFile(drive.host("C.MSG"), mod, out, err), 0) << err.str();
  // The dump is parsed again instead of being compared with kSource as text, because comments, the
  // word "default" and dropped blank lines do not come back.
  CatalogueImage again = MustParse(out.str());
  CatalogueImage first = MustParse(kSource);
  EXPECT_EQ(again.Texts, first.Texts);
  EXPECT_EQ(again.Formats, first.Formats);
  EXPECT_EQ(again.Key, first.Key);
  EXPECT_EQ(again.Date, first.Date);
  EXPECT_EQ(again.Major, first.Major);

  // One damaged byte in message 1's text.
  std::string bytes = drive.read("C.MSG");
  // Start of message 1, taken from the second index word, which follows the first one at offset
  // 24. Two of its four bytes are enough for so small a file.
  uint32_t at = static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8;
  // Flips one bit in the first byte of the text, which the check value must reveal.
  bytes[at] ^= 0x01;
  drive.write("C.MSG", bytes);
  std::ostringstream out2, err2;
  EXPECT_EQ(DumpCatalogueFile(drive.host("C.MSG"), mod, out2, err2), 1);
  // The blank after the number keeps "message 10" from matching.
  EXPECT_NE(err2.str().find("message 1 "), std::string::npos) << err2.str();

  // Thirty zero bytes can be opened but hold no valid index, so this reaches the bad index message
  // and not the one for a file that cannot be opened.
  drive.write("T.MSG", std::string(30, '\0'));
  std::ostringstream out3, err3;
  EXPECT_EQ(DumpCatalogueFile(drive.host("T.MSG"), mod, out3, err3), 1);
  EXPECT_NE(err3.str().find("not a valid catalogue"), std::string::npos);
}

// A sibling file or conversion table may carry the key word 0 in its header
// while its texts are scrambled under a key its reader knows.
TEST_F(CatalogueToolTest, TextKeyScramblesTextsUnderAZeroHeaderKey) {
  constexpr uint32_t kTextKey = 4821;
  drive.write("sib.txt",
              "key = 0\ndate = 1\nversion = 1.0\nmodulus = 0\n[0]\nfirst %1\n[1]\nsecond\n"
              "[formats]\n0 = %d\n");
  std::ostringstream err;
  // The last argument is the text key; kKey is still passed but has no effect here, as the source
  // gives its key and modulus as numbers.
  ASSERT_EQ(BuildCatalogueFile(drive.host("sib.txt"), drive.host("SIB.MSG"), kKey, err, kTextKey), 0)
      << err.str();
  const std::string bytes = drive.read("SIB.MSG");
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));   // the header's key word
  EXPECT_EQ(bytes.find("second"), std::string::npos);      // no text stored plain

  TMessages m("T:\\SIB.MSG", 0);
  ASSERT_EQ(m.Status, kMsgOpen);
  EXPECT_EQ(m.Key, 0u);
  EXPECT_STRNE(m.GetRaw(1), "second");                     // read as stored
  // The key can be changed on an open catalogue, because texts are unscrambled when they are
  // fetched and not when the file is loaded.
  m.Key = kTextKey;                                        // as the reader that knows the key
  EXPECT_STREQ(m.GetRaw(1), "second");
  EXPECT_STREQ(m.GetText(0, 42), "first 42");              // the format block is read under 0

  // The dump reads it back under the same key, and the source it prints
  // builds the same bytes again.
  DumpModulus none;
  // The default value of 0 means no check and is also written to the dump as the modulus, matching
  // the "modulus = 0" of the source. The rebuild below could not give equal bytes otherwise.
  std::ostringstream out, dumpErr;
  ASSERT_EQ(DumpCatalogueFile(drive.host("SIB.MSG"), none, out, dumpErr, kTextKey), 0) << dumpErr.str();
  EXPECT_NE(out.str().find("key = 0\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\nsecond\n"), std::string::npos) << out.str();
  drive.write("again.txt", out.str());
  ASSERT_EQ(BuildCatalogueFile(drive.host("again.txt"), drive.host("AGAIN.MSG"), kKey, err, kTextKey), 0);
  EXPECT_EQ(drive.read("AGAIN.MSG"), bytes);

  // A header key word other than 0 would scramble twice over: refused.
  drive.write("keyed.txt", "key = default\ndate = 1\nversion = 1.0\n[0]\nx\n");
  std::ostringstream keyedErr;
  // kKey is not 0, so "key = default" conflicts with the text key, and the build stops before it
  // writes a file.
  EXPECT_EQ(BuildCatalogueFile(drive.host("keyed.txt"), drive.host("K.MSG"), kKey, keyedErr, kTextKey), 1);
  EXPECT_NE(keyedErr.str().find("key: must be 0"), std::string::npos) << keyedErr.str();
  EXPECT_FALSE(drive.exists("K.MSG"));
}

// Random images written as source and read back, and random damage to a
// source, with a fixed seed: the source form holds every text a catalogue
// can store, and a bad source is an error on one of its lines.
TEST(CatalogueSource, RandomImagesSurviveTheSourceForm) {
  // Made of pieces of headers, backslashes, line ends and comment signs, so that random texts
  // often meet the escaping rules.
  static const char kAlphabet[] = "ab [] [0] [formats] \\\\\r\n\n\n;#=%\t\xff";
  std::mt19937 rng(2104);
  // sizeof counts the terminating zero, so the last real character is at sizeof - 2; a zero byte,
  // which the parser refuses, is never picked.
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<size_t> len(0, 24);
  for (int iteration = 0; iteration < 1500; ++iteration) {
    CatalogueImage im;
    im.Key = rng() % 3 == 0 ? 0 : rng();
    im.Date = rng();
    im.Major = static_cast<uint8_t>(rng());
    im.Minor = static_cast<uint8_t>(rng());
    im.Modulus = rng() % 10000;
    // One to four texts, never none, since a source without a message is an error.
    for (size_t n = 1 + rng() % 4; n > 0; --n) {
      std::string t;
      for (size_t k = len(rng); k > 0; --k) t += kAlphabet[pick(rng)];
      // Random texts would seldom have a CR before every LF, so every third round forces it to
      // exercise the "lineends = crlf" form.
      if (iteration % 3 == 0) {   // CR LF line ends throughout
        std::string s;
        for (char c : t)
          if (c != '\r') s += c == '\n' ? std::string("\r\n") : std::string(1, c);
        t = s;
      }
      im.Texts.push_back(t);
    }
    im.HasFormats = iteration % 2 == 0;
    // Up to three entries, some of them empty. Empty ones at the end are removed in every fourth
    // round and otherwise stay, to test that a last empty entry keeps the list's length.
    if (im.HasFormats)
      for (size_t n = rng() % 4; n > 0; --n) im.Formats.push_back(rng() % 2 ? "%s %d" : "");
    while (!im.Formats.empty() && im.Formats.back().empty() && iteration % 4 == 0) im.Formats.pop_back();

    const std::string source = FormatCatalogueSource(im);
    CatalogueImage back;
    SourceError err;
    ASSERT_TRUE(ParseCatalogueSource(source, kKey, &back, &err)) << err.Line << ": " << err.Message << "\n"
                                                                 << source;
    EXPECT_EQ(back.Texts, im.Texts) << source;
    EXPECT_EQ(back.Key, im.Key);
    EXPECT_EQ(back.Date, im.Date);
    EXPECT_EQ(back.Major, im.Major);
    EXPECT_EQ(back.Minor, im.Minor);
    EXPECT_EQ(back.Modulus, im.Modulus);
    EXPECT_EQ(back.HasFormats, im.HasFormats);
    EXPECT_EQ(back.Formats, im.Formats);

    // Damage: a few bytes changed, dropped or doubled.
    std::string bad = source;
    // One to three changes; each position is drawn from the current size, as erasing and inserting
    // alter it.
    for (int e = 1 + static_cast<int>(rng() % 3); e > 0 && !bad.empty(); --e) {
      size_t at = rng() % bad.size();
      switch (rng() % 3) {
        case 0: bad[at] = kAlphabet[pick(rng)]; break;
        case 1: bad.erase(at, 1); break;
        case 2: bad.insert(at, 1, bad[at]); break;
      }
    }
    CatalogueImage ignored;
    // Damaged sources can still be valid, for instance when a letter of a text changes, so only
    // those that fail are examined: they need a reason and a line within the source.
    if (!ParseCatalogueSource(bad, kKey, &ignored, &err)) {
      EXPECT_FALSE(err.Message.empty());
      EXPECT_LE(err.Line, static_cast<unsigned>(std::count(bad.begin(), bad.end(), '\n') + 1));
    }
  }
}
