// The server's tables through the record engine, on tables made by the
// table builder.
#include "tools/dataserver/dsengine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "isam/ioisam.h"
#include "isam/isam.h"
#include "messages/tcrypt.h"
#include "platform/dospath.h"
#include "tools/dataserver/testkit/roster.h"
#include "tools/dataserver/tests/memstore.h"
#include "tools/userdb/userdb.h"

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

namespace {

int32_t Identify(ds::EngineStore& store, const char* group, const char* user) {
  int32_t g = -1, u = -1, err = 0;
  return store.FindLearner(group, user, &g, &u, &err) == 0 ? u : -1;
}

// Learners are found through a map of the roster made once; the record it
// points at is read by key every time, and the map is made again when that
// no longer answers or the tables changed.
TEST(EngineStore, LearnersAreFoundByKeyThroughAMapOfTheRoster) {
  dstest::ScratchDir scratch;
  std::string error;
  ASSERT_TRUE(dstest::BuildRoster(scratch.path, {{2, "Beta"}, {3, "Gamma"}},
                                  {{2, 5, "Anne", {}}, {2, 6, "Bob", {}}, {3, 5, "Anne", {}}}, &error))
      << error;
  ds::EngineStore store(scratch.path);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Identify(store, "Beta", "Anne"), 5);
    EXPECT_EQ(Identify(store, "Beta", "Bob"), 6);
    EXPECT_EQ(Identify(store, "Gamma", "Bob"), -1);
    EXPECT_EQ(Identify(store, "Beta", "Nobody"), -1);
  }
  EXPECT_EQ(store.RosterBuilds(), 1);

  // Another program renames a learner through the engine, beside the
  // server's open tables: the old name no longer answers, the new one does.
  {
    const int h = isopen((scratch.path + "/USERS").c_str(), ISINOUT | ISMANULOCK);
    ASSERT_GE(h, 0);
    UserRec r{};
    r.GroupId = 2;
    r.UserId = 5;
    ASSERT_EQ(isread(h, reinterpret_cast<char*>(&r), ISEQUAL), 0);
    std::strcpy(r.Name, "Anna");
    ASSERT_EQ(isrewrite(h, reinterpret_cast<const char*>(&r)), 0);
    isclose(h);
  }
  EXPECT_EQ(Identify(store, "Beta", "Anne"), -1);
  EXPECT_EQ(Identify(store, "Beta", "Anna"), 5);
  EXPECT_EQ(Identify(store, "Gamma", "Anne"), 5);

  // The builder needs the tables to itself: it has them once the server
  // has been quiet, and its new learner is found after.
  userdb::Entry eve;
  ASSERT_TRUE(userdb::MakeUser("2", "7", "Eve", {}, kDefaultScramblerKey, &eve.user, &error)) << error;
  EXPECT_FALSE(userdb::UserDb(scratch.path).Add({eve}, &error));
  store.Quiet();
  ASSERT_TRUE(userdb::UserDb(scratch.path).Add({eve}, &error)) << error;
  EXPECT_EQ(Identify(store, "Beta", "Eve"), 7);
}

// A snapshot waits while another process changes the table (holds its
// header range), so that the two files it sends agree.
TEST(EngineStore, ASnapshotWaitsForAChangeUnderWayElsewhere) {
  dstest::ScratchDir scratch;
  std::string error;
  ASSERT_TRUE(dstest::BuildRoster(scratch.path, {{2, "Beta"}}, {{2, 5, "Anne", {}}}, &error)) << error;
  ds::EngineStore store(scratch.path);
  std::string idx, dat;
  int32_t err = 0;
  ASSERT_EQ(store.Snapshot("USERS", &idx, &dat, &err), 0) << err;   // the lock file is there now
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // A change under way: the whole header range, as a writer takes it.
    int fd = ::open((scratch.path + "/USERS.lck").c_str(), O_RDWR);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0x20000000;
    fl.l_len = 0x20000000;
    char c = ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
    if (::write(held[1], &c, 1) != 1 || ::read(release[0], &c, 1) != 1) ::_exit(1);
    ::_exit(0);   // the lock goes with the process
  }
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  std::atomic<bool> done{false};
  int rc = -2;
  std::thread snap([&] {
    rc = store.Snapshot("USERS", &idx, &dat, &err);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "the snapshot did not wait for the change";
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  snap.join();
  EXPECT_EQ(rc, 0) << err;
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(dat, dstest::ReadFile(scratch.path + "/USERS.dat"));
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
