#include "core/logerr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/testing/tempdrive.h"

namespace {

std::vector<long> index(TLogerr& f) {
  std::vector<long> out;
  for (uint32_t i = 0; i < f.Lines->Count; ++i) out.push_back(f.Lines->Data[i]);
  return out;
}

// Every sequential read until false, as texts.
std::vector<std::string> readAll(TLogerr& f) {
  std::vector<std::string> out;
  std::vector<char> buf(f.LineLength + 1);
  while (f.ReadLine(buf.data(), 0)) out.push_back(buf.data());
  return out;
}

using Lines = std::vector<std::string>;

TEST(TLogerr, IndexAndSequentialReads) {
  plat_test::TempDrive t;
  struct Case {
    std::string bytes;
    std::vector<long> index;
    Lines reads;
  } cases[] = {
      {"a\nb\n", {0, 2, 4}, {"a", "b", ""}},
      {"a\nb", {0, 2}, {"a", "b"}},
      {"", {0}, {""}},
      {"a\r\nb\r\n", {0, 3, 6}, {"a", "b", ""}},  // text mode drops the CR
      {"\n\nx", {0, 1, 2}, {"", "", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    t.write("f.txt", c.bytes);
    TLogerr f("T:\\F.TXT", 32, '\n');
    ASSERT_TRUE(f.IsOpen);
    EXPECT_EQ(index(f), c.index);
    EXPECT_EQ(f.LineLength, 1024u);
    EXPECT_EQ(readAll(f), c.reads);
  }
}

TEST(TLogerr, LongLinesSetTheLineLength) {
  plat_test::TempDrive t;
  std::string longLine(3000, 'x');
  t.write("l.txt", "short\n" + longLine + "\nend");
  TLogerr f("T:\\L.TXT", 32, '\n');
  EXPECT_EQ(f.LineLength, 3001u);
  EXPECT_EQ(readAll(f), (Lines{"short", longLine, "end"}));

  // A last line without terminator does not count and is cut at the length.
  t.write("u.txt", "a\n" + std::string(1500, 'y'));
  TLogerr u("T:\\U.TXT", 32, '\n');
  EXPECT_EQ(u.LineLength, 1024u);
  EXPECT_EQ(readAll(u), (Lines{"a", std::string(1024, 'y')}));

  t.write("e.txt", std::string(1024, 'z') + "\n");
  TLogerr e("T:\\E.TXT", 32, '\n');
  EXPECT_EQ(e.LineLength, 1025u);
}

TEST(TLogerr, GoToLine) {
  plat_test::TempDrive t;
  t.write("g.txt", "one\ntwo\nthree\n");
  TLogerr f("T:\\G.TXT", 32, '\n');
  std::vector<char> buf(f.LineLength + 1);
  EXPECT_FALSE(f.GoToLine(0));
  EXPECT_FALSE(f.GoToLine(5));
  EXPECT_TRUE(f.GoToLine(4));  // the entry after the last terminator
  EXPECT_TRUE(f.ReadLine(buf.data(), 2));
  EXPECT_STREQ(buf.data(), "two");
  EXPECT_EQ(f.Line, 3u);
  EXPECT_TRUE(f.ReadLine(buf.data(), 0));
  EXPECT_STREQ(buf.data(), "three");
  EXPECT_FALSE(f.ReadLine(buf.data(), 9));
  EXPECT_TRUE(f.ReadLine(buf.data(), 1));
  EXPECT_STREQ(buf.data(), "one");
}

TEST(TLogerr, WritesWholeFlushedLines) {
  plat_test::TempDrive t;
  TLogerr f("T:\\TRACE.TXT", 11, '\n');
  ASSERT_TRUE(f.IsOpen);
  EXPECT_TRUE(f.Printf(">>%s", "start"));
  EXPECT_EQ(t.read("TRACE.TXT"), ">>start\n");  // on disk at once
  EXPECT_TRUE(f.Printf("two\nparts %d", 2));
  std::string big(4000, 'b');
  EXPECT_TRUE(f.Printf("%s", big.c_str()));  // longer than the format plus 1023
  EXPECT_EQ(t.read("TRACE.TXT"), ">>start\ntwo parts 2\n" + big + "\n");
  EXPECT_EQ(index(f), (std::vector<long>{0, 0, 8, 20}));

  // Reopened for appending, the new lines land after the old ones.
  TLogerr again("T:\\TRACE.TXT", 11, '\n');
  EXPECT_TRUE(again.Printf("<<%s", "end"));
  EXPECT_EQ(index(again).back(), 20 + 4001);
  EXPECT_EQ(t.read("TRACE.TXT").substr(20 + 4001), "<<end\n");
}

TEST(TLogerr, WritesToAReadOnlyFileFail) {
  plat_test::TempDrive t;
  t.write("ro.ini", "Language=fr\n");
  ASSERT_TRUE(plat::SetFileAttributesA("T:\\RO.INI", plat::FILE_ATTRIBUTE_READONLY));
  TLogerr f("T:\\RO.INI", 32, '\n');
  ASSERT_TRUE(f.IsOpen);   // opened for reading only
  EXPECT_FALSE(f.Printf("Language=%s", "de"));
  EXPECT_EQ(t.read("ro.ini"), "Language=fr\n");
}

TEST(TLogerr, NeverOpenedWritesNothing) {
  plat_test::TempDrive t;
  TLogerr closed;
  EXPECT_FALSE(closed.IsOpen);
  EXPECT_EQ(closed.Line, 0u);
  EXPECT_EQ(closed.LineLength, 0u);
  EXPECT_FALSE(closed.Printf("x"));
  char buf[8];
  EXPECT_FALSE(closed.ReadLine(buf, 0));

  TLogerr missing("T:\\NONE.TXT", 32, '\n');
  EXPECT_FALSE(missing.IsOpen);
  EXPECT_EQ(missing.Lines->Count, 0u);
  EXPECT_FALSE(missing.Printf("x"));
  EXPECT_FALSE(t.exists("NONE.TXT"));
}

TEST(TLogerr, ReopenedOnAnotherFileRebuildsTheIndex) {
  plat_test::TempDrive t;
  t.write("dir/a.ini", "x\ny\n");
  t.write("dir/b.ini", "z");
  TLogerr f;
  EXPECT_TRUE(f.OpenIn("A.INI", "T:\\DIR", 32, '\n'));
  EXPECT_EQ(readAll(f), (Lines{"x", "y", ""}));
  EXPECT_TRUE(f.Open("T:\\DIR\\B.INI", 32 | kOpenAtEnd, '\n'));
  EXPECT_EQ(f.Line, 1u);
  EXPECT_EQ(readAll(f), (Lines{"z"}));
  // A directory in place of the next file: the open fails and nothing of
  // the file before is read again.
  EXPECT_FALSE(f.OpenIn("DIR", "T:", 32, '\n'));
  EXPECT_FALSE(f.IsOpen);
  EXPECT_EQ(readAll(f), Lines{});
}

// Random files read in text mode beside a model of the line rules: CR LF
// reads as LF, every terminated line comes whole, a final terminator gives
// one more empty line, and an unterminated last line is cut at LineLength.
TEST(TLogerr, RandomFilesReadAsTheModelSays) {
  plat_test::TempDrive t;
  std::mt19937 rng(1103);
  for (int iteration = 0; iteration < 150; ++iteration) {
    std::string bytes;
    for (int k = static_cast<int>(rng() % 8); k > 0; --k) {
      size_t len = rng() % 5 == 0 ? 1000 + rng() % 60 : rng() % 6;
      for (size_t i = 0; i < len; ++i) bytes += "ab\r\xff"[rng() % 4];
      bytes += rng() % 3 ? "\n" : "\r\n";
    }
    if (rng() % 2) bytes += std::string(rng() % 1100, 'q');

    std::string plain;   // CR LF read as LF
    for (size_t i = 0; i < bytes.size(); ++i)
      if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) plain += bytes[i];
    Lines model;
    uint32_t length = 1024;
    size_t start = 0;
    for (size_t nl; (nl = plain.find('\n', start)) != std::string::npos; start = nl + 1) {
      model.push_back(plain.substr(start, nl - start));
      if (nl - start >= length) length = static_cast<uint32_t>(nl - start + 1);
    }
    model.push_back(plain.substr(start, length));   // empty after a final terminator

    t.write("r.txt", bytes);
    TLogerr f("T:\\R.TXT", 32, '\n');
    ASSERT_TRUE(f.IsOpen);
    EXPECT_EQ(f.LineLength, length);
    EXPECT_EQ(f.Lines->Count, model.size());
    EXPECT_EQ(readAll(f), model) << "iteration " << iteration;
  }
}

TEST(TLogerr, ReplaceChar) {
  char text[] = "a;b;;c";
  TLogerr::ReplaceChar(text, ';', ',');
  EXPECT_STREQ(text, "a,b,,c");
}

}  // namespace
