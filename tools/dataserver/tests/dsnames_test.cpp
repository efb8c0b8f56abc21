/*
 * Checks how a requested path is reduced to one file of the data directory, and how the name a
 * client sends is compared with a stored one. The first test runs a list of names through
 * ds::ResolveName, with or without a learner, and compares the kind and file it finds. The second
 * tries ds::IdentNameMatches on fixed 24-byte fields. Neither needs a server, a store or a
 * directory.
 */
#include "tools/dataserver/dsnames.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ds::NameKind;

TEST(DataServerNames, OnlyTablesAndTheLearnersOwnFilesAreNamed) {
  // User 7 of group 2 owns SCO007.002 and HST007.002: the user number in three digits, then the
  // group number in three as extension.
  const ds::Learner anne{2, 7};   // group 2, user 7
  struct Case {
    const char* name;
    bool identified;
    NameKind kind;
    const char* file;
  } cases[] = {
      {"USERS", false, NameKind::Table, "USERS"},
      {"?:\\DATA\\PROD\\FR\\USERS", true, NameKind::Table, "USERS"},
      {"GROUP.idx", false, NameKind::TableFile, "GROUP.idx"},
      {"?:\\C:\\DATA\\P\\FR\\group.DAT", false, NameKind::TableFile, "GROUP.dat"},
      {"?:/data/USERS.dat", false, NameKind::TableFile, "USERS.dat"},
      {"?:\\C:\\DATA\\SCO007.002", true, NameKind::LearnerFile, "SCO007.002"},
      {"hst007.002", true, NameKind::LearnerFile, "HST007.002"},
      // Refused: another learner's file, any file before identification,
      // lock and link files, other names, climbing, rooted paths.
      {"SCO008.002", true, NameKind::Refused, ""},
      {"SCO007.002", false, NameKind::Refused, ""},
      {"SCO7.2", true, NameKind::Refused, ""},
      {"USERS.lck", false, NameKind::Refused, ""},
      {"GROUP.lnk", false, NameKind::Refused, ""},
      {"PASSWD", true, NameKind::Refused, ""},
      {"?:\\..\\USERS.dat", false, NameKind::Refused, ""},
      {"..", false, NameKind::Refused, ""},
      {"/etc/USERS.dat", false, NameKind::Refused, ""},
      {"C:\\DATA\\USERS.dat", false, NameKind::Refused, ""},
      {"sub/USERS.dat", false, NameKind::Refused, ""},
      {"?:\\DATA\\", false, NameKind::Refused, ""},
      {"?:", false, NameKind::Refused, ""},
      {"", false, NameKind::Refused, ""},
  };
  for (const Case& c : cases) {
    // A null learner stands for a connection nobody has identified on yet, so SCO007.002 is
    // refused there.
    ds::ResolvedName r = ds::ResolveName(c.name, c.identified ? &anne : nullptr);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    if (c.kind != NameKind::Refused) {
      EXPECT_EQ(r.file, c.file) << c.name;
    }
  }
  EXPECT_EQ(ds::ScoreFileName(anne), "SCO007.002");
  EXPECT_EQ(ds::HistoryFileName(anne), "HST007.002");
}

TEST(DataServerNames, IdentificationNamesHoldTwentyCharacters) {
  // The stored name is cut to A to T before comparing. Nineteen characters fail, so this is no
  // prefix match.
  char field[24] = "ABCDEFGHIJKLMNOPQRSTUVW";   // 23 characters
  EXPECT_TRUE(ds::IdentNameMatches(field, sizeof field, "ABCDEFGHIJKLMNOPQRST"));
  EXPECT_FALSE(ds::IdentNameMatches(field, sizeof field, "ABCDEFGHIJKLMNOPQRS"));
  EXPECT_FALSE(ds::IdentNameMatches(field, sizeof field, ""));
  char anne[24] = "ANNE";
  EXPECT_TRUE(ds::IdentNameMatches(anne, sizeof anne, "ANNE"));
  EXPECT_FALSE(ds::IdentNameMatches(anne, sizeof anne, "ANN"));
  EXPECT_FALSE(ds::IdentNameMatches(anne, sizeof anne, "ANNEX"));
  char unterminated[24];
  std::memset(unterminated, 'A', sizeof unterminated);
  // With no NUL in the field, only its size can end the name.
  EXPECT_TRUE(ds::IdentNameMatches(unterminated, sizeof unterminated, std::string(20, 'A')));
}

}  // namespace
