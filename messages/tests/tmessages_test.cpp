/*
 * Writes catalogue files to a test drive, loads them with TMessages and compares texts, counts and
 * status. Well-formed files come from Image and Make; damaged or unusual ones are put together
 * byte by byte with Put32 and Raw. The cases follow a load from path completion through the index,
 * check values and redirection to the format block, and also cover the cache and the message
 * boxes. Texts are compared at once, because each read overwrites the one buffer that the object
 * hands out.
 */
#include "messages/tmessages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "core/bfile.h"
#include "messages/tests/catalogue_fixture.h"
#include "platform/msgbox.h"

using msg_test::CatalogueTest;
using msg_test::Image;
using msg_test::kKey;

namespace {

// Appends v with the lowest byte first, the order in which the loader reads its words.
void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Starts at the highest byte. Without the unsigned cast a byte from 0x80 up could be
  // sign-extended and spoil the bits above it.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// A plain (key 0) header followed by the given index words and filler.
std::string Raw(uint32_t indexOffset, std::vector<uint32_t> index, size_t filler) {
  std::string s;
  // The high half holds the index offset, the low half the version: 0x0205 is 2.5.
  Put32(&s, indexOffset << 16 | 0x0205);
  Put32(&s, 0);
  Put32(&s, 0);
  // Three words and these 12 spare bytes make the header 24 bytes long, so 24 is the lowest index
  // offset the loader accepts.
  s.append(12, '\0');
  for (uint32_t v : index) Put32(&s, v);
  s.append(filler, 'x');
  return s;
}

}  // namespace

TEST_F(CatalogueTest, LayoutOfThreeMessages) {
  std::string path = Make("PROG/A.MSG", Image({"one", "two", "three"}));
  std::string bytes = drive.read("PROG/A.MSG");
  EXPECT_EQ(Get32(bytes, 0), (24u << 16) | 0x0205u);
  // Three messages need a fourth entry that marks the end of the last one: 24 + 4 * 4 = 40.
  EXPECT_EQ(Get32(bytes, 24), 40u);   // four index entries from offset 24
  TMessages m(path.c_str(), kKey);
  ASSERT_EQ(m.Status, kMsgOpen);
  EXPECT_EQ(m.Count, 3u);
  EXPECT_EQ(m.Key, kKey);
  EXPECT_EQ(m.Date, 1766059200u);
  EXPECT_STREQ(m.GetRaw(0), "one");
  EXPECT_STREQ(m.GetRaw(2), "three");
  EXPECT_STREQ(m.GetRaw(3), "");
  // "two" takes 3 bytes, its terminator 1 and its check value 4.
  EXPECT_EQ(m.Length(1), 3u + 5u);
  EXPECT_EQ(m.Length(3), 0u);
  EXPECT_EQ(m.CheckAll(), 0u);
  EXPECT_GE(m.BufferSize, 1024u);
}

// The key in the header and the check modulus are independent: these texts are stored unscrambled,
// yet their check values are made and tested with kKey.
TEST_F(CatalogueTest, PlainTextsWithKeyZero) {
  std::string path = Make("PROG/P.MSG", Image({"plain text"}, 0, kKey));
  EXPECT_NE(drive.read("PROG/P.MSG").find("plain text"), std::string::npos);
  TMessages m(path.c_str(), kKey);
  EXPECT_STREQ(m.GetRaw(0), "plain text");
  EXPECT_FALSE(m.CheckMessage(0));
}

TEST_F(CatalogueTest, WrongCheckValueGivesFFBytes) {
  // Check values made with another modulus do not match.
  std::string path = Make("PROG/W.MSG", Image({"abc", "ok"}, kKey, 1234));
  TMessages m(path.c_str(), kKey);
  // A failed text keeps its length, and each of its bytes becomes 0xFF.
  EXPECT_EQ(std::string(m.GetRaw(0)), "\xff\xff\xff");
  EXPECT_TRUE(m.CheckMessage(0));
  EXPECT_EQ(m.CheckAll(), 2u);
  // Modulus 0 turns the test off, so the same message is now readable and CheckMessage reports no
  // failure.
  m.CheckModulus = 0;
  EXPECT_STREQ(m.GetRaw(0), "abc");
  EXPECT_FALSE(m.CheckMessage(0));
}

TEST_F(CatalogueTest, LineEnds) {
  std::string path = Make("PROG/L.MSG", Image({"a\r\nb\rc\r\n"}));
  TMessages m(path.c_str(), kKey);
  // Only a CR directly before an LF goes; the one between b and c stays.
  EXPECT_STREQ(m.GetRaw(0), "a\nb\rc\n");
  m.Flags = kMsgRaw;
  EXPECT_STREQ(m.GetRaw(0), "a\r\nb\rc\r\n");
  EXPECT_FALSE(m.CheckMessage(0));
}

TEST_F(CatalogueTest, CachedTextsKeepTheirCheckValues) {
  std::string path = Make("PROG/C.MSG", Image({"x\r\ny", "second"}));
  TMessages m(path.c_str(), kKey);
  m.CacheAll();
  EXPECT_EQ(m.CacheIds->Count, 2u);
  EXPECT_STREQ(m.GetRaw(0), "x\ny");
  // The raw flag shows that the cache holds the text with its CR, although the call before
  // returned it stripped.
  m.Flags = kMsgRaw;
  EXPECT_STREQ(m.GetRaw(0), "x\r\ny");
  m.Flags = 0;
  EXPECT_FALSE(m.CheckMessage(0));   // the cached text with CR LF keeps its check value
  EXPECT_EQ(m.CheckAll(), 0u);
  m.Uncache(0);
  EXPECT_EQ(m.CacheIds->Count, 1u);
  EXPECT_STREQ(m.GetRaw(0), "x\ny");
  // With message 0 gone, message 1 moves to position 0 of the cache. The id and the text have to
  // move together for this to return "second".
  EXPECT_STREQ(m.GetRaw(1), "second");
  m.UncacheAll();
  EXPECT_EQ(m.CacheIds->Count, 0u);
}

TEST_F(CatalogueTest, BrokenFilesFailToLoadWithNoMessages) {
  // Each case breaks one rule of the index. For {36, 39, 44} the entry count is (36 - 24) / 4 = 3,
  // but the first message has only 39 - 36 = 3 bytes where 5 are the least. For {24 + 400} the
  // count is 100, which needs 400 index bytes in a file that has 4.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"truncated header", std::string(10, '\0')},
      {"index offset past the end", Raw(0xFFFF, {}, 0)},
      {"index offset inside the header", Raw(0, {32, 37}, 20)},
      {"first offset before the index", Raw(24, {8, 40}, 20)},
      {"no entries", Raw(24, {24}, 10)},
      {"index past the end", Raw(24, {24 + 400}, 0)},
      {"offsets going backwards", Raw(24, {36, 46, 41}, 20)},
      {"message too short for its check value", Raw(24, {36, 39, 44}, 20)},
      {"last offset past the end", Raw(24, {32, 5000}, 20)},
  };
  for (const Case& c : cases) {
    drive.write("PROG/BAD.MSG", c.bytes);
    TMessages m("T:\\PROG\\BAD.MSG", kKey);
    // Whatever the fault, the object must stay usable: it counts no messages and returns empty
    // texts.
    EXPECT_NE(m.Status, kMsgOpen) << c.name;
    EXPECT_EQ(m.Count, 0u) << c.name;
    EXPECT_STREQ(m.GetRaw(0), "") << c.name;
    EXPECT_STREQ(m.GetText(0, "a", 1), "") << c.name;
    EXPECT_EQ(m.Length(0), 0u) << c.name;
    EXPECT_EQ(m.CheckAll(), 0u) << c.name;
    EXPECT_EQ(m.FormatCount, 0u) << c.name;
  }
}

TEST_F(CatalogueTest, EntryCountIsRoundedDown) {
  // index[0] - 24 = 10: two entries, one message of 5 bytes ("" + terminator + check).
  std::string s = Raw(24, {34, 39}, 0);
  s.append(2, '\0');     // the rest of the rounded-off index
  s.push_back('\0');
  s.append(4, '\0');     // check value of ""
  // The file is now 34 + 5 = 39 bytes long, so the last offset equals its size, which is still
  // allowed.
  drive.write("PROG/R.MSG", s);
  TMessages m("T:\\PROG\\R.MSG", kKey);
  EXPECT_EQ(m.Status, kMsgOpen);
  EXPECT_EQ(m.Count, 1u);
  EXPECT_STREQ(m.GetRaw(0), "");
}

TEST_F(CatalogueTest, RelativePathIsOpenedInTheProgramDirectory) {
  Make("PROG/MSG/FR/COMMON.MSG", Image({"programme"}));
  // A file of the same name under the working directory must not be taken.
  drive.write("ELSE/MSG/FR/COMMON.MSG", "junk");
  // The working directory belongs to the whole process, so it is saved here and put back at the
  // end for the tests that follow.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(drive.host("ELSE").c_str()), 0);
  TMessages m("MSG\\FR\\COMMON.MSG", kKey);
  EXPECT_EQ(m.Status, kMsgOpen);
  EXPECT_STREQ(m.GetRaw(0), "programme");
  // Missing extension and relative name complete the same way.
  TMessages n("MSG\\FR\\COMMON", kKey);
  EXPECT_STREQ(n.GetRaw(0), "programme");
  // Only in the working directory: not found.
  drive.write("ELSE/ONLYHERE.MSG", "junk");
  TMessages o("ONLYHERE.MSG", kKey);
  // The lookup of the path already fails, so nothing is opened and the status is closed, not bad
  // index.
  EXPECT_EQ(o.Status, kMsgClosed);
  ASSERT_EQ(chdir(saved), 0);
}

// With no path given, the catalogue is the program's own path with the extension .MSG, here
// TOLMIX.MSG in PROG.
TEST_F(CatalogueTest, ConstructorLoadsTheProgramCatalogue) {
  Make("PROG/TOLMIX.MSG", Image({"own"}));
  TMessages m(kKey);
  EXPECT_EQ(m.Status, kMsgOpen);
  EXPECT_STREQ(m.GetRaw(0), "own");
}

TEST_F(CatalogueTest, MissingFileAndVersionBoxesOnlyWhenVerbose) {
  plat::MessageBoxRecorder boxes;
  TMessages m("T:\\PROG\\NONE.MSG", 0);
  EXPECT_EQ(m.Status, kMsgClosed);
  EXPECT_TRUE(boxes.boxes().empty());
  // The constructor loads before a caller can set Verbose, so only a later Load can show a box.
  m.Verbose = 1;
  EXPECT_FALSE(m.Load("T:\\PROG\\NONE.MSG", 0));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "T:\\PROG\\NONE.MSG");
  EXPECT_FALSE(boxes.boxes()[0].text.empty());

  std::string path = Make("PROG/V.MSG", Image({"v"}));
  boxes.clear();
  ASSERT_TRUE(m.Load(path.c_str(), 0));
  EXPECT_TRUE(m.CheckVersion(2, 5));
  EXPECT_TRUE(boxes.boxes().empty());
  // The version must match exactly; the caption then names the version found in the file, not the
  // one asked for.
  EXPECT_FALSE(m.CheckVersion(2, 6));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, std::string(m.File->Name) + " 2.5");
}

TEST_F(CatalogueTest, FormatBlock) {
  CatalogueImage im = Image({"a", "b", "c"});
  std::string path = Make("PROG/NF.MSG", im);
  TMessages m(path.c_str(), kKey);
  EXPECT_EQ(m.FormatCount, 0u);

  im.HasFormats = true;
  im.Formats = {"%s %d", "", "%lf"};
  path = Make("PROG/F.MSG", im);
  ASSERT_TRUE(m.Load(path.c_str(), kKey));
  ASSERT_EQ(m.FormatCount, 3u);
  EXPECT_STREQ(m.Formats[0], "%s %d");
  // An empty entry in the middle keeps its place, so the entries after it keep their numbers.
  EXPECT_STREQ(m.Formats[1], "");
  EXPECT_STREQ(m.Formats[2], "%lf");

  // Reloading with fewer entries leaves none of the old ones.
  im.Formats = {"%c"};
  path = Make("PROG/F1.MSG", im);
  ASSERT_TRUE(m.Load(path.c_str(), kKey));
  EXPECT_EQ(m.FormatCount, 1u);
  // The null after the last entry ends the table; a leftover entry here would be counted.
  EXPECT_EQ(m.FormatEntries[1], nullptr);

  // A full table of 1024 entries is counted exactly.
  im.Formats.assign(1024, "%d");
  path = Make("PROG/F2.MSG", im);
  ASSERT_TRUE(m.Load(path.c_str(), kKey));
  EXPECT_EQ(m.FormatCount, 1024u);

  // A caller's table replaces the catalogue's.
  const char* table[] = {"%d", nullptr};
  m.SetFormats(table);
  EXPECT_EQ(m.FormatCount, 1u);
  // Null only sets the count to 0; the pointer to the last table stays.
  m.SetFormats(nullptr);
  EXPECT_EQ(m.FormatCount, 0u);
  EXPECT_EQ(m.Formats, table);
}

TEST_F(CatalogueTest, FormatBlockInHandWrittenForm) {
  // "e0#e1" without the closing zeros: the last piece is dropped.
  CatalogueImage im = Image({"a"}, 0, kKey);
  std::string bytes, error;
  ASSERT_TRUE(BuildCatalogue(im, &bytes, &error));
  // The block goes directly behind the last message, where the loader looks for it: id, length,
  // then the text.
  Put32(&bytes, static_cast<uint32_t>(kFormatBlockId));
  Put32(&bytes, 5);
  bytes += "e0#e1";
  drive.write("PROG/H.MSG", bytes);
  TMessages m("T:\\PROG\\H.MSG", kKey);
  ASSERT_EQ(m.FormatCount, 1u);
  EXPECT_STREQ(m.Formats[0], "e0");
  // A block whose length runs past the end is ignored.
  bytes.resize(bytes.size() - 5);
  // After the cut the length word is the last four bytes. Its low byte becomes 100, while only 5
  // bytes of text follow.
  bytes[bytes.size() - 4] = 100;
  drive.write("PROG/H.MSG", bytes + "e0#e1");
  ASSERT_TRUE(m.Load("T:\\PROG\\H.MSG", kKey));
  EXPECT_EQ(m.FormatCount, 0u);
}

TEST_F(CatalogueTest, Redirection) {
  Make("PROG/SUB/X.MSG", Image({"target 0", "target 1"}));
  // A target without a leading "." is taken from the program's directory, and the catalogue's file
  // name is kept: SUB leads to PROG\SUB\X.MSG.
  std::string path = Make("PROG/X.MSG", Image({"%@[SUB -1]"}));
  TMessages m(path.c_str(), kKey);
  EXPECT_EQ(m.Status, kMsgOpen);
  EXPECT_EQ(m.Count, 2u);
  EXPECT_STREQ(m.GetRaw(1), "target 1");
  EXPECT_EQ(m.CheckModulus, 0u);   // the target is loaded with modulus 0

  // A name starting with "." is taken from the catalogue's own path.
  Make("PROG/MSG/EN/Y.MSG", Image({"english"}));
  // The own path includes the file name, so the first ".." drops Y.MSG and the second FR, which
  // leaves PROG\MSG\EN.
  path = Make("PROG/MSG/FR/Y.MSG", Image({"%@[..\\..\\EN -1]"}));
  ASSERT_TRUE(m.Load(path.c_str(), kKey));
  EXPECT_STREQ(m.GetRaw(0), "english");

  // One message without a target is an ordinary catalogue.
  path = Make("PROG/ONE.MSG", Image({"only %1"}));
  ASSERT_TRUE(m.Load(path.c_str(), kKey));
  EXPECT_STREQ(m.GetRaw(0), "only %1");
}

TEST_F(CatalogueTest, RedirectionLoopsFail) {
  // Z.MSG names itself, directly and through its own path; A -> B -> A.
  std::string self = Make("PROG/LOOP/Z.MSG", Image({"%@[LOOP -1]"}));
  std::string dotted = Make("PROG/LOOP/D.MSG", Image({"%@[.. -1]"}));
  Make("PROG/A/L.MSG", Image({"%@[..\\..\\B -1]"}));
  Make("PROG/B/L.MSG", Image({"%@[..\\..\\A -1]"}));
  // D.MSG shows why paths are normalised before they are compared: ".." only removes its file
  // name, and the same name is added again.
  for (std::string path : {self, dotted, Dos("PROG/A/L.MSG")}) {
    TMessages m(path.c_str(), kKey);
    EXPECT_FALSE(m.Status == kMsgOpen) << path;
    EXPECT_EQ(m.Count, 0u) << path;
    EXPECT_STREQ(m.GetText(0), "") << path;
  }
}
