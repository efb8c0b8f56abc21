// Adding an index: existing records are entered into it, and a refused
// index leaves the table as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "isam/isam.h"
#include "isam/engine/ischeck.h"
#include "isam/btree/iskey.h"
#include "isam/tests/scratchdir.h"

namespace {

constexpr int kRecLen = 16;

isamKey longKey(int16_t start, int16_t flags = 0) {
  isamKey k{};
  k.flags = flags;
  k.nparts = 1;
  k.parts[0] = iskeypart{start, 4, ISKIND_LONG};
  return k;
}

class AddIndexTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    name_ = host_ + "/T";
    isamKey k = longKey(0);
    h_ = isbuild(name_.c_str(), kRecLen, &k, ISINOUT | ISEXCLLOCK);
    ASSERT_GE(h_, 0) << iserror;
  }
  void put(int32_t a, int32_t b) {
    char r[kRecLen] = {};
    isputlong(a, r);
    isputlong(b, r + 4);
    ASSERT_EQ(iswrite(h_, r), 0) << iserror;
  }
  std::string idx() const {
    std::ifstream in(name_ + ".idx", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void expectSound() {
    ischeckreport report;
    EXPECT_EQ(ischeck(h_, &report), 0);
    for (const std::string& f : report.faults) ADD_FAILURE() << f;
    EXPECT_EQ(report.leakednodes, 0);
  }
  std::string name_;
  int h_ = -1;
};

TEST_F(AddIndexTest, ExistingRecordsAreEnteredInTheNewOrder) {
  put(1, 30);
  put(2, 10);
  put(3, 20);
  isamKey second = longKey(4, ISKEY_DUPS);
  ASSERT_EQ(isaddindex(h_, &second), 0) << iserror;
  put(4, 15);
  char r[kRecLen] = {};
  ASSERT_EQ(isstart(h_, &second, 0, r, ISFIRST), 0) << iserror;
  int32_t order[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(isread(h_, r, i == 0 ? ISFIRST : ISNEXT), 0) << iserror;
    order[i] = isgetlong(r);
  }
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 4);
  EXPECT_EQ(order[2], 3);
  EXPECT_EQ(order[3], 1);
  expectSound();
  // The description is stored: a new open finds both indexes.
  ASSERT_EQ(isclose(h_), 0);
  h_ = isopen(name_.c_str(), ISINOUT);
  ASSERT_GE(h_, 0);
  EXPECT_EQ(isstart(h_, &second, 0, r, ISFIRST), 0) << iserror;
}

TEST_F(AddIndexTest, RefusedIndexesLeaveTheTable) {
  put(1, 7);
  put(2, 7);
  const std::string before = idx();
  struct Case {
    isamKey key;
    int error;
  } cases[] = {
      {longKey(4), ISEDUPL},         // two records share the new key
      {longKey(0), ISEKEXISTS},      // the primary index again
      {isamKey{}, ISEPRIMKEY},       // no parts on a table with indexes
      {longKey(14), ISEBADKEY},      // past the record's end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isaddindex(h_, &c.key), -1);
    EXPECT_EQ(iserror, c.error);
    EXPECT_EQ(idx(), before);
  }
  expectSound();
}

}  // namespace

namespace {

// Records whose mask keeps them out of the new index may share its key.
TEST_F(AddIndexTest, LeavesOutRecordsTheirMaskExcludes) {
  const std::string name = host_ + "/M";
  isamKey first = longKey(0);
  int h = isbuild(name.c_str(), kRecLen, &first, ISINOUT | ISEXCLLOCK | ISMASKED);
  ASSERT_GE(h, 0) << iserror;
  char r[kRecLen] = {};
  ASSERT_EQ(issetmask(h, 2), 0);   // out of index 1
  for (int32_t a : {1, 2}) {
    isputlong(a, r);
    isputlong(7, r + 4);
    ASSERT_EQ(iswrite(h, r), 0) << iserror;
  }
  ASSERT_EQ(issetmask(h, 0), 0);
  isputlong(3, r);
  isputlong(8, r + 4);
  ASSERT_EQ(iswrite(h, r), 0) << iserror;

  isamKey second = longKey(4);   // no duplicates
  ASSERT_EQ(isaddindex(h, &second), 0) << iserror;
  ASSERT_EQ(isstart(h, &second, 0, r, ISFIRST), 0) << iserror;
  ASSERT_EQ(isread(h, r, ISFIRST), 0) << iserror;
  EXPECT_EQ(isgetlong(r), 3);
  EXPECT_EQ(isread(h, r, ISNEXT), -1);
  ischeckreport report;
  EXPECT_EQ(ischeck(h, &report), 0);
  for (const std::string& f : report.faults) ADD_FAILURE() << f;
  isclose(h);
}

}  // namespace
