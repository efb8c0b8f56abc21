#include "platform/dospath.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/testing/tempdrive.h"

namespace fs = std::filesystem;

TEST(NormalizeDos, FoldsDotsAndSeparators) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"MSG\\FR\\COMMON.MSG\\..\\..\\EN\\COMMON.MSG", "MSG\\EN\\COMMON.MSG"},
      {"MSG\\FR\\COMMON.MSG\\..\\EN\\X.MSG", "MSG\\FR\\EN\\X.MSG"},
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"a/b\\c", "a\\b\\c"},
      {"\\..\\x", "\\x"},
      {"..\\x", "..\\x"},
      {"a\\..\\..\\x", "..\\x"},
      {"C:\\", "C:\\"},
      {"dir\\", "dir\\"},
      {".", "."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::NormalizeDos(c.in), c.out) << c.in;
}

class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetDrives();
    drive = std::make_unique<plat_test::TempDrive>('D');
    root = drive->root();
    drive->write("Msg/fr/Common.msg", "x");
  }
  void TearDown() override {
    drive.reset();
    plat::ResetDrives();
  }
  std::unique_ptr<plat_test::TempDrive> drive;
  fs::path root;
};

TEST_F(HostPathTest, MatchesExistingComponentsWithoutCase) {
  EXPECT_EQ(plat::HostPath("d:\\MSG\\FR\\COMMON.MSG"), (root / "Msg/fr/Common.msg").string());
  EXPECT_EQ(plat::HostPath("D:\\msg\\FR\\EN\\..\\common.MSG"), (root / "Msg/fr/Common.msg").string());
}

TEST_F(HostPathTest, NewComponentsKeepTheirCase) {
  EXPECT_EQ(plat::HostPath("D:\\MSG\\NewDir\\File.TXT"), (root / "Msg/NewDir/File.TXT").string());
}

// OpenHost opens what open(HostPath(...)) opens, or fails as it fails,
// and makes a new file only under the mapped name.
TEST_F(HostPathTest, OpenHostOpensTheMappedFile) {
  drive->write("Msg/fr/Other.msg", "y");
  struct Case {
    const char* dos;
    int flags;
    const char* content;   // what the opened file holds; null: the open fails
    int error;
  } cases[] = {
      {"D:\\Msg\\fr\\Common.msg", O_RDONLY, "x", 0},         // as it stands
      {"D:\\MSG\\FR\\COMMON.MSG", O_RDONLY, "x", 0},         // every component by case
      {"D:\\Msg\\fr\\OTHER.MSG", O_RDONLY, "y", 0},          // the last one only
      {"D:\\Msg\\fr\\Missing.msg", O_RDONLY, nullptr, ENOENT},
      {"D:\\MSG\\NONE\\X.MSG", O_RDONLY, nullptr, ENOENT},
      {"D:\\msg\\FR\\common.MSG", O_RDWR | O_CREAT, "x", 0},  // found, not made anew
      {"D:\\msg\\FR\\COMMON.MSG", O_RDWR | O_CREAT | O_EXCL, nullptr, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    errno = 0;
    const int fd = plat::OpenHost(c.dos, c.flags);
    if (!c.content) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
      continue;
    }
    ASSERT_GE(fd, 0);
    char b[8] = {};
    EXPECT_EQ(::read(fd, b, sizeof b - 1), 1);
    EXPECT_STREQ(b, c.content);
    ::close(fd);
  }
  // A file made under a name that is new keeps the case it was given.
  const int fd = plat::OpenHost("D:\\MSG\\FR\\New.Msg", O_RDWR | O_CREAT);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(fs::exists(root / "Msg/fr/New.Msg"));
}

// Inside a scope the same names map as outside one, a listing once read
// serving every name of its directory.
TEST_F(HostPathTest, AScopeMapsAsWithoutOne) {
  drive->write("Msg/fr/T.idx", "i");
  drive->write("Msg/fr/t.DAT", "d");
  const char* names[] = {"D:\\MSG\\FR\\T.IDX", "D:\\MSG\\FR\\T.DAT", "D:\\MSG\\FR\\T.LNK",
                         "D:\\Msg\\fr\\T.lnk", "D:\\Msg\\fr\\common.msg", "D:\\MSG\\FR\\",
                         "D:\\NEW\\T.IDX", "D:\\"};
  std::vector<std::string> outside;
  for (const char* n : names) outside.push_back(plat::HostPath(n));
  EXPECT_EQ(outside[1], (root / "Msg/fr/t.DAT").string());
  {
    plat::HostPathScope scope;
    plat::HostPathScope nested;
    for (size_t i = 0; i < outside.size(); ++i) EXPECT_EQ(plat::HostPath(names[i]), outside[i]) << names[i];
    for (size_t i = 0; i < outside.size(); ++i) EXPECT_EQ(plat::HostPath(names[i]), outside[i]) << names[i];
    // A name looked for in vain stays missing, until the scope's own open
    // makes it.
    for (int i = 0; i < 2; ++i) {
      errno = 0;
      EXPECT_EQ(plat::OpenHost(names[2], O_RDONLY), -1);
      EXPECT_EQ(errno, ENOENT);
    }
    const int made = plat::OpenHost(names[2], O_RDWR | O_CREAT);
    ASSERT_GE(made, 0);
    ::close(made);
    const int again = plat::OpenHost(names[2], O_RDONLY);
    EXPECT_GE(again, 0);
    if (again >= 0) ::close(again);
    ::unlink((root / "Msg/fr/T.LNK").c_str());
  }
  // Once the scope is over, a change of the directory is seen.
  drive->write("Msg/fr/t.lnk", "l");
  EXPECT_EQ(plat::HostPath(names[2]), (root / "Msg/fr/t.lnk").string());
}

TEST_F(HostPathTest, ProgramPathIsShownOnADrive) {
  plat::SetProgramPath("");
  std::string p = plat::ProgramPath();
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[1], ':');
  EXPECT_EQ(p[2], '\\');
  EXPECT_TRUE(fs::exists(plat::HostPath(p)));
  EXPECT_EQ(plat::DosPath(root.string() + "/Msg"), "D:\\Msg");
}
