#include "platform/dospath.h"

#include <gtest/gtest.h>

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

TEST_F(HostPathTest, ProgramPathIsShownOnADrive) {
  plat::SetProgramPath("");
  std::string p = plat::ProgramPath();
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[1], ':');
  EXPECT_EQ(p[2], '\\');
  EXPECT_TRUE(fs::exists(plat::HostPath(p)));
  EXPECT_EQ(plat::DosPath(root.string() + "/Msg"), "D:\\Msg");
}
