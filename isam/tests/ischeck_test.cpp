// The consistency check against tables damaged on purpose, one fault each,
// and against leaks.
#include "isam/engine/isrw.h"
#include "isam/tests/isrw_fixture.h"
#include "isam/engine/isentry.h"
#include "isam/engine/isfree.h"
#include "isam/file/islock.h"
#include "isam/engine/ispath.h"
#include "isam/tests/isfile_tree.h"
#include "isam/file/isidxio.h"

#include <filesystem>

namespace {

class CheckTest : public RecordTest {
 protected:
  // 200 records under a two-level id index; record 2 deleted.
  int sample() {
    isamKey k = idKey();
    int h = table(k);
    for (int32_t id = 1; id <= 200; ++id) write(h, rec(id));
    EXPECT_EQ(isdelrec(h, 2), 0);
    return h;
  }
  int32_t root(int h) const { return ishandlefile(h)->cursors[0]->key->root; }
  long nodeAt(int32_t n) const { return static_cast<long>(n - 1) * IS_NODESIZE; }
  static long slotAt(int32_t n) { return static_cast<long>(n - 1) * (kRecLen + 1); }
  int32_t firstLeaf(int h) const {
    std::vector<uint8_t> r = fileBytes("R.idx", static_cast<size_t>(nodeAt(root(h))));
    return static_cast<int32_t>(isbe_get4(r.data() + 2 + 4));
  }
};

TEST_F(CheckTest, SoundTableHasNoFaults) {
  int h = sample();
  ischeckreport report;
  EXPECT_EQ(ischeck(h, &report), 0);
  EXPECT_TRUE(report.faults.empty());
  EXPECT_EQ(report.liverecords, 199);
  EXPECT_EQ(report.treenodes, 3);
  EXPECT_EQ(report.leakednodes, 0);
  EXPECT_EQ(ischeck(h + 7, nullptr), -1);
  EXPECT_EQ(iserror, ISENOTOPEN);
}

// A node neither reachable nor free is a leak: counted on its own, with the
// check's return still 0; a live record missing from an index is damage.
TEST_F(CheckTest, LeaksAreReportedApartFromDamage) {
  int h = sample();
  ASSERT_EQ(inFrame(h, ISC_WRITE, [](isfile* f) {
              islock_hdrexcl(f);
              isentry_refresh(f);
              iscursor* c = f->cursors[0];
              Rec r = rec(5);
              uint8_t key[ISKEY_MAXLEN];
              iskey_build(c, key, reinterpret_cast<const uint8_t*>(r.data()));
              isshrink_delete(f, c, key, 5);
              // A node the file holds, neither reachable nor free.
              std::vector<uint8_t> zero(IS_NODESIZE, 0);
              isidxio_write(f, zero.data(), isfree_pop(f, ISF_NODES));
              isrw_flushindexes(f);
              isrw_flushfree(f);
              islock_hdrrelease(f);
            }),
            0);
  ischeckreport report;
  EXPECT_EQ(ischeck(h, &report), 1);
  EXPECT_EQ(report.faults, (std::vector<std::string>{"index 0: record 5 has 0 entries"}));
  EXPECT_TRUE(report.leaks.empty());
  EXPECT_EQ(report.unindexed, 1);
  EXPECT_EQ(report.leakednodes, 1);
}

// A header that counts a slot the data file lacks, or a node past the index
// file's end that is not free, is damage; the files holding all is not. A
// header read anew that names more nodes than the index file holds is
// refused before the check walks anything (105).
TEST_F(CheckTest, HeaderCountingWhatTheFilesLackIsDamage) {
  struct Case {
    long cutSlot;     // bytes taken off the data file's end
    int moreNodes;    // added to the header's highest node number
    const char* fault;  // none: sound, or refused when moreNodes
  };
  const Case cases[] = {
      {0, 0, nullptr},
      {1, 0, "header: counts 200 slots, the data file holds 199"},
      {0, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cutSlot) + " " + std::to_string(c.moreNodes));
    int h = sample();
    const std::vector<uint8_t> dat = fileBytes("R.dat");
    std::filesystem::resize_file(path("R.dat"), dat.size() - static_cast<size_t>(c.cutSlot));
    if (c.moreNodes) {
      const std::vector<uint8_t> idx = fileBytes("R.idx");
      uint32_t highest = static_cast<uint32_t>(isbe_get4(idx.data() + 37)) + static_cast<uint32_t>(c.moreNodes);
      uint8_t b[4];
      isbe_put4(highest, b);
      poke(path("R.idx"), 37, {b[0], b[1], b[2], b[3]});
    }
    ischeckreport report;
    const int rc = ischeck(h, &report);
    std::string all;
    for (const std::string& f : report.faults) all += f + "\n";
    if (c.moreNodes) {
      EXPECT_EQ(rc, -1) << all;
      EXPECT_EQ(iserror, ISEBADFILE);
    } else if (!c.fault) {
      EXPECT_EQ(rc, 0) << all;
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_NE(all.find(c.fault), std::string::npos) << all;
    }
    iscloseall();
    ASSERT_EQ(iserase(path("R").c_str()), 0);
  }
}

TEST_F(CheckTest, FindsEachKindOfDamage) {
  enum Where { SLOT, LEAF, ROOT, HEADER };
  struct Case {
    const char* fault;
    Where where;
    int32_t slot;
    long offset;
    std::vector<uint8_t> bytes;  // empty: the first leaf's number
  };
  const Case cases[] = {
      {"points at deleted slot 5", SLOT, 5, kRecLen, {0}},
      {"free slot list: slot 2 is live", SLOT, 2, kRecLen, {0x0A}},
      {"record 7 is filed under another key", SLOT, 7, 3, {0x70}},
      // The first leaf's second key becomes greater than its third.
      {"entries out of order", LEAF, 0, 2 + 8 + 3, {0x7F}},
      {"level out of place", ROOT, 0, IS_NODESIZE - 2, {2}},
      // The node free list's head becomes the first leaf.
      {"already belongs to an index tree", HEADER, 0, 29, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    int h = sample();
    ASSERT_EQ(faults(h), "");
    int32_t leaf = firstLeaf(h);
    std::vector<uint8_t> b = c.bytes;
    if (b.empty()) {
      for (uint8_t byte : {0, 0, leaf >> 8 & 0xFF, leaf & 0xFF}) b.push_back(byte);
    }
    if (c.where == SLOT)
      poke(path("R.dat"), slotAt(c.slot) + c.offset, b);
    else
      poke(path("R.idx"), (c.where == LEAF ? nodeAt(leaf) : c.where == ROOT ? nodeAt(root(h)) : 0) + c.offset, b);
    // The check reads the files itself, past whatever the handle holds.
    ischeckreport report;
    EXPECT_EQ(ischeck(h, &report), 1);
    std::string all;
    for (const std::string& f : report.faults) all += f + "\n";
    EXPECT_NE(all.find(c.fault), std::string::npos) << all;
    iscloseall();
    ASSERT_EQ(iserase(path("R").c_str()), 0);
  }
}

}  // namespace
