// Files the course tests lay on their scratch drive: a learners' database
// and a plain text catalogue, written the same way by every fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "tools/userdb/entries.h"
#include "tools/userdb/userdb.h"

// Creates the learners' database in host folder `dir` (made if missing) and
// adds the groups and learners of `bulk` (the bulk-entry text form).
// Callers wrap it in ASSERT_NO_FATAL_FAILURE.
inline void WriteUserDb(const std::string& dir, const std::string& bulk) {
  std::filesystem::create_directories(dir);
  userdb::UserDb db(dir);
  std::string error;
  ASSERT_TRUE(db.Create(&error)) << error;
  std::istringstream in(bulk);
  std::vector<userdb::Entry> entries;
  ASSERT_TRUE(userdb::ParseBulk(in, ScramblerKey(), &entries, &error)) << error;
  ASSERT_TRUE(db.Add(entries, &error)) << error;
}

// Builds into *bytes a version 1 catalogue of `texts` under the program's key.
// Callers wrap it in ASSERT_NO_FATAL_FAILURE.
inline void BuildTextCatalogue(const std::vector<std::string>& texts, std::string* bytes) {
  CatalogueImage image;
  image.Key = uint32_t(ScramblerKey());
  image.Modulus = uint32_t(ScramblerKey());
  image.Date = 1797000000;
  image.Major = 1;
  image.Texts = texts;
  std::string why;
  ASSERT_TRUE(BuildCatalogue(image, bytes, &why)) << why;
}

