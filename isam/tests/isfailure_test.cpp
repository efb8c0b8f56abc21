// Changes whose file writes fail (EIO) at each write in turn: the call
// reports the failure and leaves the table as it was, sound and without a
// leak, and it takes further changes.
#include "isam/tests/iscut_fixture.h"
#include "isam/file/issystem.h"
#include "isam/btree/iskey.h"

namespace {

using FailureTest = CutTest;

TEST_F(FailureTest, EveryWriteOfEveryChangeFailing) {
  const std::vector<Op> all = ops();
  int h = base("B");
  ASSERT_EQ(isclose(h), 0);
  for (size_t k = 0; k < all.size(); ++k) {
    bool done = false;
    for (long nth = 1; !done && nth < 30; ++nth) {
      SCOPED_TRACE(std::string(all[k].what) + ", write " + std::to_string(nth) + " fails");
      copyTable("B", "C");
      h = reopen("C");
      const std::string before = contents(h);
      issystem_fault(ISO_WRITE, nth, EIO);
      const int rc = all[k].run(h);
      const int err = iserror;
      issystem_nofaults();
      done = rc == 0;
      if (!done) {
        EXPECT_EQ(err, EIO);
        EXPECT_EQ(contents(h), before);
      }
      EXPECT_EQ(damage(h), "");
      if (!done && all[k].written) {
        // Not in the first index: then not live either.
        const std::vector<int32_t> byId = ids(h, nullptr);
        isamKey key = idKey();
        const std::vector<int32_t> indexed = ids(h, &key);
        const bool live = std::find(byId.begin(), byId.end(), all[k].written) != byId.end();
        const bool in = std::find(indexed.begin(), indexed.end(), all[k].written) != indexed.end();
        EXPECT_TRUE(in || !live) << faults(h);
      }
      if (all[k].after) all[k].after(*this, h);
      soundAfter(h);
      ASSERT_EQ(isclose(h), 0);
    }
    EXPECT_TRUE(done);
    h = reopen("B");
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    ASSERT_EQ(isclose(h), 0);
  }
}

// Changes whose file reads fail (EIO) at each read in turn: a call that
// reports the failure has changed nothing in the files, and the same call
// then succeeds.
TEST_F(FailureTest, EveryReadOfEveryChangeFailingLeavesTheFilesAsTheyWere) {
  const std::vector<Op> all = ops();
  int h = base("B");
  ASSERT_EQ(isclose(h), 0);
  for (size_t k = 0; k < all.size(); ++k) {
    bool done = false;
    for (long nth = 1; !done && nth < 400; ++nth) {
      SCOPED_TRACE(std::string(all[k].what) + ", read " + std::to_string(nth) + " fails");
      copyTable("B", "C");
      h = reopen("C");
      const std::vector<uint8_t> idx = bytes(path("C.idx")), dat = bytes(path("C.dat"));
      issystem_fault(ISO_READ, nth, EIO);
      const int rc = all[k].run(h);
      const int err = iserror;
      issystem_nofaults();
      done = rc == 0;
      if (!done) {
        EXPECT_EQ(err, EIO);
        EXPECT_TRUE(bytes(path("C.idx")) == idx) << "index file changed";
        EXPECT_TRUE(bytes(path("C.dat")) == dat) << "data file changed";
        // Leftovers of the call outside the table go before it is tried
        // again.
        if (all[k].after) all[k].after(*this, h);
        EXPECT_EQ(all[k].run(h), 0) << iserror;
      }
      if (all[k].after) all[k].after(*this, h);
      ASSERT_EQ(isclose(h), 0);
    }
    EXPECT_TRUE(done);
    h = reopen("B");
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    ASSERT_EQ(isclose(h), 0);
  }
}

// A write whose failure comes before any index holds its record leaves
// nothing behind: no live record, no node or slot lost to the free lists,
// whether its slot lies past the end or comes from the free list.
TEST_F(FailureTest, AWriteFailingBeforeItsIndexesLeavesNothing) {
  for (bool reuse : {false, true}) {
    for (long nth = 1; nth <= 3; ++nth) {
      SCOPED_TRACE(std::string(reuse ? "reused slot" : "slot past the end") + ", write " + std::to_string(nth));
      isamKey k = idKey();
      const std::string name = std::string(reuse ? "U" : "E") + std::to_string(nth);
      int h = table(k, ISINOUT, name);
      write(h, rec(1));
      write(h, rec(2));
      if (reuse) {
        ASSERT_EQ(isdelete(h, rec(1).data()), 0);
      }
      const std::vector<int32_t> before = ids(h, nullptr);
      issystem_fault(ISO_WRITE, nth, EIO);
      EXPECT_EQ(iswrite(h, rec(5).data()), -1);
      EXPECT_EQ(iserror, EIO);
      issystem_nofaults();
      EXPECT_EQ(faults(h), "");
      EXPECT_EQ(ids(h, nullptr), before);
      write(h, rec(6));
      EXPECT_EQ(isrecord, reuse ? 1 : 3);  // the slot the failed write took
      EXPECT_EQ(faults(h), "");
      ASSERT_EQ(isclose(h), 0);
    }
  }
}

// The lock of a write with the keep bit goes with the slot it gives back.
TEST_F(FailureTest, AFailedLockingWriteKeepsNoLock) {
  isamKey k = idKey();
  int h = table(k);
  write(h, rec(1));
  issystem_fault(ISO_WRITE, 3, EIO);  // the leaf, after the slot and the header
  EXPECT_EQ(iswritelock(h, rec(2).data()), -1);
  EXPECT_EQ(iserror, EIO);
  issystem_nofaults();
  EXPECT_EQ(faults(h), "");
  int other = reopen();
  write(other, rec(3));
  EXPECT_EQ(isrecord, 2);  // the slot the failed write took
  Rec r{};
  EXPECT_EQ(isreadrec(other, r.data(), 2), 0) << iserror;
  EXPECT_EQ(isread(other, r.data(), ISEQUAL | ISLOCK), 0) << iserror;
}

}  // namespace
