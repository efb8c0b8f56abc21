// The free lists of the index file: their node bytes, and damaged lists.
#include "isfixture.h"
#include "isam/engine/isrw.h"
#include "isam/engine/isentry.h"
#include "isam/engine/isfree.h"
#include "isam/file/isdata.h"
#include "isam/file/islock.h"

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes node(const Bytes& idx, int n) {
  return Bytes(idx.begin() + (n - 1) * 1024, idx.begin() + n * 1024);
}

Bytes head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

class FreeListTest : public ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    ASSERT_EQ(build(), 0);
  }
  // Runs list operations as a change: it ends as every change does, the
  // nodes it let go of pushed, then the lists and the header written.
  template <class Body>
  int change(Body&& body) {
    return inFrame(0, ISC_WRITE, [&](isfile* f) {
      islock_hdrexcl(f);
      isentry_refresh(f);
      body(f);
      isrw_flushfree(f);
      islock_hdrrelease(f);
    });
  }
  Bytes idx() const { return bytes(path("T.idx")); }
};

TEST_F(FreeListTest, FirstFreedNodeBecomesTheHeadAndIsHandedOutAgain) {
  int32_t n = 0;
  ASSERT_EQ(change([&](isfile* f) {
              n = isfree_pop(f, ISF_NODES);
              isfree_push(f, ISF_NODES, n);
            }),
            0);
  EXPECT_EQ(n, 4);
  Bytes b = idx();
  EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 41), (Bytes{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4}));
  Bytes n4 = node(b, 4);
  EXPECT_EQ(head(n4, 6), (Bytes{0, 6, 0, 0, 0, 0}));
  EXPECT_EQ(n4[1021], 0xFF);
  EXPECT_EQ(n4[1022], 0x7F);

  int32_t again = 0;
  ASSERT_EQ(change([&](isfile* f) { again = isfree_pop(f, ISF_NODES); }), 0);
  EXPECT_EQ(again, 4);
  b = idx();
  EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 33), (Bytes{0, 0, 0, 0}));
}

TEST_F(FreeListTest, SlotListTakesItsNodesFromTheNodeList) {
  ASSERT_EQ(change([&](isfile* f) {
              for (int i = 0; i < 3; ++i) isfree_pop(f, ISF_SLOTS);   // slots 1-3 exist
              isfree_push(f, ISF_SLOTS, 2);
              isfree_push(f, ISF_SLOTS, 3);
            }),
            0);
  Bytes b = idx();
  EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 41),
            (Bytes{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4}));
  EXPECT_EQ(head(node(b, 4), 14), (Bytes{0, 14, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3}));

  std::vector<int32_t> got;
  ASSERT_EQ(change([&](isfile* f) {
              got.push_back(isfree_pop(f, ISF_SLOTS));
              got.push_back(isfree_pop(f, ISF_SLOTS));
              got.push_back(isfree_pop(f, ISF_SLOTS));
            }),
            0);
  EXPECT_EQ(got, (std::vector<int32_t>{3, 2, 4}));
  b = idx();
  // The emptied slot-list node went to the node list.
  EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 33), (Bytes{0, 0, 0, 0, 0, 0, 0, 4}));
}

TEST_F(FreeListTest, FullHeadNodeStartsANewHeadThatLinksToIt) {
  ASSERT_EQ(change([&](isfile* f) {
              for (int i = 0; i < 255; ++i) isfree_pop(f, ISF_NODES);   // nodes 4-258
              for (int32_t n = 4; n <= 258; ++n) isfree_push(f, ISF_NODES, n);
            }),
            0);
  Bytes b = idx();
  EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 33), (Bytes{0, 0, 1, 2}));   // head 258
  Bytes full = node(b, 4);
  EXPECT_EQ(head(full, 10), (Bytes{0x03, 0xFA, 0, 0, 0, 0, 0, 0, 0, 5}));   // 253 entries
  Bytes fresh = node(b, 258);
  EXPECT_EQ(head(fresh, 6), (Bytes{0, 6, 0, 0, 0, 4}));
  int32_t count = -1;
  ASSERT_EQ(inFrame(0, ISC_READ, [&](isfile* f) { count = isfree_count(f, ISF_NODES, nullptr); }),
            0);
  EXPECT_EQ(count, 253);
}

// Damaged values read from the file: each ends the call with 105 and a
// report, never with a wild read or an endless walk.
struct Damage {
  const char* what;
  long offset;
  Bytes bytes;
  bool atOpen;   // found by the open; else by the next allocation
};

class DamageTest : public FreeListTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTest, IsReportedAsCorrupt) {
  const Damage& d = GetParam();
  // A node list: head 4 holding node 5.
  ASSERT_EQ(change([&](isfile* f) {
              isfree_pop(f, ISF_NODES);
              isfree_pop(f, ISF_NODES);
              isfree_push(f, ISF_NODES, 4);
              isfree_push(f, ISF_NODES, 5);
            }),
            0);
  ASSERT_EQ(iscloseall(), 0);
  poke(path("T.idx"), d.offset, d.bytes);
  reports_.clear();
  int h = isopen(path("T").c_str(), ISINOUT);
  if (d.atOpen) {
    EXPECT_EQ(h, -1) << d.what;
    EXPECT_EQ(iserror, ISEBADFILE) << d.what;
  } else {
    ASSERT_EQ(h, 0) << d.what;
    EXPECT_EQ(change([&](isfile* f) {
                isfree_pop(f, ISF_NODES);
                isfree_pop(f, ISF_NODES);
              }),
              -1)
        << d.what;
    EXPECT_EQ(iserror, ISEBADFILE) << d.what;
    int32_t v;
    EXPECT_EQ(isuniqueid(h, &v), 0) << d.what;   // the handle stays usable
  }
  ASSERT_FALSE(reports_.empty()) << d.what;
  EXPECT_EQ(reports_[0].rfind("fatal isam error ", 0), 0u) << reports_[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTest,
    ::testing::Values(Damage{"node size", 6, {0, 0}, true},
                      Damage{"list head past the highest node", 29, {0, 0, 0, 9}, true},
                      Damage{"highest node", 37, {0, 0, 0, 0}, true},
                      Damage{"key-description node", 15, {0x7F, 0, 0, 0}, true},
                      Damage{"serial width", 11, {0x40}, true},
                      Damage{"index count beside a bad serial width", 8, {0x01, 0x2C, 7, 0x40},
                             true},
                      Damage{"entry past the highest node", 3 * 1024 + 6, {0, 0, 0x10, 0}, false},
                      Damage{"used length", 3 * 1024, {0x04, 0}, false},
                      Damage{"used length not whole entries", 3 * 1024, {0, 9}, false},
                      Damage{"markers", 3 * 1024 + 1021, {0, 0}, false},
                      Damage{"next link", 3 * 1024 + 2, {0, 0, 0, 77}, false}));

TEST_F(FreeListTest, LoopingSlotListEndsWith105) {
  ASSERT_EQ(change([&](isfile* f) {
              isfree_pop(f, ISF_SLOTS);
              isdata_write(f, std::vector<char>(96, 'x').data(), 1);   // the slot on disk
              isdata_clear(f, 1);
              isfree_push(f, ISF_SLOTS, 1);   // slot-list head node 4
            }),
            0);
  ASSERT_EQ(iscloseall(), 0);
  poke(path("T.idx"), 3 * 1024 + 2, {0, 0, 0, 4});   // node 4 links to itself
  // With the highest node number as written the walk must not take the
  // header's word for how long a list can be; a highest node number past
  // what the index file holds is refused at open.
  poke(path("T.idx"), 37, {0x7F, 0xFF, 0xFF, 0xF0});
  EXPECT_EQ(isopen(path("T").c_str(), ISINOUT), -1);
  EXPECT_EQ(iserror, ISEBADFILE);
  for (Bytes highest : {Bytes{0, 0, 0, 4}}) {
    poke(path("T.idx"), 37, highest);
    ASSERT_EQ(isopen(path("T").c_str(), ISINOUT), 0);
    int32_t count = 0;
    EXPECT_EQ(inFrame(0, ISC_READ, [&](isfile* f) { count = isfree_count(f, ISF_SLOTS, nullptr); }),
              -1);
    EXPECT_EQ(iserror, ISEBADFILE);
    EXPECT_EQ(issetappend(0, 1), -1);
    EXPECT_EQ(iserror, ISEBADFILE);
    EXPECT_EQ(isioerror, 0);
    ASSERT_EQ(isclose(0), 0);
  }
}

TEST_F(FreeListTest, AppendOnlySwitch) {
  // Three slots on disk, the middle one deleted.
  Bytes slot(97, 'x');
  slot[96] = 0x0A;
  Bytes dat;
  for (int i = 0; i < 3; ++i) dat.insert(dat.end(), slot.begin(), slot.end());
  dat[97 + 96] = 0;
  {
    std::ofstream out(path("T.dat"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(dat.data()), static_cast<long>(dat.size()));
  }
  ASSERT_EQ(change([&](isfile* f) { f->slotfree.highestnum = 3; }), 0);
  ASSERT_EQ(issetappend(0, 1), 0);
  Bytes b = idx();
  EXPECT_EQ(b[1019], 2);   // header flag 2
  int32_t n = 0;
  ASSERT_EQ(change([&](isfile* f) {
              isfree_push(f, ISF_SLOTS, 2);   // lost while append-only
              n = isfree_pop(f, ISF_SLOTS);
            }),
            0);
  EXPECT_EQ(n, 4);
  ASSERT_EQ(change([&](isfile* f) { f->slotfree.highestnum = 3; }), 0);
  ASSERT_EQ(issetappend(0, 0), 0);   // the deleted slot is found by scanning
  ASSERT_EQ(change([&](isfile* f) { n = isfree_pop(f, ISF_SLOTS); }), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(idx()[1019], 0);
}

TEST_F(FreeListTest, AppendOnlyHoldsForHandlesOpenedBefore) {
  int other = isopen(path("T").c_str(), ISINOUT);
  ASSERT_EQ(other, 1);
  ASSERT_EQ(issetappend(0, 1), 0);
  ASSERT_EQ(idx()[1019], 2);
  // A change through the handle opened before keeps the table append-only.
  ASSERT_EQ(issetunique(other, 5), 0);
  EXPECT_EQ(idx()[1019], 2);
  EXPECT_TRUE(ishandlefile(other)->stateflags & ISS_APPEND);
  ASSERT_EQ(issetappend(0, 0), 0);
  ASSERT_EQ(issetunique(other, 6), 0);
  EXPECT_EQ(idx()[1019], 0);
  EXPECT_FALSE(ishandlefile(other)->stateflags & ISS_APPEND);
}

}  // namespace
