// The server's tables through the record engine, on tables made by the
// table builder.
#include "tools/dataserver/dsengine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "isam/ioisam.h"
#include "isam/isam.h"
#include "platform/dospath.h"
#include "tools/dataserver/testkit/roster.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

// Tables moved elsewhere in the directory by link files are served, and
// sent, from there.
TEST(EngineStore, ATableMovedByItsLinkFileIsSentFromWhereItLies) {
  dstest::ScratchDir scratch;
  const std::string served = scratch.path + "/served";
  const std::string moved = served + "/moved";
  ASSERT_EQ(::mkdir(served.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(moved.c_str(), 0777), 0);
  std::string error;
  ASSERT_TRUE(dstest::BuildRoster(moved, {{2, "Beta"}}, {{2, 5, "Anne", {}}}, &error)) << error;
  for (const char* t : {"GROUP", "USERS"})
    dstest::WriteFile(served + "/" + t + ".lnk", moved + "/" + t + "\n");
  dstest::WriteFile(served + "/USERS.idx", "a stale copy");

  ds::EngineStore store(served);
  int32_t group = -1, user = -1, err = 0;
  ASSERT_EQ(store.FindLearner("Beta", "Anne", &group, &user, &err), 0) << err;
  EXPECT_EQ(user, 5);
  std::string idx, dat;
  ASSERT_EQ(store.Snapshot("USERS", &idx, &dat, &err), 0) << err;
  EXPECT_EQ(idx, dstest::ReadFile(moved + "/USERS.idx"));
  EXPECT_EQ(dat, dstest::ReadFile(moved + "/USERS.dat"));
}

// A table another program holds open exclusively (the table builder while
// it changes it) is not sent half-changed: the download is refused.
TEST(EngineStore, NoSnapshotOfATableHeldExclusively) {
  dstest::ScratchDir scratch;
  std::string error;
  ASSERT_TRUE(dstest::BuildRoster(scratch.path, {{2, "Beta"}}, {{2, 5, "Anne", {}}}, &error)) << error;
  ds::EngineStore store(scratch.path);
  std::string idx, dat;
  int32_t err = 0;
  {
    ioIsam builder;
    ASSERT_GE(builder.Open(plat::DosPath(scratch.path + "/USERS").c_str(), ISINOUT | ISEXCLLOCK), 0);
    EXPECT_EQ(store.Snapshot("USERS", &idx, &dat, &err), -1);
    EXPECT_NE(err, 0);
    EXPECT_EQ(store.Snapshot("GROUP", &idx, &dat, &err), 0);
  }
  EXPECT_EQ(store.Snapshot("USERS", &idx, &dat, &err), 0) << err;
  EXPECT_EQ(dat, dstest::ReadFile(scratch.path + "/USERS.dat"));
}

}  // namespace
