// Writes and rewrites: what reaches the files, duplicates in any index
// leave both files as they were, strict locking, the current-record writes,
// the unique-id counter, and the node bytes of full and compressed leaves.
#include "isam/tests/isrw_fixture.h"
#include "isam/file/isfile.h"
#include "isam/file/issystem.h"
#include "isam/engine/isrw.h"

#include <cerrno>
#include <climits>

namespace {

class WriteTest : public RecordTest {
 protected:
  // Primary id and a unique second index on the name.
  int twoIndexes() {
    isamKey k = idKey();
    int h = table(k);
    addIndex(h, nameKey());
    write(h, rec(1, "A"));
    write(h, rec(2, "B"));
    return h;
  }
  std::vector<uint8_t> node(int h, int index) {
    int32_t root = ishandlefile(h)->cursors[index]->key->root;
    std::vector<uint8_t> all = fileBytes("R.idx");
    size_t at = static_cast<size_t>(root - 1) * IS_NODESIZE;
    return std::vector<uint8_t>(all.begin() + static_cast<long>(at),
                                all.begin() + static_cast<long>(at + IS_NODESIZE));
  }
  static std::vector<uint8_t> be4(int32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }
};

TEST_F(WriteTest, DuplicateInAnyIndexLeavesBothFilesAsTheyWere) {
  int h = twoIndexes();
  const auto idx = fileBytes("R.idx"), dat = fileBytes("R.dat");
  // Colliding in the second index, in the first, and a rewrite whose second
  // key collides after its first key has already changed in memory.
  EXPECT_EQ(iswrite(h, rec(3, "A").data()), -1);
  EXPECT_EQ(iserror, ISEDUPL);
  EXPECT_EQ(iswrite(h, rec(1, "C").data()), -1);
  EXPECT_EQ(iserror, ISEDUPL);
  EXPECT_EQ(isrewrec(h, 2, rec(5, "A").data()), -1);
  EXPECT_EQ(iserror, ISEDUPL);
  EXPECT_EQ(fileBytes("R.idx"), idx);
  EXPECT_EQ(fileBytes("R.dat"), dat);
  EXPECT_EQ(faults(h), "");
  isamKey k = idKey(), n = nameKey();
  EXPECT_EQ(ids(h, &k), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{1, 2}));
}

TEST_F(WriteTest, RewriteWithoutKeyChangeTouchesNoIndexNode) {
  int h = twoIndexes();
  const auto nodes = fileBytes("R.idx", IS_NODESIZE);
  ASSERT_EQ(isrewrite(h, rec(2, "B", "new payload").data()), 0) << iserror;
  EXPECT_EQ(fileBytes("R.idx", IS_NODESIZE), nodes);
  Rec r{};
  ASSERT_EQ(isreadrec(h, r.data(), 2), 0);
  EXPECT_EQ(r.payload(), "new payload");
  // A changed second key moves the record in that index only.
  ASSERT_EQ(isrewrite(h, rec(1, "Z").data()), 0);
  isamKey n = nameKey();
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(faults(h), "");
}

TEST_F(WriteTest, RewriteFindsTheRecordByTheWholeKey) {
  isamKey k = nameKey();
  int h = table(k);
  write(h, rec(1, "ABCDaaaa"));
  Rec r = rec(0, "ABCD");
  ASSERT_EQ(isstart(h, &k, 4, r.data(), ISEQUAL), 0);
  // Shares the start's four bytes with the stored record, but is another key.
  EXPECT_EQ(isrewrite(h, rec(2, "ABCDzzzz").data()), -1);
  EXPECT_EQ(iserror, ISENOREC);
  EXPECT_EQ(isdelete(h, rec(2, "ABCDzzzz").data()), -1);
  EXPECT_EQ(iserror, ISENOREC);
  ASSERT_EQ(isreadrec(h, r.data(), 1), 0);
  EXPECT_EQ(r.id(), 1);
  // And a write of that key is no duplicate.
  EXPECT_EQ(iswrite(h, rec(3, "ABCDzzzz").data()), 0) << iserror;
}

TEST_F(WriteTest, RewriteErrors) {
  isamKey dups = idKey(ISKEY_DUPS);
  int h = table(dups);
  write(h, rec(1));
  EXPECT_EQ(isrewrite(h, rec(1).data()), -1);
  EXPECT_EQ(iserror, ISENOPRIM);
  for (int32_t n : {0, 2}) {
    EXPECT_EQ(isrewrec(h, n, rec(1).data()), -1);
    EXPECT_EQ(iserror, ISENOCURR);
  }
  int keys = isbuild(path("K").c_str(), 0, &dups, ISINOUT);
  EXPECT_EQ(isrewrec(keys, 1, rec(1).data()), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  EXPECT_EQ(iswritelock(keys, rec(1).data()), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

TEST_F(WriteTest, MaskedRewriteMovesTheRecordInAndOutOfIndexes) {
  isamKey k = idKey(), n = nameKey(ISKEY_DUPS);
  int h = table(k, ISINOUT | ISMASKED);
  addIndex(h, n);
  write(h, rec(1, "a"));
  write(h, rec(2, "b"));
  // The same keys under a mask that now excludes index 1: out of it.
  ASSERT_EQ(issetmask(h, 2), 0);
  ASSERT_EQ(isrewrec(h, 1, rec(1, "a").data()), 0) << iserror;
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2}));
  EXPECT_EQ(faults(h), "");
  // A read takes the slot's mask; a rewrite under it leaves index 1 alone.
  ASSERT_EQ(issetmask(h, 0), 0);
  Rec r{};
  ASSERT_EQ(isreadrec(h, r.data(), 1), 0);
  EXPECT_EQ(isgetmask(h), 2);
  ASSERT_EQ(isrewrec(h, 1, rec(1, "c").data()), 0) << iserror;
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2}));
  // Back in under a clear mask, with its new key.
  ASSERT_EQ(issetmask(h, 0), 0);
  ASSERT_EQ(isrewrec(h, 1, rec(1, "c").data()), 0) << iserror;
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2, 1}));
  ASSERT_EQ(isdelrec(h, 1), 0) << iserror;
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2}));
  EXPECT_EQ(faults(h), "");
}

TEST_F(WriteTest, StrictLockingWantsTheRecordLockedByThisHandle) {
  isamKey k = idKey();
  int a = table(k);
  write(a, rec(1));
  write(a, rec(2));
  int b = reopen();
  ASSERT_EQ(issetstrict(a, 1), 0);
  EXPECT_EQ(isrewrite(a, rec(1, "x").data()), -1);
  EXPECT_EQ(iserror, ISENOCURR);
  Rec r = rec(1);
  ASSERT_EQ(isread(a, r.data(), ISEQUAL | ISLOCK), 0);
  EXPECT_EQ(isrewrite(a, rec(1, "x").data()), 0) << iserror;
  // Another handle is refused while the lock lasts, strict or not.
  EXPECT_EQ(isrewrite(b, rec(1, "y").data()), -1);
  EXPECT_EQ(iserror, ISELOCKED);
}

TEST_F(WriteTest, WriteLockAndCurrentRecordWrites) {
  isamKey k = idKey();
  int a = table(k);
  int b = reopen();
  for (int32_t id : {10, 30}) write(a, rec(id));
  ASSERT_EQ(iswritelock(a, rec(20).data()), 0);
  EXPECT_EQ(isrecord, 3);
  Rec r = rec(20);
  EXPECT_EQ(isread(b, r.data(), ISEQUAL | 0x200), -1);
  EXPECT_EQ(iserror, ISELOCKED);
  ASSERT_EQ(iswrcurr(a, rec(25).data()), 0);
  ASSERT_EQ(isread(a, r.data(), ISNEXT), 0);
  EXPECT_EQ(r.id(), 30);
  // Rewrite the current record and move on: 20 -> 21, then 25 -> 26.
  r = rec(20);
  ASSERT_EQ(isstart(a, &k, 0, r.data(), ISEQUAL), 0);
  ASSERT_EQ(isread(a, r.data(), ISNEXT), 0);
  ASSERT_EQ(isrewcurrnext(b, rec(0).data()), -1);  // b stands on nothing yet
  ASSERT_EQ(isrewcurrnext(a, rec(21).data()), 0) << iserror;
  EXPECT_EQ(isrecord, 3);  // the record rewritten, not the one moved to
  ASSERT_EQ(isrewcurr(a, rec(26).data()), 0) << iserror;
  EXPECT_EQ(ids(a, &k), (std::vector<int32_t>{10, 21, 26, 30}));
  EXPECT_EQ(faults(a), "");
}

TEST_F(WriteTest, UniqueIdWrapsPastTheLargestValue) {
  isamKey k = idKey();
  int h = table(k);
  ASSERT_EQ(issetunique(h, INT32_MAX), 0);
  int32_t v = 0;
  ASSERT_EQ(isuniqueid(h, &v), 0);
  EXPECT_EQ(v, INT32_MAX);
  ASSERT_EQ(isuniqueid(h, &v), 0);
  EXPECT_EQ(v, 1);
}

TEST_F(WriteTest, NullKeysStayOutOfTheIndex) {
  isamKey k = idKey();
  int h = table(k);
  isamKey n = nameKey(ISKEY_NULLTEST | ISKEY_DUPS);
  n.parts[0].kind = static_cast<int16_t>(ISKIND_CHAR | (' ' << 8));
  addIndex(h, n);
  write(h, rec(1, ""));
  write(h, rec(2, "b"));
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2}));
  ASSERT_EQ(isrewrite(h, rec(1, "a").data()), 0);
  ASSERT_EQ(isrewrite(h, rec(2, "").data()), 0);
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{1}));
  ASSERT_EQ(isdelete(h, rec(2).data()), 0);
  EXPECT_EQ(faults(h), "");
}

// The leaf on disk after writes through the engine: a plain leaf fills to
// 127 entries of 8 bytes, the 128th splits it, and the root keeps its node.
TEST_F(WriteTest, LeafSplitsAtTheNodeFullBoundary) {
  isamKey k = idKey();
  int h = table(k);
  for (int32_t id = 2; id <= 254; id += 2) write(h, rec(id));
  std::vector<uint8_t> leaf = node(h, 0);
  EXPECT_EQ(isbe_get2(leaf.data()), 1018u);
  EXPECT_EQ(std::vector<uint8_t>(leaf.begin() + 2, leaf.begin() + 10),
            (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 1}));
  EXPECT_EQ(leaf[IS_NODESIZE - 2], 0);
  write(h, rec(3));  // not the greatest: the leaf splits in the middle
  std::vector<uint8_t> root = node(h, 0);
  EXPECT_EQ(root[IS_NODESIZE - 2], 1);
  ASSERT_EQ(isbe_get2(root.data()), 2u + 2 * 8);
  // Separator: the left node's last key, 63 entries + the new one.
  int32_t left = static_cast<int32_t>(isbe_get4(root.data() + 6));
  std::vector<uint8_t> all = fileBytes("R.idx");
  const uint8_t* l = all.data() + static_cast<size_t>(left - 1) * IS_NODESIZE;
  EXPECT_EQ(isbe_get2(l), 2u + 64 * 8);
  EXPECT_EQ(std::vector<uint8_t>(root.begin() + 2, root.begin() + 6), be4(126));
  EXPECT_EQ(faults(h), "");
}

// A write that splits a leaf, its file writes stopped after each number of
// writes: the slot comes before the entries pointing at it, new nodes before
// the nodes pointing at them, so the table stays sound for further changes.
#ifdef TOLMIX_FAULT_SEAM
TEST_F(WriteTest, InterruptedSplitLeavesNothingToBuildDamageOn) {
  for (long nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    isamKey k = idKey();
    std::string name = "S" + std::to_string(nth);
    int h = table(k, ISINOUT, name);
    for (int32_t id = 2; id <= 254; id += 2) write(h, rec(id));
    issystem_fault(ISO_WRITE, nth, EIO);
    int rc = iswrite(h, rec(3).data());
    issystem_nofaults();
    ASSERT_EQ(isclose(h), 0);
    h = reopen(name);
    ASSERT_GE(h, 0);
    EXPECT_EQ(damage(h), "") << rc;
    for (int32_t id = 5; id < 400; id += 2) write(h, rec(id));
    EXPECT_EQ(damage(h), "");
    ASSERT_EQ(isclose(h), 0);
  }
}
#endif  // TOLMIX_FAULT_SEAM

TEST_F(WriteTest, CompressedLeafBytes) {
  isamKey k = nameKey(ISKEY_LEADCOMP | ISKEY_TRAILCOMP);
  int h = table(k);
  write(h, rec(1, "ABCD"));
  write(h, rec(2, "ABCE"));
  std::vector<uint8_t> leaf = node(h, 0);
  std::vector<uint8_t> want = {0x00, 0x04, 'A', 'B', 'C', 'D', 0, 0, 0, 1,
                               0x03, 0x04, 'E', 0, 0, 0, 2};
  EXPECT_EQ(isbe_get2(leaf.data()), 2u + want.size());
  EXPECT_EQ(std::vector<uint8_t>(leaf.begin() + 2, leaf.begin() + 2 + static_cast<long>(want.size())), want);
}

TEST_F(WriteTest, DuplicateCompressedLeafBytes) {
  isamKey k = nameKey(ISKEY_DUPS | ISKEY_DUPCOMP);
  int h = table(k);
  for (int32_t id = 1; id <= 3; ++id) write(h, rec(id, "KEYKEYKE"));
  std::vector<uint8_t> leaf = node(h, 0);
  // The key once; the first two entries carry the repeat flag.
  std::vector<uint8_t> want = {'K', 'E', 'Y', 'K', 'E', 'Y', 'K', 'E', 0, 0, 0, 0, 0x80, 0, 0, 1,
                               0, 0, 0, 1, 0x80, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 3};
  EXPECT_EQ(isbe_get2(leaf.data()), 2u + want.size());
  EXPECT_EQ(std::vector<uint8_t>(leaf.begin() + 2, leaf.begin() + 2 + static_cast<long>(want.size())), want);
  // Deleting the middle one keeps the third readable.
  ASSERT_EQ(isdelrec(h, 2), 0);
  EXPECT_EQ(ids(h, &k), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(faults(h), "");
}

}  // namespace
