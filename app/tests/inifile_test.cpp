// Rewriting one value of the option file.
#include "app/inifile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"
#include "platform/winerror.h"

namespace {

TEST(IniFileTest, OnlyTheKeysLinesChange) {
  plat_test::TempDrive drive;
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"Language=EN\n", "Language=FR\n"},
      {"; c\r\nlanguage=EN\r\nLevel=2\r\n", "; c\r\nlanguage=FR\r\nLevel=2\r\n"},   // key spelling kept
      {"Level=2\r\nUnit=SI", "Level=2\r\nUnit=SI\r\nLanguage=FR\r\n"},            // added with the file's line end
      {"", "Language=FR\n"},
      {"Language=EN\nLanguage=DE\n", "Language=FR\nLanguage=FR\n"},              // every line read as the key
      {"Languages=EN\n", "Languages=EN\nLanguage=FR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    drive.write("A.INI", c.before);
    unsigned error = 99;
    ASSERT_TRUE(RewriteOptionValue("T:\\A.INI", "Language=", "FR", &error));
    EXPECT_EQ(drive.read("A.INI"), c.after);
  }
  const auto entries = std::distance(std::filesystem::directory_iterator(drive.host("")),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1);   // no temporary file left
}

TEST(IniFileTest, AFailureLeavesTheFileAsItWas) {
  plat_test::TempDrive drive;
  unsigned error = 0;
  EXPECT_FALSE(RewriteOptionValue("T:\\MISSING.INI", "Language=", "FR", &error));
  EXPECT_EQ(error, plat::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(drive.exists("MISSING.INI"));
  std::filesystem::create_directories(drive.host("DIR.INI"));
  EXPECT_FALSE(RewriteOptionValue("T:\\DIR.INI", "Language=", "FR", &error));
  // A folder the new file cannot be written to (as root the mode bits do
  // not stop the write, so a file in place of the folder does).
  drive.write("RO", "x");
  EXPECT_FALSE(RewriteOptionValue("T:\\RO\\A.INI", "Language=", "FR", &error));
  EXPECT_EQ(drive.read("RO"), "x");
}

}  // namespace
