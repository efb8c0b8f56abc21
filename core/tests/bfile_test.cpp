/*
 * Drives TBFile and the ioBFile stream beneath it against files on a temporary drive. A typical
 * test plants a file from the host side, opens it by its T: path, works on it through the object,
 * closes it and reads the bytes back from the host side. The close has to come before that check,
 * because written bytes may still sit in the stream's buffer. The cases run from open modes and
 * refused paths through block and line reads to error texts and reopening.
 */
#include "core/bfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/testing/tempdrive.h"

namespace {

class BFileTest : public testing::Test {
 protected:
  plat_test::TempDrive t;
  // A failed open shows in IsOpen, not as a null pointer, so callers have to test the object.
  std::unique_ptr<TBFile> open(const char* path, int mode) {
    return std::make_unique<TBFile>(new ioBFile, path, mode, kShareDefault);
  }
};

TEST_F(BFileTest, OpenModesOnWritableReadOnlyAndMissingFiles) {
  struct Case {
    int mode;
    const char* writable;  // stream letters on an existing writable file
    bool createsMissing;
  } cases[] = {
      {144, "w+", true}, {160, "r+", false}, {8, "a+", true},
      {16, "w+", true},  {32, "r+", false},  {11, "a+", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    t.write("w.txt", "data");
    auto f = open("T:\\W.TXT", c.mode);
    ASSERT_TRUE(f->IsOpen);
    EXPECT_STREQ(ioBFile::ModeLetters(f->Mode), c.writable);
    EXPECT_EQ(f->IsNew, 0);
    EXPECT_EQ(f->ReadOnly, 0);

    t.write("ro.txt", "data");
    plat::SetFileAttributesA("T:\\RO.TXT", plat::FILE_ATTRIBUTE_READONLY);
    // With the read-only attribute set, each listed mode falls back to plain reading, the
    // truncating ones included, and Write then fails.
    auto r = open("T:\\RO.TXT", c.mode);
    ASSERT_TRUE(r->IsOpen);
    EXPECT_STREQ(ioBFile::ModeLetters(r->Mode), "r");
    EXPECT_EQ(r->ReadOnly, 1);
    EXPECT_FALSE(r->Write("x", 1, 1));
    r.reset();
    EXPECT_EQ(t.read("ro.txt"), "data");  // neither truncated nor written
    // Cleared so that the next pass can write ro.txt afresh.
    plat::SetFileAttributesA("T:\\RO.TXT", 0);

    auto m = open("T:\\SUB\\NEW.TXT", c.mode);
    EXPECT_EQ(bool(m->IsOpen), c.createsMissing);
    // IsNew says that the file was missing beforehand, so it is 1 even for modes 160 and 32, whose
    // open fails here.
    EXPECT_EQ(m->IsNew, 1);
    m.reset();
    EXPECT_EQ(t.exists("SUB/NEW.TXT"), c.createsMissing);
    EXPECT_EQ(t.exists("SUB"), c.createsMissing);  // keep creates no directory either
    // The next mode must again start without the directory.
    std::filesystem::remove_all(t.host("SUB"));
  }
}

TEST_F(BFileTest, NewFileCreatesItsDirectoriesFromTheLeft) {
  auto f = open("T:\\ONE\\TWO\\SCORE.DAT", 144);
  ASSERT_TRUE(f->IsOpen);
  EXPECT_STREQ(f->Dir, "T:\\ONE\\TWO");
  EXPECT_STREQ(f->Name, "SCORE.DAT");
  EXPECT_STREQ(f->Path, "T:\\ONE\\TWO\\SCORE.DAT");
  EXPECT_TRUE(f->Write("abc", 3, 1));
  f.reset();
  EXPECT_EQ(t.read("ONE/TWO/SCORE.DAT"), "abc");
}

TEST_F(BFileTest, RefusedOpens) {
  // 3 + 200 + 1 + 56 makes 260 characters. The open must be refused before the directory part is
  // created.
  std::string longPath = "T:\\" + std::string(200, 'd') + "\\" + std::string(56, 'a');
  EXPECT_FALSE(open(longPath.c_str(), 144)->IsOpen);
  EXPECT_FALSE(t.exists(std::string(200, 'd')));
  std::filesystem::create_directories(t.host("adir"));
  EXPECT_FALSE(open("T:\\ADIR", 160)->IsOpen);  // a directory is no file
  TBFile f(new ioBFile);
  // OpenIn takes the name first and the directory second; here both are empty.
  EXPECT_FALSE(f.OpenIn("", "", 144, 64));
  EXPECT_FALSE(f.OpenIn("n", std::string(256, 'd').c_str(), 144, 64));
  EXPECT_FALSE(f.OpenIn(std::string(512, 'n').c_str(), "T:", 144, 64));
  // Directory and name that fit their fields but not the path together.
  EXPECT_FALSE(f.OpenIn(std::string(200, 'n').c_str(), ("T:\\" + std::string(100, 'd')).c_str(),
                        144, 64));
  ioBFile s;
  // Stream flags are not TBFile modes: 8 and 16 open a file when given to TBFile, but the same
  // values are refused here.
  for (int flags : {0x10, 0x08, 0x11}) EXPECT_FALSE(s.Open("T:\\X", flags, 64)) << flags;
}

TEST_F(BFileTest, LineReadsWithTheTerminator) {
  struct Case {
    std::string bytes;
    int mode;
    std::vector<std::pair<int, std::string>> reads;
  } cases[] = {
      {"ab\ncd", 160, {{3, "ab"}, {2, "cd"}, {0, ""}}},
      {"ab\n", 160, {{3, "ab"}, {0, ""}}},
      {"a\xff" "b\n", 160, {{4, "a\xff" "b"}, {0, ""}}},
      {"ab\r\ncd\r\n", 32, {{3, "ab"}, {3, "cd"}, {0, ""}}},       // text: CR dropped
      {"ab\r\ncd", 160, {{4, "ab\r"}, {2, "cd"}, {0, ""}}},       // binary: kept
      {"abcdefgh\n", 32, {{5, "abcde"}, {4, "fgh"}, {0, ""}}},     // pieces of size - 1
  };
  // A count includes the terminator although the text leaves it out: "ab\n" gives 3 with "ab" in
  // the buffer, while an unterminated "cd" gives 2. Zero means that nothing is left. The 0xFF case
  // makes sure that this byte is not taken for the end of the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    t.write("l.txt", c.bytes);
    auto f = open("T:\\L.TXT", c.mode);
    ASSERT_TRUE(f->IsOpen);
    for (const auto& [count, text] : c.reads) {
      // Six bytes hold five characters and the closing zero, so the nine bytes of "abcdefgh\n"
      // arrive as 5 and then 4.
      char buf[6];
      EXPECT_EQ(f->ReadLine(buf, sizeof buf, '\n'), count);
      if (count) {
        EXPECT_EQ(std::string(buf), text);
      }
    }
  }
}

TEST_F(BFileTest, ReadWriteSeekSizeWithoutExplicitTurns) {
  t.write("s.dat", "0123456789");
  auto f = open("T:\\S.DAT", 160);
  ASSERT_TRUE(f->IsOpen);
  EXPECT_EQ(f->Size(), 10);
  char buf[8] = {};
  // The result counts bytes, not items: two items of two bytes give 4. Reading from offset 0 also
  // shows that Size() left the position alone.
  EXPECT_EQ(f->Read(buf, 2, 2), 4);
  EXPECT_EQ(std::string(buf), "0123");
  // Standard C wants a positioning call between reading and writing on one stream, and the test
  // makes none. The write covers offsets 4 and 5, so the next read starts at 6 and finds "67".
  EXPECT_TRUE(f->Write("ab", 2, 1));  // write after read
  EXPECT_EQ(f->Read(buf, 1, 2), 2);   // read after write
  EXPECT_EQ(std::string(buf, 2), "67");
  EXPECT_EQ(f->Size(), 10);
  EXPECT_EQ(f->ReadAt(buf, 3, 1, -3, SEEK_END), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  // A seek to before the start fails, and the read with it.
  EXPECT_EQ(f->ReadAt(buf, 3, 1, -30, SEEK_SET), 0);
  EXPECT_EQ(f->Read(buf, 3, 4), 0);  // no whole item left
  EXPECT_TRUE(f->Close());
  EXPECT_FALSE(f->IsOpen);
  EXPECT_FALSE(f->Close());
  EXPECT_EQ(t.read("s.dat"), "0123ab6789");
  // After the close, calls answer 0 or false, yet the object still knows enough to reopen without
  // being given a path.
  EXPECT_EQ(f->Size(), 0);
  EXPECT_FALSE(f->Seek(0, SEEK_SET));
  EXPECT_FALSE(f->Write("x", 1, 1));
  EXPECT_TRUE(f->Reopen());
}

TEST_F(BFileTest, PrintfWritesAllOfItsOutput) {
  auto f = open("T:\\P.TXT", 16);
  // The first call produces 3 + 5000 + 1 characters, which must arrive uncut.
  std::string big(5000, 'z');
  EXPECT_TRUE(f->Printf("%d-%s|", 42, big.c_str()));
  // Writing no characters still counts as success.
  EXPECT_TRUE(f->Printf("%s", ""));
  f.reset();
  EXPECT_EQ(t.read("P.TXT"), "42-" + big + "|");
  TBFile closed(new ioBFile);
  EXPECT_FALSE(closed.Printf("x"));
}

TEST_F(BFileTest, ErrorTexts) {
  TBFile closed(new ioBFile);
  // A stale errno must not show through: the closed object reports EBADF and records it in the
  // stream's ErrNo.
  errno = ENOENT;
  EXPECT_EQ(std::string(closed.ErrorText("%s", "CTX.DAT")),
            std::string("CTX.DAT : ") + std::strerror(EBADF) + "\n");
  EXPECT_EQ(closed.Stream->ErrNo, EBADF);
  EXPECT_STREQ(closed.ErrorText(nullptr), std::strerror(EBADF));
  auto f = open("T:\\E.TXT", 16);
  EXPECT_STREQ(f->ErrorText(nullptr), "");
  errno = ENOSPC;
  EXPECT_EQ(std::string(f->ErrorText("n=%d", 3)), std::string("n=3 : ") + std::strerror(ENOSPC) + "\n");
  std::string longArg(3000, 'q');
  // The formatted part is cut from 3000 to 1023 characters; the separator, the system's text and
  // the newline are added after the cut.
  EXPECT_EQ(std::strlen(f->ErrorText("%s", longArg.c_str())),
            1023 + 3 + std::strlen(std::strerror(ENOSPC)) + 1);
}

TEST_F(BFileTest, ReopenOnAnotherPathAndTheAccessObserver) {
  t.write("a.txt", "A\n");
  t.write("b.txt", "B\n");
  // Static storage lets the lambda count without a capture. The explicit reset below it matters
  // when the test is repeated in one process.
  static int observed;
  observed = 0;
  auto* s = new ioBFile;
  s->OnAccess = [](int, ioBFile&) { ++observed; };
  TBFile f(s, "T:\\A.TXT", 32, 64);
  char buf[8];
  EXPECT_EQ(f.ReadLine(buf, sizeof buf, '\n'), 2);
  EXPECT_STREQ(buf, "A");
  EXPECT_TRUE(f.Open("T:\\b.txt", 32, 64));
  EXPECT_EQ(f.ReadLine(buf, sizeof buf, '\n'), 2);
  EXPECT_STREQ(buf, "B");
  EXPECT_GT(observed, 0);

  // A refused open on an open object leaves it closed, not on the old file.
  std::filesystem::create_directories(t.host("adir"));
  const std::string longPath = "T:\\" + std::string(300, 'x');
  struct Refused {
    const char* what;
    std::function<bool()> open;
  } refused[] = {
      {"a directory", [&] { return f.Open("T:\\ADIR", 32, 64); }},
      {"a path too long", [&] { return f.Open(longPath.c_str(), 32, 64); }},
      {"a directory too long", [&] { return f.OpenIn("N", std::string(256, 'd').c_str(), 32, 64); }},
      {"an empty name", [&] { return f.OpenIn("", "", 32, 64); }},
  };
  for (const Refused& r : refused) {
    // Opening A.TXT again gives each refusal an open file to lose.
    ASSERT_TRUE(f.Open("T:\\A.TXT", 32, 64)) << r.what;
    EXPECT_FALSE(r.open()) << r.what;
    EXPECT_FALSE(f.IsOpen) << r.what;
    EXPECT_EQ(f.ReadLine(buf, sizeof buf, '\n'), 0) << r.what;
  }
}

TEST_F(BFileTest, SetAttributesKeepsContentAndPosition) {
  t.write("k.txt", "keep me");
  auto f = open("T:\\K.TXT", 144);  // truncating open
  ASSERT_TRUE(f->Write("new", 3, 1));
  // Reopening in the truncating mode would lose "new", and a position back at 0 would overwrite
  // it; the final "newer" rules out both.
  EXPECT_TRUE(f->SetAttributes(plat::FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(f->IsOpen);
  EXPECT_TRUE(f->Write("er", 2, 1));
  f.reset();
  EXPECT_EQ(t.read("k.txt"), "newer");
}

TEST_F(BFileTest, AppendAndDeleteFlagsOfTheStream) {
  t.write("a.log", "old\n");
  {
    ioBFile s;
    ASSERT_TRUE(s.Open("T:\\A.LOG", 0x0B, 64));  // read, write, append
    // The text goes straight to the FILE, and the block ends the stream's life before the host
    // side looks at the file.
    std::fputs("new\n", s.fp);
  }
  EXPECT_EQ(t.read("a.log"), "old\nnew\n");
  {
    ioBFile s;
    ASSERT_TRUE(s.Open("T:\\a.log", 0x1B, 64));  // append with truncate deletes first
    std::fputs("only\n", s.fp);
  }
  EXPECT_EQ(t.read("a.log"), "only\n");
  {
    ioBFile s;
    ASSERT_TRUE(s.Open("T:\\NEW.LOG", 0x03, 64));  // read and write create an empty file
  }
  EXPECT_TRUE(t.exists("NEW.LOG"));
  {
    ioBFile s;
    ASSERT_TRUE(s.Open("T:\\A.LOG", 0x23 | kOpenAtEnd, 64));
    // Offset 5 is the length of "only\n", which the append with truncate left in the file.
    EXPECT_EQ(std::ftell(s.fp), 5);
  }
}

}  // namespace
