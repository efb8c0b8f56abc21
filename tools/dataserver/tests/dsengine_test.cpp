// The server's tables through the record engine, on tables made by the
// table builder.
#include "tools/dataserver/dsengine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tools/dataserver/testkit/roster.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

// Tables moved elsewhere by link files are served, and sent, from there.
TEST(EngineStore, ATableMovedByItsLinkFileIsSentFromWhereItLies) {
  dstest::ScratchDir scratch;
  const std::string moved = scratch.path + "/moved";
  const std::string served = scratch.path + "/served";
  ASSERT_EQ(::mkdir(moved.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(served.c_str(), 0777), 0);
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

}  // namespace
