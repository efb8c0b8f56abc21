/*
 * Checks the registry lookups against the built-in table and against tables loaded from text
 * files. The table is state shared by the whole process: ResetRegistry brings the built-in one
 * back, a successful LoadRegistryFile replaces it, and the queries read whichever is current. The
 * fixture writes the input files into a scratch directory and resets the table after each test.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"

using plat::RegRoot;

namespace {

// An empty name asks for the key's default value, which a file writes as "@". The marker stands
// for a missing key as well as a missing value; RegKeyExists tells them apart.
std::string Query(RegRoot root, const std::string& key, const std::string& name = "") {
  std::string v;
  return plat::RegQueryString(root, key, name, &v) ? v : "<none>";
}

class RegistryTest : public ::testing::Test {
 protected:
  // Without the reset, a table loaded by one test would still answer the queries of the next.
  void TearDown() override { plat::ResetRegistry(); }
  std::string Write(const std::string& text) {
    const std::string path = dir_.path + "/reg.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned. A second call overwrites the first file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  plat_test::ScratchDir dir_;
};

}  // namespace

TEST_F(RegistryTest, BuiltInTableNamesTheDesktopProgramsAndNoInfoTool) {
  plat::ResetRegistry();
  EXPECT_EQ(Query(RegRoot::ClassesRoot, "\\mailto\\shell\\open\\command"), "\"xdg-email\" %1");
  EXPECT_EQ(Query(RegRoot::ClassesRoot, "\\.htm"), "htmlfile");
  EXPECT_EQ(Query(RegRoot::ClassesRoot, "\\HTMLFILE\\Shell\\Open\\Command"), "\"xdg-open\" %1");
  EXPECT_EQ(Query(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo", "Path"), "<none>");
  EXPECT_EQ(Query(RegRoot::CurrentUser, "Software\\Microsoft\\MSInfo", "Path"), "<none>");
  EXPECT_FALSE(plat::RegKeyExists(RegRoot::CurrentUser, "Software\\Microsoft\\MSInfo"));
  // The same key under another root is another key.
  EXPECT_EQ(Query(RegRoot::CurrentUser, "\\.htm"), "<none>");
}

TEST_F(RegistryTest, AFileReplacesTheWholeTable) {
  std::string error;
  // The text mixes CR LF and LF line ends and writes one root in small letters. Blanks and quotes
  // in a value must come through as they stand.
  ASSERT_TRUE(plat::LoadRegistryFile(Write("; test table\r\n"
                                           "\r\n"
                                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSInfo]\r\n"
                                           "Path=/opt/info tool\r\n"
                                           "[hkey_classes_root\\mailto\\shell\\open\\command]\n"
                                           "@=\"/x/mail prog\" -compose %1\n"
                                           "[HKEY_CLASSES_ROOT\\empty]\n"),
                                     &error))
      << error;
  EXPECT_EQ(Query(RegRoot::LocalMachine, "software\\microsoft\\shared tools\\msinfo", "PATH"),
            "/opt/info tool");
  EXPECT_EQ(Query(RegRoot::ClassesRoot, "\\mailto\\shell\\open\\command"), "\"/x/mail prog\" -compose %1");
  // The built-in .htm entry is gone because a file is not merged with the previous table.
  EXPECT_EQ(Query(RegRoot::ClassesRoot, "\\.htm"), "<none>");
  // A key line with no values below it still creates the key.
  EXPECT_TRUE(plat::RegKeyExists(RegRoot::ClassesRoot, "empty"));
  EXPECT_EQ(Query(RegRoot::ClassesRoot, "empty"), "<none>");
}

TEST_F(RegistryTest, AMalformedFileIsRefusedWithItsLineAndTheTableStays) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"Path=x\n", ":1: error: a value before the first key"},
      {"; c\n[HKEY_NOWHERE\\a]\n", ":2: error: unknown root"},
      {"[HKEY_CLASSES_ROOT\\a\n", ":1: error: a key line must end"},
      {"[HKEY_CLASSES_ROOT\\a]\nno equals sign\n", ":2: error: a value line needs"},
      {"[HKEY_CLASSES_ROOT\\a]\n=x\n", ":2: error: an empty value name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    plat::ResetRegistry();
    std::string error;
    const std::string path = Write(c.text);
    EXPECT_FALSE(plat::LoadRegistryFile(path, &error));
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_EQ(Query(RegRoot::ClassesRoot, "\\.htm"), "htmlfile");
  }
  std::string error;
  EXPECT_FALSE(plat::LoadRegistryFile(dir_.path + "/missing", &error));
  EXPECT_NE(error.find(":0: error: cannot be opened"), std::string::npos);
}
