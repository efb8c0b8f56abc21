// Locks between processes (a helper process holds them) and between
// handles of one process.
#include "isfixture.h"
#include "isam/tests/isholder.h"
#include "isam/file/isfile.h"
#include "isam/file/islock.h"
#include "isam/file/issystem.h"
#include "isam/btree/iskey.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// Whether another description would find the bytes locked.
bool lockedAt(const std::string& file, int64_t offset, int64_t length = 1) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  int r = ::fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  return r == 0 && fl.l_type != F_UNLCK;
}

constexpr int64_t kRecord = 0x40000000;
constexpr int64_t kHeader = 0x20000000;

class LockTest : public IsamTest {
 protected:
  void SetUp() override {
    IsamTest::SetUp();
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(isclose(0), 0);
  }
  std::string table() const { return path("T"); }
  std::string lck() const { return path("T.lck"); }
  // The same table under another spelling: its own OS handles, as if it
  // were opened by another process.
  std::string otherSpelling() const { return dir_ + "/./T"; }

  static bool record(int h, int32_t n, bool wait = false) {
    bool had = false;
    inFrame(h, ISC_SETTING, [&](isfile* f) { had = islock_record(f, n, wait); });
    return had;
  }
  static bool probe(int h, int32_t n) {
    bool free = false;
    inFrame(h, ISC_SETTING, [&](isfile* f) { free = islock_probe(f, n); });
    return free;
  }
};

TEST_F(LockTest, LockIdsCountUpAcrossProcesses) {
  EXPECT_EQ(bytes(lck()), (Bytes{0, 0, 0, 4}));   // the build's handle had 4
  Holder other;
  EXPECT_EQ(other.ask("open " + table() + " 2"), "0 0");
  EXPECT_EQ(bytes(lck()), (Bytes{0, 0, 0, 5}));
  int h = isopen(table().c_str(), ISINOUT);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(ishandlefile(h)->lockid, 6);
  EXPECT_TRUE(lockedAt(lck(), 5));    // the helper's shared open byte
  EXPECT_TRUE(lockedAt(lck(), 6));    // ours
  EXPECT_FALSE(lockedAt(lck(), 7));

  // A third opening wants the table alone.
  EXPECT_EQ(other.ask("open " + table() + " 802"), "-1 113");
}

TEST_F(LockTest, CounterWrapsToFour) {
  poke(lck(), 0, {0x1F, 0xFF, 0xFF, 0xFF});
  ASSERT_EQ(isopen(table().c_str(), ISINOUT), 0);
  EXPECT_EQ(ishandlefile(0)->lockid, 4);
  EXPECT_EQ(bytes(lck()), (Bytes{0, 0, 0, 4}));
}

TEST_F(LockTest, ExclusiveOpeningsAcrossProcesses) {
  Holder other;
  ASSERT_EQ(other.ask("open " + table() + " 2"), "0 0");
  EXPECT_EQ(isopen(table().c_str(), ISINOUT | ISEXCLLOCK), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_EQ(iserase(table().c_str()), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_TRUE(exists(path("T.idx")));

  ASSERT_EQ(other.ask("close 0"), "0 0");
  ASSERT_EQ(other.ask("open " + table() + " 802"), "0 0");
  // Our opening waits for its lock id while the other holds the table
  // alone; the wait is bounded.
  issetwait(20, 20);
  long pauses = issystem_pausecount();
  EXPECT_EQ(isopen(table().c_str(), ISINOUT), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_GT(issystem_pausecount(), pauses);
}

TEST_F(LockTest, RefusedUpgradeKeepsTheSharedOpenLock) {
  int h = isopen(table().c_str(), ISINOUT);
  Holder other;
  ASSERT_EQ(other.ask("open " + table() + " 2"), "0 0");
  EXPECT_EQ(inFrame(h, ISC_WRITE, [](isfile* f) { islock_openexcl(f); }), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_TRUE(ishandlefile(h)->heldlocks & ISH_OPENSHARED);
  EXPECT_TRUE(lockedAt(lck(), ishandlefile(h)->lockid));
  ASSERT_EQ(other.ask("close 0"), "0 0");
  EXPECT_EQ(other.ask("open " + table() + " 802"), "-1 113");
}

TEST_F(LockTest, ExclusiveOpeningsWithinTheProcess) {
  int a = isopen(table().c_str(), ISINOUT | ISEXCLLOCK);
  ASSERT_EQ(a, 0);
  EXPECT_EQ(isopen(table().c_str(), ISINOUT), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  ASSERT_EQ(isclose(a), 0);
  a = isopen(table().c_str(), ISINOUT);
  ASSERT_EQ(a, 0);
  EXPECT_EQ(isopen(table().c_str(), ISINOUT | ISEXCLLOCK), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  // The second spelling has its own lock file handle: the open lock of the
  // first refuses it exactly as it would refuse another process.
  EXPECT_EQ(isopen(otherSpelling().c_str(), ISINOUT | ISEXCLLOCK), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
}

TEST_F(LockTest, HandlesSharingTheTableCheckEachOthersLists) {
  int a = isopen(table().c_str(), ISINOUT);
  int b = isopen(table().c_str(), ISINOUT);
  ASSERT_EQ(ishandlefile(a)->lckfd, ishandlefile(b)->lckfd);
  EXPECT_TRUE(record(a, 7));
  EXPECT_TRUE(record(a, 7));             // already held: no second place
  long pauses = issystem_pausecount();
  EXPECT_FALSE(record(b, 7));
  EXPECT_FALSE(record(b, 7, true));      // waiting on ourselves fails at once
  EXPECT_EQ(issystem_pausecount(), pauses);
  EXPECT_FALSE(probe(b, 7));
  EXPECT_TRUE(probe(b, 8));
  EXPECT_TRUE(lockedAt(lck(), kRecord + 7));

  // Closing a releases its locks and leaves b working on the shared files,
  // the table still open for other processes to see.
  int32_t openByte = ishandlefile(a)->lockid;
  ASSERT_EQ(isclose(a), 0);
  EXPECT_FALSE(lockedAt(lck(), kRecord + 7));
  EXPECT_TRUE(lockedAt(lck(), openByte));
  EXPECT_TRUE(record(b, 7));
  int32_t v;
  EXPECT_EQ(isuniqueid(b, &v), 0);
  // The last one closes the files: nothing of the table stays locked.
  ASSERT_EQ(isclose(b), 0);
  EXPECT_FALSE(lockedAt(lck(), 0, 0x80000000));
}

TEST_F(LockTest, SeparateHandlesConflictLikeProcesses) {
  int a = isopen(table().c_str(), ISINOUT);
  int c = isopen(otherSpelling().c_str(), ISINOUT);
  ASSERT_GE(c, 0);
  ASSERT_NE(ishandlefile(a)->lckfd, ishandlefile(c)->lckfd);
  EXPECT_TRUE(record(a, 7));
  EXPECT_TRUE(record(c, 8));
  EXPECT_FALSE(record(c, 7));
  EXPECT_FALSE(probe(c, 7));

  // A wait for a lock this process holds would never end: it fails at once.
  long pauses = issystem_pausecount();
  int32_t* err = iserrorref(c);
  EXPECT_EQ(inFrame(c, ISC_SETTING, [&](isfile* f) { islock_record(f, 7, true); }), -1);
  EXPECT_EQ(*err, ISELOCKED);
  EXPECT_EQ(issystem_pausecount(), pauses);

  // Closing c drops only c's locks.
  ASSERT_EQ(isclose(c), 0);
  EXPECT_TRUE(lockedAt(lck(), kRecord + 7));
  EXPECT_FALSE(lockedAt(lck(), kRecord + 8));
  EXPECT_TRUE(lockedAt(lck(), ishandlefile(a)->lockid));
}

TEST_F(LockTest, KilledHolderLosesItsLocksAndNothingElse) {
  int h = isopen(table().c_str(), ISINOUT);
  ASSERT_TRUE(record(h, 9));
  Bytes idx = bytes(path("T.idx"));
  {
    Holder other;
    ASSERT_EQ(other.ask("open " + table() + " 2"), "0 0");
    ASSERT_EQ(other.ask("record 0 7"), "1");
    EXPECT_EQ(other.ask("record 0 9"), "0");
    EXPECT_FALSE(probe(h, 7));
    EXPECT_EQ(isopen(otherSpelling().c_str(), ISINOUT | ISEXCLLOCK), -1);
    other.kill();
  }
  EXPECT_TRUE(probe(h, 7));
  EXPECT_TRUE(record(h, 7));
  EXPECT_TRUE(lockedAt(lck(), kRecord + 9));              // ours stay
  EXPECT_TRUE(lockedAt(lck(), ishandlefile(h)->lockid));  // so does our open lock
  EXPECT_EQ(bytes(path("T.idx")), idx);
  EXPECT_EQ(bytes(lck()), (Bytes{0, 0, 0, 7}));   // ids 5 to 7 were handed out
}

TEST_F(LockTest, HeaderWaitGivesUpAfterItsBound) {
  int h = isopen(table().c_str(), ISINOUT);
  ASSERT_GE(h, 0);
  Holder other;
  ASSERT_EQ(other.ask("open " + table() + " 2"), "0 0");
  ASSERT_EQ(other.ask("hdrexcl 0"), "1");
  issetwait(20, 20);
  EXPECT_EQ(isopen(table().c_str(), ISINOUT), -1);   // the open reads its first entry
  EXPECT_EQ(iserror, ISEFLOCKED);
  int32_t v = 0;
  EXPECT_EQ(isuniqueid(h, &v), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_EQ(isioerror, 0);
  EXPECT_FALSE(ishandlefile(h)->heldlocks & (ISH_HDRSHARED | ISH_HDREXCL));
  other.kill();
  EXPECT_EQ(isuniqueid(h, &v), 0);   // the handle stays usable
}

TEST_F(LockTest, RecordWaitOnAnotherProcessIsBounded) {
  Holder other;
  ASSERT_EQ(other.ask("open " + table() + " 2"), "0 0");
  ASSERT_EQ(other.ask("record 0 3"), "1");
  int h = isopen(table().c_str(), ISINOUT);
  issetwait(-1, 10);
  EXPECT_EQ(inFrame(h, ISC_SETTING, [&](isfile* f) { islock_record(f, 3, true); }), -1);
  EXPECT_EQ(iserror, ISELOCKED);
}

// A read that waits for a record lock returns the record it waited for,
// also when it moved from the physical position to get there.
TEST_F(LockTest, WaitingReadReturnsTheRecordWaitedFor) {
  int h = isopen(table().c_str(), ISINOUT);
  ASSERT_GE(h, 0);
  std::vector<char> r(96);
  for (int32_t id = 1; id <= 3; ++id) {
    isputlong(id, r.data() + 4);
    ASSERT_EQ(iswrite(h, r.data()), 0) << iserror;
  }
  ASSERT_EQ(isselect(h, 0, 0), 0);
  for (int mode : {ISGREAT, ISNEXT}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(isread(h, r.data(), ISFIRST), 0);
    Holder other;
    ASSERT_EQ(other.ask("open " + table() + " 2"), "0 0");
    ASSERT_EQ(other.ask("record 0 2"), "1");
    issetwait(-1, 10000);
    // The holder goes while the read waits (or before it starts: then the
    // read takes the lock at once, with the same result).
    std::thread end([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      other.kill();
    });
    EXPECT_EQ(isread(h, r.data(), mode | ISWAIT), 0) << iserror;
    end.join();
    EXPECT_EQ(isgetlong(r.data() + 4), 2);
    EXPECT_EQ(isrecord, 2);
  }
}

TEST_F(LockTest, LockListStaysBounded) {
  int h = isopen(table().c_str(), ISINOUT);
  for (int32_t n = 1; n <= 11; ++n) ASSERT_TRUE(record(h, n));
  EXPECT_EQ(ishandlefile(h)->locklist.size(), 20u);
  inFrame(h, ISC_SETTING, [&](isfile* f) { islock_releaseall(f); });
  for (int32_t n = 1; n <= 11; ++n) EXPECT_FALSE(lockedAt(lck(), kRecord + n));
  ASSERT_EQ(isclose(h), 0);

  // Nothing else can hold a record of a table opened alone; its record
  // locks are not collected (they were never released before).
  h = isopen(table().c_str(), ISINOUT | ISEXCLLOCK);
  for (int32_t n = 1; n <= 500; ++n) ASSERT_TRUE(record(h, n));
  EXPECT_EQ(ishandlefile(h)->locklist.size(), 0u);
  bool held = false;
  inFrame(h, ISC_SETTING, [&](isfile* f) { held = islock_held(f, 77); });
  EXPECT_TRUE(held);
}

#ifdef TOLMIX_FAULT_SEAM
TEST_F(LockTest, FaultFromTheCommandLine) {
  Holder faulty("read:1:5");
  EXPECT_EQ(faulty.ask("open " + table() + " 2"), "-1 5");   // EIO on its first read
  EXPECT_EQ(faulty.ask("open " + table() + " 2"), "0 0");
}
#endif  // TOLMIX_FAULT_SEAM

TEST_F(LockTest, NoLockFileMakesEveryLockSucceed) {
  isamKey k = longKey();
  ASSERT_EQ(isbuild(path("N").c_str(), 96, &k, ISINOUT | ISNOLOCK), 0);
  ASSERT_EQ(isclose(0), 0);
  int a = isopen(path("N").c_str(), ISINOUT | ISNOLOCK);
  int b = isopen(path("N").c_str(), ISINOUT | ISNOLOCK);
  EXPECT_TRUE(record(a, 4));
  EXPECT_TRUE(record(b, 4));
  EXPECT_TRUE(probe(b, 4));
  EXPECT_FALSE(exists(path("N.lck")));
}

}  // namespace
