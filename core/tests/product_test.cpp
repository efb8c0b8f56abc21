/*
 * Runs LoadProduct on catalogue texts written to a temporary drive and checks which line it takes,
 * how the fields land in the product's columns and what it shows on failure. The fixture points
 * the global configuration and program path at that drive before a test and blanks them
 * afterwards, while a recorder keeps the message boxes for inspection. A result of 1 means a line
 * was taken, 0 that none matched, and -1 that an error was shown in a box.
 */
#include "core/product.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "platform/dospath.h"
#include "platform/msgbox.h"
#include "platform/testing/tempdrive.h"
#include "platform/winerror.h"

namespace {

class ProductTest : public testing::Test {
 protected:
  plat_test::TempDrive t;
  plat::MessageBoxRecorder boxes;
  Product product;
  void SetUp() override {
    plat::SetProgramPath("T:\\BIN\\TOLMIX");
    AppConfig.Set(kCfgRootDir, "%s", "T:\\COURSE");
    AppConfig.Set(kCfgLanguage, "%s", "fr");
  }
  void TearDown() override {
    plat::SetProgramPath("");
    AppConfig.Set(kCfgRootDir, "%s", "");
    AppConfig.Set(kCfgLanguage, "%s", "");
  }
  // The path has to agree with the kCfgRootDir value from SetUp, or LoadProduct would not find the
  // text.
  int load(const std::string& catalogue) {
    t.write("COURSE/PRODUCT.DAT", catalogue);
    return LoadProduct(&product);
  }
};

// Builds a line of eight bracketed fields: the version is the fifth and the language the eighth,
// and the fixed texts between them let the column test tell the fields apart.
std::string line(const char* name, const char* version, const char* lang,
                 const char* dataDir = "?:\\DATA") {
  return std::string("[") + name + "][f2][" + dataDir + "][KEL.ICO.X][" + version + "][f6][f7][" +
         lang + "]\n";
}

TEST_F(ProductTest, TakesTheFirstLineForLanguageAndVersion) {
  struct Case {
    std::string catalogue;
    int result;
    const char* name;  // of the line taken
  } cases[] = {
      {line("A", "1100:0100", "FR") + line("B", "1100:0100", "fr"), 1, "A"},
      {line("A", "1100:0100", "de") + line("B", "1100:0100", "fr"), 1, "B"},
      {line("A", "1100:0101", "fr"), 1, "A"},           // low bytes ignored
      {line("A", "0x11FF:0X01AB", "fr"), 1, "A"},
      {line("A", "1101:0100", "fr"), 1, "A"},
      {line("A", "1200:0100", "fr"), 0, nullptr},
      {"#" + line("A", "1100:0100", "fr") + line("B", "1100:0100", "fr"), 1, "B"},
      {"\n\r\n" + line("A", "1100:0100", "fr"), 1, "A"},
      {"[A][f2][D][F][1100:0100][f6][f7][fr][extra]\r\n", 1, "A"},
      {"", 0, nullptr},
  };
  // One product serves all the cases, so a 0 that follows a 1 also proves that the old columns
  // were emptied.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalogue);
    EXPECT_EQ(load(c.catalogue), c.result);
    if (c.name) {
      ASSERT_EQ(product.Name.Count, 1u);
      EXPECT_STREQ(product.Name.Get(0), c.name);
    } else {
      EXPECT_EQ(product.Name.Count, 0u);
    }
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ProductTest, ColumnsOfTheLineTaken) {
  ASSERT_EQ(load(line("Kel", "1100:0100", "fr", "?:\\DATA?")), 1);
  EXPECT_STREQ(product.Field2.Get(0), "f2");
  EXPECT_STREQ(product.DataDir.Get(0), "T:\\DATA?");  // only the first "?" is the drive
  EXPECT_STREQ(product.FileName.Get(0), "KEL.ICO.X");
  // The base ends at the first dot: KEL.ICO.X gives KEL, not KEL.ICO.
  EXPECT_EQ(ProductBase(product.FileName.Get(0)), "KEL");
  EXPECT_STREQ(product.Version.Get(0), "1100:0100");
  EXPECT_EQ(product.List5.Get(0), 1);
  EXPECT_STREQ(product.Field7.Get(0), "f7");
  EXPECT_STREQ(product.Language.Get(0), "fr");
  EXPECT_EQ(product.List8.Get(0), 0);
  // A second load starts from empty columns.
  ASSERT_EQ(load(line("Other", "1100:0100", "fr")), 1);
  EXPECT_EQ(product.Name.Count, 1u);
  EXPECT_STREQ(product.Name.Get(0), "Other");
}

// Version and language match here, but the third field is empty, so the line is refused as a whole
// and no name is stored.
TEST_F(ProductTest, MalformedMatchingLineShowsCode19) {
  EXPECT_EQ(load("[A][B][][x][1100:0100][6][7][fr]\n"), -1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "T:\\COURSE\\PRODUCT.DAT");
  EXPECT_EQ(boxes.boxes()[0].caption, plat::SystemMessageText(19));
  EXPECT_EQ(product.Name.Count, 0u);
}

TEST_F(ProductTest, MissingCatalogueShowsItsPath) {
  AppConfig.Set(kCfgRootDir, "%s", "?:\\NONE");
  EXPECT_EQ(LoadProduct(&product), -1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "T:\\NONE\\PRODUCT.DAT");
  EXPECT_EQ(boxes.boxes()[0].caption, plat::SystemMessageText(2));
}

TEST_F(ProductTest, CataloguePath) {
  // Without a root the path is relative to the current directory; with one, the "?" takes the
  // drive of the program path, here D.
  AppConfig.Set(kCfgRootDir, "%s", "");
  EXPECT_EQ(ProductFilePath(), ".\\PRODUCT.DAT");
  AppConfig.Set(kCfgRootDir, "%s", "?:\\COURSE");
  plat::SetProgramPath("D:\\BIN\\TOLMIX");
  EXPECT_EQ(ProductFilePath(), "D:\\COURSE\\PRODUCT.DAT");
}

}  // namespace
