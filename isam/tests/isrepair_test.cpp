// Rebuilding a table from its data slots: every kind of damage the check
// finds in trees, slots and free lists is gone afterwards, and every live
// record is kept.
#include "isam/isrepair.h"
#include "isam/btree/isbe.h"
#include "isam/engine/isadmin.h"

#include <unistd.h>
#include "isam/tests/isrw_fixture.h"

namespace {

class RepairTest : public RecordTest {
 protected:
  // 200 records under a two-level id index and a name index; record 2
  // deleted; a unique id and a user area to keep.
  int sample() {
    // The checks here are EXPECT because the ASSERT macros return without a value, which a
    // function returning int does not allow.
    isamKey k = idKey();
    int h = table(k);
    isamKey n = nameKey(ISKEY_DUPS);
    EXPECT_EQ(isaddindex(h, &n), 0);
    for (int32_t id = 1; id <= 200; ++id) write(h, rec(id, id % 2 ? "odd" : "even"));
    EXPECT_EQ(isdelrec(h, 2), 0);
    EXPECT_EQ(issetunique(h, 4711), 0);
    return h;
  }
  // Reads the root number through the open handle, so it has to be called before isclose. Cursor 0
  // belongs to the id index, the one the table was built with.
  int32_t root(int h) const { return ishandlefile(h)->cursors[0]->key->root; }
  // Nodes count from 1: node 1 starts at offset 0, node 2 at IS_NODESIZE.
  static long nodeAt(int32_t n) { return static_cast<long>(n - 1) * IS_NODESIZE; }
  // A slot is the record plus one mark byte, so slot 5 starts at 4 * (kRecLen + 1) and its mark
  // lies kRecLen further on.
  static long slotAt(int32_t n) { return static_cast<long>(n - 1) * (kRecLen + 1); }
  // Takes the child pointer of the root's first entry: 2 bytes of used length, a 4-byte key, then
  // the pointer at offset 6. This is a leaf only while the tree has exactly two levels, which is
  // why sample writes 200 records.
  int32_t firstLeaf(int h) const {
    std::vector<uint8_t> r = fileBytes("R.idx", static_cast<size_t>(nodeAt(root(h))));
    return static_cast<int32_t>(isbe_get4(r.data() + 2 + 4));
  }
  // A check that fails gives -1, so it cannot pass for a table with no lost nodes.
  static int32_t lostNodes(int h) {
    ischeckreport report;
    return ischeck(h, &report) < 0 ? -1 : report.leakednodes;
  }
};

TEST_F(RepairTest, EachKindOfDamageIsRebuiltAway) {
  // Chooses the file to damage and the base that offset counts from: a slot in the data file, or a
  // node or the header in the index file.
  enum Where { NONE, SLOT, LEAF, ROOT, HEADER };
  struct Case {
    const char* what;
    Where where;
    int32_t slot;
    long offset;
    std::vector<uint8_t> bytes;  // empty: the first leaf's number
  };
  // Two of these traced: byte 2 of slot 7 set to 0x70 turns id 7 into 0x7007, or 28679, while the
  // index still files it under 7. In the first leaf, offset 13 is the last byte of the second key,
  // so id 3 becomes 127 and stands before 4.
  const Case cases[] = {
      {"a sound table", NONE, 0, 0, {}},
      {"an entry on a deleted slot", SLOT, 5, kRecLen, {0}},
      {"a live slot on the free list", SLOT, 2, kRecLen, {0x0A}},
      {"a record filed under another key", SLOT, 7, 2, {0x70}},
      {"leaf entries out of order", LEAF, 0, 2 + 8 + 3, {0x7F}},
      {"a root at the wrong level", ROOT, 0, IS_NODESIZE - 2, {2}},
      {"the free node list on a leaf", HEADER, 0, 29, {}},
      {"the highest node number gone", HEADER, 0, 37, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int h = sample();
    int32_t leaf = firstLeaf(h);
    std::vector<uint8_t> b = c.bytes;
    // The sound table has no bytes either and passes through here, but NONE writes nothing. Only
    // the low two bytes of the leaf number are filled in, high byte first.
    if (b.empty())
      for (uint8_t byte : {0, 0, leaf >> 8 & 0xFF, leaf & 0xFF}) b.push_back(byte);
    // Worked out before isclose, since root needs the open handle.
    const long at = c.where == SLOT ? slotAt(c.slot) : c.where == LEAF ? nodeAt(leaf) : c.where == ROOT ? nodeAt(root(h)) : 0;
    ASSERT_EQ(isclose(h), 0);
    if (c.where == SLOT) poke(path("R.dat"), at + c.offset, b);
    else if (c.where != NONE) poke(path("R.idx"), at + c.offset, b);
    // Listed after the damage, because the data slots decide what the rebuilt table holds: slot 7
    // is expected back with id 28679, and slot 5, once marked deleted, not at all.
    const std::vector<int32_t> live = liveSlots("R");

    isrepairreport report;
    ASSERT_EQ(isrepair(path("R").c_str(), &report), 0) << iserror;
    EXPECT_EQ(report.slots, 200);
    EXPECT_EQ(report.live, static_cast<int32_t>(live.size()));
    EXPECT_EQ(report.kept, report.live);
    EXPECT_EQ(report.indexes, 2);
    EXPECT_TRUE(report.dropped.empty());
    h = reopen();
    EXPECT_EQ(faults(h), "");
    EXPECT_EQ(lostNodes(h), 0);
    EXPECT_EQ(ids(h, nullptr), live);
    isamKey k = idKey();
    std::vector<int32_t> sorted = live;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ids(h, &k), sorted);
    int32_t unique = 0;
    EXPECT_EQ(isuniqueid(h, &unique), 0);
    EXPECT_EQ(unique, 4711);
    // Nothing is left beside the table.
    for (const char* prefix : {"isr", "isa"})
      for (const char* ext : {".idx", ".dat", ".lck"})
        EXPECT_FALSE(exists(isadmin_tempname(path("R"), prefix) + ext)) << prefix << ext;
    // The rebuilt table must also take new records. No case uses id 500, so the id index accepts
    // it.
    write(h, rec(500, "new"));
    EXPECT_EQ(faults(h), "");
    iscloseall();
    // The next case builds R again from nothing.
    ASSERT_EQ(iserase(path("R").c_str()), 0);
  }
}

// Each record keeps its mask, and so stays out of the indexes it was out
// of.
TEST_F(RepairTest, MasksTravelWithTheirRecords) {
  isamKey k = idKey();
  int h = table(k, ISINOUT | ISMASKED);
  isamKey n = nameKey(ISKEY_DUPS);
  ASSERT_EQ(isaddindex(h, &n), 0);
  for (int32_t id = 1; id <= 6; ++id) {
    // Set before each write, as the mask goes with the record written. Value 2 keeps odd ids out
    // of the second index, the name index, while the id index still lists all six.
    issetmask(h, id % 2 ? 2 : 0);
    write(h, rec(id, "x"));
  }
  ASSERT_EQ(isclose(h), 0);
  ASSERT_EQ(isrepair(path("R").c_str(), nullptr), 0) << iserror;
  h = reopen();
  EXPECT_TRUE(ishandlefile(h)->masked());
  EXPECT_EQ(faults(h), "");
  EXPECT_EQ(ids(h, &n), (std::vector<int32_t>{2, 4, 6}));
  EXPECT_EQ(ids(h, &k), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(RepairTest, RepeatedKeysAreLeftOutAndListed) {
  int h = sample();
  ASSERT_EQ(isclose(h), 0);
  // Record 9 takes record 8's id.
  poke(path("R.dat"), slotAt(9), {0, 0, 0, 8});
  isrepairreport report;
  ASSERT_EQ(isrepair(path("R").c_str(), &report), 0) << iserror;
  // 200 slots less deleted record 2 leave 199 live. Slots 8 and 9 now share id 8: the earlier slot
  // keeps it and slot 9 is left out, so 198 are kept.
  EXPECT_EQ(report.live, 199);
  EXPECT_EQ(report.kept, 198);
  EXPECT_EQ(report.dropped, (std::vector<std::string>{"slot 9: its key repeats in an index without duplicates"}));
  h = reopen();
  EXPECT_EQ(faults(h), "");
}

TEST_F(RepairTest, RefusalsLeaveTheTable) {
  int h = sample();
  // Open by a handle: the table is not held alone.
  EXPECT_EQ(isrepair(path("R").c_str(), nullptr), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  ASSERT_EQ(isclose(h), 0);
  const std::vector<uint8_t> before = bytes(path("R.idx"));
  struct Case {
    const char* what;
    long offset;
    std::vector<uint8_t> bytes;
    int error;
  };
  const Case cases[] = {
      {"the node size", 6, {0, 0x10}, ISEBADFILE},
      {"the key-description node", 15, {0, 0, 0x7F, 0}, ISEBADFILE},
      {"a key description past the record", IS_NODESIZE + 6 + 7 + 2, {0x7F, 0}, ISEBADKEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    poke(path("R.idx"), c.offset, c.bytes);
    const std::vector<uint8_t> damaged = bytes(path("R.idx"));
    EXPECT_EQ(isrepair(path("R").c_str(), nullptr), -1);
    EXPECT_EQ(iserror, c.error);
    // Compared with the damaged bytes, not the sound ones: a refusal must not change the file even
    // in part.
    EXPECT_EQ(bytes(path("R.idx")), damaged);
    // Writes the whole sound image back from offset 0, so each case meets only its own damage.
    poke(path("R.idx"), 0, before);
  }
  // A data file that ends inside a slot: the header's layout is not the
  // data's.
  {
    // The stream is a temporary and closes at the end of this statement, so the extra byte is in
    // the file before it is read back.
    std::ofstream(path("R.dat"), std::ios::app | std::ios::binary) << 'x';
    const std::vector<uint8_t> dat = bytes(path("R.dat"));
    EXPECT_EQ(isrepair(path("R").c_str(), nullptr), -1);
    EXPECT_EQ(iserror, ISEBADFILE);
    EXPECT_EQ(bytes(path("R.dat")), dat);
    EXPECT_EQ(bytes(path("R.idx")), before);
  }
  // A temporary table a crash left where the rebuild would go is neither
  // built over nor taken.
  {
    const std::string left = isadmin_tempname(path("R"), "isr");
    isamKey k = idKey();
    // A real table under the temporary name, so the comparisons below would show either of its
    // files being overwritten.
    int t = isbuild(left.c_str(), kRecLen, &k, ISINOUT);
    write(t, rec(1, "left"));
    ASSERT_EQ(isclose(t), 0);
    const std::vector<uint8_t> leftIdx = bytes(left + ".idx"), leftDat = bytes(left + ".dat");
    poke(path("R.idx"), 0, before);
    // Cuts off the byte added above. With it still there, the repair could stop on ISEBADFILE and
    // not reach the name clash.
    ASSERT_EQ(::truncate(path("R.dat").c_str(), 200 * (kRecLen + 1)), 0);
    EXPECT_EQ(isrepair(path("R").c_str(), nullptr), -1);
    EXPECT_EQ(iserror, EEXIST);
    EXPECT_EQ(bytes(left + ".idx"), leftIdx);
    EXPECT_EQ(bytes(left + ".dat"), leftDat);
    EXPECT_EQ(bytes(path("R.idx")), before);
    ASSERT_EQ(iserase(left.c_str()), 0);
  }
  EXPECT_EQ(isrepair(path("R-none").c_str(), nullptr), -1);
  EXPECT_EQ(iserror, ENOENT);
  EXPECT_EQ(isrepair("", nullptr), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

}  // namespace
