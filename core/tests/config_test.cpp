/*
 * Checks the option store on its own and then the loading of the program's option file into the
 * global AppConfig. Parse matches one line against the key table and stores what follows the "=",
 * Set stores a formatted text, and Get reads by key index. The loading tests first set the program
 * path, from which the option file's name is derived, and record message boxes instead of showing
 * them.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dospath.h"
#include "platform/msgbox.h"
#include "platform/testing/tempdrive.h"
#include "platform/winerror.h"

namespace {

TEST(Config, StartsWithSixteenEmptyValues) {
  Config c;
  EXPECT_EQ(c.Values->Count, 16u);
  for (int i = 0; i < 16; ++i) EXPECT_STREQ(c.Get(i), "") << i;
  // An index past the last key yields an empty text, not null.
  EXPECT_STREQ(c.Get(16), "");
}

TEST(Config, ParseMatchesTheFirstKeyInAnyCase) {
  struct Case {
    const char* line;
    bool matched;
    int index;
    const char* value;
  } cases[] = {
      {"Language=fr", true, 0, "fr"},
      {"LANGUAGE=de", true, 0, "de"},
      {"language=", true, 0, ""},
      {"Flag=", true, 12, ""},
      {"Flag=-D -x 5", true, 12, "-D -x 5"},
      {"Directory=SUB\\ ", true, 10, "SUB\\ "},  // trailing blank kept
      {"iPsErV=127.0.0.1", true, 7, "127.0.0.1"},
      {"Random=1-3;4-6", true, 15, "1-3;4-6"},
      {"Start=2#x=y", true, 5, "2#x=y"},
      {" Language=fr", false, 0, nullptr},       // something before the key
      {"[Settings]", false, 0, nullptr},
      {"Language fr", false, 0, nullptr},        // no "="
      {"Lang=fr", false, 0, nullptr},
      {"", false, 0, nullptr},
      {"; Unit=bar", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    Config cfg;
    EXPECT_EQ(cfg.Parse(c.line), c.matched) << c.line;
    if (c.matched) {
      EXPECT_STREQ(cfg.Get(c.index), c.value) << c.line;
    }
    // The other keys must stay empty, which also proves that a line sets no more than one value.
    for (int i = 0; i < 16; ++i) {
      if (!c.matched || i != c.index) {
        EXPECT_STREQ(cfg.Get(i), "") << c.line << " key " << i;
      }
    }
  }
}

TEST(Config, SetStoresFormattedTextsBounded) {
  Config c;
  const char* before = c.Get(0);
  // The percent signs arrive as an argument, not as the format, so they are stored as they stand.
  EXPECT_TRUE(c.Set(0, "%s", "f%sr%n"));
  EXPECT_STREQ(c.Get(0), "f%sr%n");
  EXPECT_STREQ(before, "");  // the old text stays valid
  EXPECT_TRUE(c.Set(14, "%dx%d", 800, 600));
  EXPECT_STREQ(c.Get(14), "800x600");
  std::string word(500, 'w');
  EXPECT_TRUE(c.Set(0, "%s", word.c_str()));
  // A value is cut to 127 characters, here from 500.
  EXPECT_EQ(std::string(c.Get(0)), std::string(127, 'w'));
  EXPECT_FALSE(c.Set(16, "%s", "x"));
  EXPECT_FALSE(c.Set(-1, "%s", "x"));
  // The refused indexes 16 and -1 leave kBadIndex in the value array, where the code stays until
  // something resets it.
  EXPECT_EQ(c.Values->Error, 1);
}

TEST(NameTable, SharedHeaderCopiesTheStepPattern) {
  EXPECT_STREQ(NameTable[0], "Language=");
  EXPECT_STREQ(NameTable[15], "Random=");
  EXPECT_STREQ(NameTable[16], "PRODUCT.DAT");
  EXPECT_STREQ(NameTable[25], "%s.INI");
  EXPECT_STREQ(NameTable[31], "%s\\CTX\\%sS%02dQ%02dN%d.CTX");
  // Slot 46 is checked only after this call, which has to fill it.
  InitSharedHeader();
  EXPECT_STREQ(NameTable[46], "MSG\\%s\\%sSTEP%02dN%d.MSG");
}

class LoadConfigTest : public testing::Test {
 protected:
  plat_test::TempDrive t;
  void SetUp() override {
    // AppConfig is global and outlives a test, so it is emptied before and after each one.
    for (int i = 0; i < 16; ++i) AppConfig.Set(i, "%s", "");
  }
  void TearDown() override {
    plat::SetProgramPath("");
    for (int i = 0; i < 16; ++i) AppConfig.Set(i, "%s", "");
  }
};

TEST_F(LoadConfigTest, ReadsTheProgramsOptionFileLaterLinesWin) {
  // The only dot is in the directory's name. Cutting there would give T:\APP.INI instead of the
  // file written below.
  plat::SetProgramPath("T:\\APP.D\\TOLMIX");
  t.write("APP.D/TOLMIX.INI",
          "[Section]\r\n"
          "language=fr\r\n"
          "\r\n"
          " Unit=bar\r\n"
          "Flag=\r\n"
          "RootDir=?:\\COURSE\r\n"
          "LANGUAGE=de\r\n");
  plat::MessageBoxRecorder boxes;
  EXPECT_EQ(LoadConfig(), 0);
  EXPECT_TRUE(boxes.boxes().empty());
  // The file sets the language twice, first to fr and then to de, and the later line wins. The
  // blank before Unit keeps that line from matching, so its value stays empty.
  EXPECT_STREQ(AppConfig.Get(kCfgLanguage), "de");
  EXPECT_STREQ(AppConfig.Get(kCfgUnit), "");
  EXPECT_STREQ(AppConfig.Get(kCfgFlag), "");
  EXPECT_STREQ(AppConfig.Get(kCfgRootDir), "?:\\COURSE");
}

TEST_F(LoadConfigTest, ProgramPathCutAtTheLastDotOfItsName) {
  struct Case {
    const char* program;
    const char* base;
  } cases[] = {
      {"T:\\A.B\\TOLMIX", "T:\\A.B\\TOLMIX"},
      {"T:\\DIR\\KEL.EXE", "T:\\DIR\\KEL"},
      {"T:\\DIR\\KEL.V2.EXE", "T:\\DIR\\KEL.V2"},
  };
  // The cut takes off the last extension alone, so KEL.V2.EXE becomes KEL.V2, and a dot in a
  // directory name does not count.
  for (const Case& c : cases) {
    plat::SetProgramPath(c.program);
    EXPECT_EQ(ProgramBasePath(), c.base) << c.program;
  }
}

TEST_F(LoadConfigTest, MissingFileShowsTheErrorBox) {
  plat::SetProgramPath("T:\\NOWHERE\\TOLMIX");
  plat::MessageBoxRecorder boxes;
  EXPECT_EQ(LoadConfig(), -1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "T:\\NOWHERE\\TOLMIX.INI");
  EXPECT_EQ(boxes.boxes()[0].caption, plat::SystemMessageText(2));
  // A failed load must not create the directory it looked in.
  EXPECT_FALSE(t.exists("NOWHERE"));

  std::string longDir = "T:\\" + std::string(300, 'p') + "\\TOLMIX";
  plat::SetProgramPath(longDir);
  EXPECT_EQ(LoadConfig(), -1);  // too long to open, never overruns
  // The recorder keeps the first box, so a second failure makes two.
  EXPECT_EQ(boxes.boxes().size(), 2u);
}

}  // namespace
