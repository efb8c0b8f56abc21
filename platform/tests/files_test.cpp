#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/dospath.h"
#include "platform/testing/tempdrive.h"
#include "platform/winerror.h"

namespace {

std::string readAll(const char* path, const char* mode) {
  FILE* fp = plat::OpenStream(path, mode);
  // The marker keeps a failed open apart from an empty file, which gives an empty string.
  if (!fp) return "<none>";
  std::string out;
  // c is an int so that the byte 0xFF is not taken for EOF.
  for (int c; (c = plat::ReadByte(fp, plat::IsTextMode(mode))) != EOF;) out += static_cast<char>(c);
  std::fclose(fp);
  return out;
}

TEST(TextMode, DropsTheCrOfEachCrLfPairOnlyInTextMode) {
  plat_test::TempDrive t;
  struct Case {
    std::string bytes, text, binary;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n"},
      {"a\rb", "a\rb", "a\rb"},          // a lone CR stays
      {"a\r\r\n", "a\r\n", "a\r\r\n"},   // only the CR next to the LF goes
      {"end\r", "end\r", "end\r"},       // CR at the end of the file stays
      {"\n\r\n", "\n\n", "\n\r\n"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    t.write("f.txt", c.bytes);
    EXPECT_EQ(readAll("T:\\F.TXT", "rt"), c.text) << c.bytes;
    EXPECT_EQ(readAll("T:\\F.TXT", "r"), c.text) << "no letter means text";
    EXPECT_EQ(readAll("T:\\F.TXT", "rb"), c.binary);
  }
}

TEST(TextMode, ItemReadsDropCrAndPositionsStayRaw) {
  plat_test::TempDrive t;
  t.write("f.txt", "ab\r\ncd\r\n");
  FILE* fp = plat::OpenStream("T:\\f.txt", "r+t");
  ASSERT_NE(fp, nullptr);
  char buf[16] = {};
  // Four items of one byte come from five raw bytes: a, b, CR, LF, c. The CR is consumed but not
  // counted, hence position 5 below.
  EXPECT_EQ(plat::ReadItems(buf, 1, 4, fp, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "ab\nc");
  EXPECT_EQ(std::ftell(fp), 5);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(plat::ReadItems(buf, 2, 4, fp, true), 1u);  // "d\n" is one whole item
  std::fclose(fp);
}

TEST(Attributes, ReadOnlyComesFromTheModeBits) {
  plat_test::TempDrive t;
  t.write("ro.txt", "x");
  EXPECT_EQ(plat::GetFileAttributesA("T:\\RO.TXT"), plat::FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(plat::SetFileAttributesA("T:\\RO.TXT", plat::FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(plat::GetFileAttributesA("T:\\RO.TXT"), plat::FILE_ATTRIBUTE_READONLY);
  struct stat st;
  ASSERT_EQ(::stat(t.host("ro.txt").c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others, so none of them may be left.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_TRUE(plat::SetFileAttributesA("T:\\RO.TXT", plat::FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(plat::GetFileAttributesA("T:\\RO.TXT"), plat::FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(plat::GetFileAttributesA("T:\\"), plat::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(plat::GetFileAttributesA("T:\\NONE"), plat::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(plat::SetFileAttributesA("T:\\NONE", plat::FILE_ATTRIBUTE_READONLY));
}

TEST(ShortPath, ExistingPathsOnly) {
  plat_test::TempDrive t;
  t.write("dir/file.txt", "x");
  char buf[260];
  // X does not exist, so the .. must be resolved on the path text; the host itself would fail on
  // X/.. here.
  uint32_t n = plat::GetShortPathNameA("T:\\DIR\\.\\X\\..\\FILE.TXT", buf, sizeof buf);
  EXPECT_EQ(std::string(buf), "T:\\DIR\\FILE.TXT");
  EXPECT_EQ(n, std::strlen(buf));

  char small[4];
  // A short buffer yields the size needed with the terminator, 15 + 1, whereas success yields the
  // length without it.
  EXPECT_EQ(plat::GetShortPathNameA("T:\\DIR\\FILE.TXT", small, sizeof small), 16u);

  EXPECT_EQ(plat::GetShortPathNameA("T:\\DIR\\NONE.TXT", buf, sizeof buf), 0u);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(plat::GetShortPathNameA("T:\\NODIR\\NONE.TXT", buf, sizeof buf), 0u);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_PATH_NOT_FOUND);
}

TEST(Files, MakeRemoveAndStatSetTheLastError) {
  plat_test::TempDrive t;
  struct stat st;
  EXPECT_EQ(plat::MakeDir("T:\\NEW"), 0);
  EXPECT_EQ(plat::StatPath("T:\\new", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(plat::MakeDir("T:\\NEW"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_EXISTS);
  EXPECT_EQ(plat::RemovePath("T:\\NEW"), 0);
  EXPECT_EQ(plat::StatPath("T:\\NEW", &st), -1);
  EXPECT_EQ(errno, ENOENT);
  // The parent directory is gone as well, yet a failed open reports the file code;
  // GetShortPathNameA above tells the two apart.
  EXPECT_EQ(plat::OpenStream("T:\\NEW\\X", "r"), nullptr);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
}

TEST(SplitDos, GivesDriveDirNameAndExtension) {
  struct Case {
    const char *in, *drive, *dir, *name, *ext;
  } cases[] = {
      {"C:\\A\\B\\FILE.TXT", "C:", "\\A\\B\\", "FILE", ".TXT"},
      {"FILE", "", "", "FILE", ""},
      {"A.B\\PROG", "", "A.B\\", "PROG", ""},
      {"x/y.tar.gz", "", "x/", "y.tar", ".gz"},
      {"D:NAME.", "D:", "", "NAME", "."},
      {"\\", "", "\\", "", ""},
  };
  // The extension starts at the last dot after the last separator, so y.tar.gz gives .gz and the
  // dot in A.B\PROG stays with the directory. The four parts joined give the input back.
  for (const Case& c : cases) {
    plat::DosParts p = plat::SplitDos(c.in);
    EXPECT_EQ(p.drive, c.drive) << c.in;
    EXPECT_EQ(p.dir, c.dir) << c.in;
    EXPECT_EQ(p.name, c.name) << c.in;
    EXPECT_EQ(p.ext, c.ext) << c.in;
  }
}

}  // namespace
