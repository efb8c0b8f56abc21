// Reads and positioning: the read modes with their end-of-file and state
// rules, starts with partial keys, physical order, the read filter, lock
// bits, issetcurr, isposition and isreadrec.
#include "isam/tests/isrw_fixture.h"
#include "isam/engine/isrw.h"

namespace {

class ReadTest : public RecordTest {
 protected:
  // Ids 10, 20, 30, 40 written out of order (record numbers 1-4 hold 30,
  // 10, 40, 20).
  int fourRecords(int32_t mode = ISINOUT) {
    isamKey k = idKey();
    int h = table(k, mode);
    for (int32_t id : {30, 10, 40, 20}) write(h, rec(id, "n"));
    return h;
  }
  struct Step {
    int mode;
    int32_t key;    // id put into the record for key modes
    int error;      // 0: success
    int32_t found;  // id read on success
  };
  static void run(int h, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      Rec r = rec(s.key);
      int rc = isread(h, r.data(), s.mode);
      SCOPED_TRACE("step " + std::to_string(i));
      EXPECT_EQ(rc, s.error ? -1 : 0);
      EXPECT_EQ(iserror, s.error);
      if (s.error == 0) {
        EXPECT_EQ(r.id(), s.found);
      }
    }
  }
};

TEST_F(ReadTest, ModesOnAnIndex) {
  int h = fourRecords();
  run(h, {
             {ISFIRST, 0, 0, 10},   {ISNEXT, 0, 0, 20},    {ISCURR, 0, 0, 20},
             {ISPREV, 0, 0, 10},    {ISPREV, 0, ISEENDFILE, 0},
             {ISNEXT, 0, 0, 10},    // a failed previous: next returns the first again
             {ISLAST, 0, 0, 40},    {ISEQUAL, 20, 0, 20},  {ISEQUAL, 25, ISENOREC, 0},
             {ISGREAT, 20, 0, 30},  {ISGREAT, 40, ISENOREC, 0}, {ISGTEQ, 25, 0, 30},
             {ISGTEQ, 30, 0, 30},   {ISGTEQ, 45, ISENOREC, 0},  {8, 0, ISEBADARG, 0},
         });
  EXPECT_EQ(isread(h, nullptr, ISEQUAL), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

TEST_F(ReadTest, NextAtTheEndFailsAndPreviousReturnsTheLastAgain) {
  int h = fourRecords();
  run(h, {{ISLAST, 0, 0, 40}, {ISNEXT, 0, ISEENDFILE, 0}, {ISPREV, 0, 0, 40}, {ISPREV, 0, 0, 30}});
}

TEST_F(ReadTest, StartPositionsForTheFollowingRead) {
  int h = fourRecords();
  isamKey k = idKey();
  Rec r = rec(25);
  ASSERT_EQ(isstart(h, &k, 0, r.data(), ISGTEQ), 0);
  EXPECT_EQ(isrecord, 1);  // record 1 holds id 30
  run(h, {{ISNEXT, 0, 0, 30}, {ISNEXT, 0, 0, 40}});

  ASSERT_EQ(isstart(h, &k, 0, nullptr, ISLAST), 0);
  run(h, {{ISPREV, 0, 0, 40}, {ISPREV, 0, 0, 30}});

  // Current and next starts go on from the record the index stands on.
  ASSERT_EQ(isstart(h, &k, 0, nullptr, ISCURR), 0);
  run(h, {{ISNEXT, 0, 0, 30}});
  // A next start returns the entry after the one stood on: it moves there
  // itself when that one was read, else it leaves the move to the read.
  ASSERT_EQ(isstart(h, &k, 0, nullptr, ISNEXT), 0);
  EXPECT_EQ(isrecord, 3);
  run(h, {{ISNEXT, 0, 0, 40}});
  ASSERT_EQ(isstart(h, &k, 0, nullptr, ISFIRST), 0);
  ASSERT_EQ(isstart(h, &k, 0, nullptr, ISNEXT), 0);
  run(h, {{ISNEXT, 0, 0, 20}});

  r = rec(99);
  EXPECT_EQ(isstart(h, &k, 0, r.data(), ISEQUAL), -1);
  EXPECT_EQ(iserror, ISENOREC);
  EXPECT_EQ(isstart(h, &k, 5, r.data(), ISEQUAL), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  isamKey other = nameKey();
  EXPECT_EQ(isstart(h, &other, 0, r.data(), ISFIRST), -1);
  EXPECT_EQ(iserror, ISEBADKEY);
}

TEST_F(ReadTest, StartOnAnEmptyIndexSucceedsAndTheReadFindsNothing) {
  isamKey k = idKey();
  int h = table(k);
  EXPECT_EQ(isstart(h, &k, 0, nullptr, ISFIRST), 0);
  EXPECT_EQ(iserror, 0);
  Rec r{};
  EXPECT_EQ(isread(h, r.data(), ISNEXT), -1);
  EXPECT_EQ(iserror, ISEENDFILE);
  EXPECT_EQ(isstart(h, &k, 0, nullptr, ISLAST), 0);
  EXPECT_EQ(isread(h, r.data(), ISPREV), -1);
  EXPECT_EQ(iserror, ISEENDFILE);
  EXPECT_EQ(isstart(h, &k, 0, nullptr, ISNEXT), -1);
  EXPECT_EQ(iserror, ISEENDFILE);
  // Records come in while the handle stands on nothing: a next start still
  // finds nothing, and the next read begins at the first entry.
  for (int32_t id : {10, 20}) write(h, rec(id));
  EXPECT_EQ(isstart(h, &k, 0, nullptr, ISNEXT), -1);
  EXPECT_EQ(iserror, ISEENDFILE);
  run(h, {{ISNEXT, 0, 0, 10}, {ISNEXT, 0, 0, 20}});
}

TEST_F(ReadTest, PartialKeyStartMatchesThePrefix) {
  isamKey k = nameKey();
  int h = table(k);
  for (const char* n : {"ABCCzzzz", "ABCDbbbb", "ABCDaaaa", "ABCEaaaa"}) write(h, rec(1, n));
  Rec r = rec(0, "ABCD");
  ASSERT_EQ(isstart(h, &k, 4, r.data(), ISEQUAL), 0);
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.name(), "ABCDaaaa");
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.name(), "ABCDbbbb");
  // Equal reads keep comparing the start's four bytes.
  r = rec(0, "ABCE");
  ASSERT_EQ(isread(h, r.data(), ISEQUAL), 0);
  EXPECT_EQ(r.name(), "ABCEaaaa");
  r = rec(0, "ABCF");
  EXPECT_EQ(isread(h, r.data(), ISEQUAL), -1);
  EXPECT_EQ(iserror, ISENOREC);
}

TEST_F(ReadTest, PhysicalOrderSkipsDeletedSlotsExceptForEqual) {
  isamKey none = noKey();
  int h = table(none);
  for (int32_t id = 1; id <= 5; ++id) write(h, rec(id * 10));
  ASSERT_EQ(isdelrec(h, 3), 0);
  ASSERT_EQ(isdelrec(h, 5), 0);
  EXPECT_EQ(ids(h, nullptr), (std::vector<int32_t>{10, 20, 40}));
  run(h, {{ISFIRST, 0, 0, 10}, {ISNEXT, 0, 0, 20}, {ISNEXT, 0, 0, 40},
          {ISNEXT, 0, ISEENDFILE, 0}, {ISLAST, 0, 0, 40}, {ISPREV, 0, 0, 20}});
  Rec r{};
  isrecord = 3;
  EXPECT_EQ(isread(h, r.data(), ISEQUAL), -1);
  EXPECT_EQ(iserror, ISENOREC);
  isrecord = 4;
  ASSERT_EQ(isread(h, r.data(), ISEQUAL), 0);
  EXPECT_EQ(r.id(), 40);
  isrecord = 6;
  EXPECT_EQ(isread(h, r.data(), ISEQUAL), -1);
}

TEST_F(ReadTest, StartOnAnEmptyTableThenWritesInPhysicalOrder) {
  isamKey none = noKey();
  for (int mode : {ISFIRST, ISLAST}) {
    int h = table(none, ISINOUT, mode == ISFIRST ? "F" : "L");
    ASSERT_EQ(isstart(h, &none, 0, nullptr, mode), 0);
    for (int32_t id : {10, 20}) write(h, rec(id));
    SCOPED_TRACE(mode);
    if (mode == ISFIRST)
      run(h, {{ISNEXT, 0, 0, 10}, {ISNEXT, 0, 0, 20}});
    else
      run(h, {{ISPREV, 0, 0, 20}, {ISPREV, 0, 0, 10}});
  }
}

int acceptOdd(int, char* record, int) { return isgetlong(record) % 2; }

TEST_F(ReadTest, FilterPassesOverRejectedRecords) {
  isamKey k = idKey();
  int h = table(k);
  for (int32_t id = 1; id <= 6; ++id) write(h, rec(id));
  ASSERT_EQ(issetfilter(h, acceptOdd), 0);
  run(h, {{ISFIRST, 0, 0, 1}, {ISNEXT, 0, 0, 3}, {ISNEXT, 0, 0, 5}, {ISNEXT, 0, ISEENDFILE, 0},
          {ISLAST, 0, 0, 5}, {ISGTEQ, 2, 0, 3}, {ISEQUAL, 2, ISENOREC, 0}});
  // A kept lock stays on the record accepted, not on those passed over.
  int other = reopen();
  Rec r = rec(2);
  ASSERT_EQ(isread(h, r.data(), ISGTEQ | ISLOCK), 0);
  EXPECT_EQ(r.id(), 3);
  r = rec(2);
  EXPECT_EQ(isread(other, r.data(), ISEQUAL | 0x200), 0);
  r = rec(3);
  EXPECT_EQ(isread(other, r.data(), ISEQUAL | 0x200), -1);
  EXPECT_EQ(iserror, ISELOCKED);
}

// A filter that reads another table before it decides, as a filter that
// looks a record's group up does.
int lookupTable = -1;
int acceptOddAfterALookup(int, char* record, int) {
  Rec other = rec(0);
  if (isread(lookupTable, other.data(), ISFIRST) != 0) return 0;
  return isgetlong(record) % 2;
}

TEST_F(ReadTest, FilterThatReadsAnotherTableLeavesNoLockOnWhatItPassedOver) {
  isamKey k = idKey();
  int h = table(k);
  for (int32_t id = 1; id <= 6; ++id) write(h, rec(id));
  lookupTable = table(k, ISINOUT, "L");
  write(lookupTable, rec(7));
  ASSERT_EQ(issetfilter(h, acceptOddAfterALookup), 0);
  int other = reopen();
  Rec r = rec(2);
  ASSERT_EQ(isread(h, r.data(), ISGTEQ | ISLOCK), 0);
  EXPECT_EQ(r.id(), 3);
  r = rec(2);
  EXPECT_EQ(isread(other, r.data(), ISEQUAL | 0x200), 0) << iserror;
  r = rec(3);
  EXPECT_EQ(isread(other, r.data(), ISEQUAL | 0x200), -1);
  EXPECT_EQ(iserror, ISELOCKED);
}

TEST_F(ReadTest, LockBitsBetweenHandles) {
  int a = fourRecords();
  int b = reopen();
  Rec r = rec(20);
  ASSERT_EQ(isread(a, r.data(), ISEQUAL | ISLOCK), 0);
  // A read that only tests, and one that wants the lock: both end with 107
  // after handing over the record.
  for (int bits : {0x200, int{ISLOCK}, ISLOCK | ISWAIT}) {
    Rec other = rec(20);
    std::memset(other.b + 4, 0, 8);
    EXPECT_EQ(isread(b, other.data(), ISEQUAL | bits), -1) << bits;
    EXPECT_EQ(iserror, ISELOCKED);
    EXPECT_EQ(other.name(), "n");
  }
  // Reading it again through the holder without the keep bit keeps its lock.
  ASSERT_EQ(isread(a, r.data(), ISEQUAL | 0x200), 0);
  ASSERT_EQ(isread(a, r.data(), ISNEXT), 0);
  r = rec(20);
  EXPECT_EQ(isread(b, r.data(), ISEQUAL | 0x200), -1);
  EXPECT_EQ(iserror, ISELOCKED);
  EXPECT_EQ(isread(b, r.data(), ISNEXT | 0x200), 0);
  EXPECT_EQ(r.id(), 30);
  // Lock bits on a table without a data file are refused.
  isamKey k = idKey();
  int keys = isbuild(path("K").c_str(), 0, &k, ISINOUT);
  ASSERT_GE(keys, 0);
  EXPECT_EQ(isread(keys, r.data(), ISFIRST | ISLOCK), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

TEST_F(ReadTest, AutomaticLockingHoldsTheLastRecordRead) {
  int a = fourRecords(ISINOUT | ISAUTOLOCK);
  int b = reopen();
  Rec r = rec(20);
  ASSERT_EQ(isread(a, r.data(), ISEQUAL), 0);
  EXPECT_EQ(isread(b, r.data(), ISEQUAL | 0x200), -1);
  EXPECT_EQ(iserror, ISELOCKED);
  ASSERT_EQ(isread(a, r.data(), ISNEXT), 0);  // 30 now, 20 released
  r = rec(20);
  EXPECT_EQ(isread(b, r.data(), ISEQUAL | 0x200), 0);
  EXPECT_EQ(isread(b, r.data(), ISNEXT | 0x200), -1);
}

TEST_F(ReadTest, SetCurrentFindsTheRecordAmongDuplicates) {
  isamKey k = nameKey(ISKEY_DUPS);
  int h = table(k);
  for (int32_t id = 1; id <= 4; ++id) write(h, rec(id, id == 4 ? "b" : "a"));
  ASSERT_EQ(issetcurr(h, 2), 0);
  int index = -1;
  int32_t n = -1;
  ASSERT_EQ(isposition(h, &index, &n), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(n, 2);
  Rec r{};
  ASSERT_EQ(isread(h, r.data(), ISCURR), 0);
  EXPECT_EQ(r.id(), 2);
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.id(), 3);
  ASSERT_EQ(isdelrec(h, 1), 0);
  EXPECT_EQ(issetcurr(h, 1), -1);
  EXPECT_EQ(iserror, ISENOREC);
  EXPECT_EQ(issetcurr(h, 5), -1);
  // Physical order: the slot itself.
  ASSERT_EQ(isselect(h, 0, 0), 0);
  ASSERT_EQ(issetcurr(h, 4), 0);
  ASSERT_EQ(isread(h, r.data(), ISCURR), 0);
  EXPECT_EQ(r.id(), 4);
  EXPECT_EQ(isselect(h, 2, 0), -1);
  EXPECT_EQ(iserror, ISEBADKEY);
}

TEST_F(ReadTest, SelectKeepsTheRecordOfTheRecordNumberStatus) {
  int h = fourRecords();
  Rec r{};
  ASSERT_EQ(isread(h, r.data(), ISFIRST), 0);  // id 10, record 2
  write(h, rec(50));                            // record 5
  ASSERT_EQ(isselect(h, 0, 1), 0);
  ASSERT_EQ(isread(h, r.data(), ISCURR), 0);
  EXPECT_EQ(r.id(), 50);
  isrecord = 3;
  ASSERT_EQ(isselect(h, 1, 1), 0);
  ASSERT_EQ(isread(h, r.data(), ISCURR), 0);
  EXPECT_EQ(r.id(), 40);
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.id(), 50);
}

TEST_F(ReadTest, ReadByRecordNumber) {
  int h = fourRecords();
  Rec r{};
  ASSERT_EQ(isreadrec(h, r.data(), 3), 0);
  EXPECT_EQ(r.id(), 40);
  ASSERT_EQ(isdelrec(h, 3), 0);
  EXPECT_EQ(isreadrec(h, r.data(), 3), -1);
  EXPECT_EQ(iserror, ISENOREC);
  for (int32_t n : {0, 5}) {
    EXPECT_EQ(isreadrec(h, r.data(), n), -1);
    EXPECT_EQ(iserror, ISEBADARG);
  }
}

TEST_F(ReadTest, NextAfterAnotherHandleDeletedTheCurrentEntry) {
  int a = fourRecords();
  int b = reopen();
  Rec r = rec(20);
  ASSERT_EQ(isread(a, r.data(), ISEQUAL), 0);
  ASSERT_EQ(isdelete(b, r.data()), 0);
  ASSERT_EQ(isread(a, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.id(), 30);
  ASSERT_EQ(isread(a, r.data(), ISPREV), 0);
  EXPECT_EQ(r.id(), 10);
}

TEST_F(ReadTest, EntryOnADeletedSlotIsReportedNotRead) {
  int h = fourRecords();
  poke(path("R.dat"), 3 * (kRecLen + 1) + kRecLen, {0});  // record 4 (id 20) marked deleted
  Rec r = rec(20);
  EXPECT_EQ(isread(h, r.data(), ISEQUAL), -1);
  EXPECT_EQ(iserror, ISEBADFILE);
}

TEST_F(ReadTest, IndexOnlyTableReadsKeysBack) {
  isamKey k = idKey();
  int h = isbuild(path("K").c_str(), 0, &k, ISINOUT);
  ASSERT_GE(h, 0);
  for (int32_t id : {7, 3, 5}) {
    Rec r = rec(id);
    isrecord = id * 100;
    ASSERT_EQ(iswrite(h, r.data()), 0) << iserror;
  }
  Rec r{};
  ASSERT_EQ(isread(h, r.data(), ISFIRST), 0);
  EXPECT_EQ(r.id(), 3);
  EXPECT_EQ(isrecord, 300);
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.id(), 5);
  ASSERT_EQ(isdelcurr(h), 0);
  ASSERT_EQ(isread(h, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.id(), 7);
  Rec other = rec(8);
  isrecord = 800;
  ASSERT_EQ(isrewcurr(h, other.data()), 0) << iserror;
  EXPECT_EQ(ids(h, &k), (std::vector<int32_t>{3, 8}));
  // Rewrite and move on: the entry rewritten is the one stood on before.
  ASSERT_EQ(isread(h, r.data(), ISFIRST), 0);
  other = rec(4);
  ASSERT_EQ(isrewcurrnext(h, other.data()), 0) << iserror;
  ASSERT_EQ(isread(h, r.data(), ISCURR), 0);
  EXPECT_EQ(r.id(), 8);
  EXPECT_EQ(ids(h, &k), (std::vector<int32_t>{4, 8}));
}

}  // namespace
