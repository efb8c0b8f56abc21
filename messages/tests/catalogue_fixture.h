// Catalogues for tests, written with the catalogue builder's writer on a
// scratch drive T:, with the program living in T:\PROG.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/catalogue_writer.h"
#include "platform/dospath.h"
#include "platform/testing/tempdrive.h"

namespace msg_test {

constexpr uint32_t kKey = 7193;

inline CatalogueImage Image(std::vector<std::string> texts, uint32_t key = kKey, uint32_t modulus = kKey) {
  CatalogueImage im;
  im.Major = 2;
  im.Minor = 5;
  im.Key = key;
  im.Date = 1766059200;
  im.Modulus = modulus;
  im.Texts = std::move(texts);
  return im;
}

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive.write("PROG/.keep", "");
    plat::SetProgramPath("T:\\PROG\\TOLMIX");
  }
  void TearDown() override { plat::SetProgramPath(""); }

  // Writes the catalogue at a path relative to the drive ("PROG/A.MSG");
  // returns its DOS path.
  std::string Make(const std::string& rel, const CatalogueImage& image) {
    std::string bytes, error;
    EXPECT_TRUE(BuildCatalogue(image, &bytes, &error)) << error;
    drive.write(rel, bytes);
    return Dos(rel);
  }
  std::string Dos(const std::string& rel) {
    std::string d = "T:\\" + rel;
    for (char& c : d)
      if (c == '/') c = '\\';
    return d;
  }

  plat_test::TempDrive drive;
};

}  // namespace msg_test
