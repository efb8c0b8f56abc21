// Deletion by key, by record number and of the current record, and what a
// deletion cut short leaves behind.
#include "isam/tests/isrw_fixture.h"
#include "isam/file/issystem.h"
#include "isam/engine/isrw.h"

#include <cerrno>

namespace {

class DeleteTest : public RecordTest {
 protected:
  int fiveRecords(int32_t mode = ISINOUT) {
    isamKey k = idKey();
    int h = table(k, mode);
    for (int32_t id = 1; id <= 5; ++id) write(h, rec(id * 10, "old"));
    return h;
  }
};

TEST_F(DeleteTest, ByNumberFailsForDeletedAndOutOfRangeRecords) {
  int h = fiveRecords();
  ASSERT_EQ(isdelrec(h, 3), 0);
  for (int32_t n : {3, 0, 6}) {
    EXPECT_EQ(isdelrec(h, n), -1) << n;
    EXPECT_EQ(iserror, ISENOCURR);
  }
  isamKey k = idKey();
  EXPECT_EQ(ids(h, &k), (std::vector<int32_t>{10, 20, 40, 50}));
  EXPECT_EQ(faults(h), "");
}

TEST_F(DeleteTest, TheNextWriteReusesTheDeletedNumber) {
  int h = fiveRecords();
  ASSERT_EQ(isdelrec(h, 3), 0);
  write(h, rec(35, "new"));
  EXPECT_EQ(isrecord, 3);
  Rec r{};
  ASSERT_EQ(isreadrec(h, r.data(), 3), 0);
  EXPECT_EQ(r.id(), 35);
  EXPECT_EQ(r.name(), "new");
  // Append-only: numbers are not reused.
  ASSERT_EQ(issetappend(h, 1), 0);
  ASSERT_EQ(isdelrec(h, 2), 0);
  write(h, rec(25));
  EXPECT_EQ(isrecord, 6);
  EXPECT_EQ(faults(h), "");
}

TEST_F(DeleteTest, ByKey) {
  int h = fiveRecords();
  ASSERT_EQ(isdelete(h, rec(20).data()), 0);
  EXPECT_EQ(isdelete(h, rec(20).data()), -1);
  EXPECT_EQ(iserror, ISENOREC);
  isamKey dups = idKey(ISKEY_DUPS);
  int d = table(dups, ISINOUT, "D");
  write(d, rec(1));
  EXPECT_EQ(isdelete(d, rec(1).data()), -1);
  EXPECT_EQ(iserror, ISENOPRIM);
  EXPECT_EQ(isdelrec(d, 1), 0);
  EXPECT_EQ(faults(h), "");
  EXPECT_EQ(faults(d), "");
}

TEST_F(DeleteTest, CurrentRecord) {
  int h = fiveRecords();
  isamKey k = idKey();
  ASSERT_EQ(isstart(h, &k, 0, nullptr, ISFIRST), 0);
  EXPECT_EQ(isdelcurr(h), -1);  // a start at the first entry read no record
  EXPECT_EQ(iserror, ISENOCURR);
  Rec r{};
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  ASSERT_EQ(isdelcurr(h), 0);
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.id(), 20);
  ASSERT_EQ(isselect(h, 0, 0), 0);
  ASSERT_EQ(isread(h, r.data(), ISLAST), 0);
  ASSERT_EQ(isdelcurr(h), 0);
  EXPECT_EQ(ids(h, &k), (std::vector<int32_t>{20, 30, 40}));
  EXPECT_EQ(faults(h), "");
}

TEST_F(DeleteTest, LockedRecordsAndStrictLocking) {
  int a = fiveRecords();
  int b = reopen();
  Rec r = rec(30);
  ASSERT_EQ(isread(b, r.data(), ISEQUAL | ISLOCK), 0);
  EXPECT_EQ(isdelrec(a, 3), -1);
  EXPECT_EQ(iserror, ISELOCKED);
  ASSERT_EQ(issetstrict(b, 1), 0);
  EXPECT_EQ(isdelrec(b, 2), -1);
  EXPECT_EQ(iserror, ISENOCURR);
  // The holder deletes it, and the lock goes with it.
  ASSERT_EQ(isdelrec(b, 3), 0);
  write(a, rec(33));
  EXPECT_EQ(isrecord, 3);
  ASSERT_EQ(isrewrec(a, 3, rec(34).data()), 0) << iserror;
}

TEST_F(DeleteTest, MaskedRecordLeavesItsExcludedIndexAlone) {
  isamKey k = idKey();
  int h = table(k, ISINOUT | ISMASKED);
  addIndex(h, nameKey(ISKEY_DUPS));
  ASSERT_EQ(issetmask(h, 2), 0);  // keeps new records out of index 1
  write(h, rec(1, "a"));
  ASSERT_EQ(issetmask(h, 0), 0);
  write(h, rec(2, "b"));
  isamKey n = nameKey(ISKEY_DUPS);
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2}));
  ASSERT_EQ(isdelete(h, rec(1).data()), 0) << iserror;
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2}));
  EXPECT_EQ(faults(h), "");
}

// A deletion whose file writes stop after each number of writes: the index
// entries go before the slot's marker, so no entry ever points at a deleted
// slot, and the table takes further changes without damage.
#ifdef TOLMIX_FAULT_SEAM
TEST_F(DeleteTest, InterruptedDeletionNeverLeavesAnEntryOnADeletedSlot) {
  for (long nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    isamKey k = idKey();
    std::string name = "I" + std::to_string(nth);
    int h = table(k, ISINOUT, name);
    addIndex(h, nameKey(ISKEY_DUPS));
    for (int32_t id = 1; id <= 300; ++id) write(h, rec(id, id % 2 ? "odd" : "even"));
    // Empties a leaf, so that nodes go to the free list as well.
    for (int32_t id = 1; id < 120; ++id) ASSERT_EQ(isdelete(h, rec(id).data()), 0);
    issystem_fault(ISO_WRITE, nth, EIO);
    int rc = isdelete(h, rec(120).data());
    issystem_nofaults();
    ASSERT_EQ(isclose(h), 0);
    h = reopen(name);
    ASSERT_GE(h, 0);
    EXPECT_EQ(damage(h), "") << rc;
    for (int32_t id = 1000; id < 1100; ++id) write(h, rec(id, "more"));
    for (int32_t id = 200; id < 250; ++id) ASSERT_EQ(isdelete(h, rec(id).data()), 0);
    EXPECT_EQ(damage(h), "");
    ASSERT_EQ(isclose(h), 0);
  }
}
#endif  // TOLMIX_FAULT_SEAM

}  // namespace
