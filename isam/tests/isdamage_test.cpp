// Tables whose header and free-list bytes are damaged at random: opening
// them and the administration calls end with a clean error (or succeed),
// never with a crash or a wait without end.
#include "isfixture.h"
#include "isam/file/isfile.h"
#include "isam/engine/isheader.h"
#include "isam/engine/isfree.h"
#include "isam/file/islock.h"
#include "isam/engine/isadmin.h"
#include "isam/btree/isbe.h"
#include "isam/ischeck.h"
#include "isam/isrepair.h"

#include <cerrno>
#include <random>
#include <set>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;

class RandomDamageTest : public ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    ASSERT_EQ(build(), 0);
    // Three live slots, both free lists in use: the node list holds two
    // nodes, the slot list (in a node of its own) slot 2.
    Bytes slot(97, 'r');
    slot[96] = 0x0A;
    for (int i = 0; i < 3; ++i) dat_.insert(dat_.end(), slot.begin(), slot.end());
    dat_[97 + 96] = 0;
    write(path("T.dat"), dat_);
    ASSERT_EQ(inFrame(0, ISC_WRITE, [](isfile* f) {
                islock_hdrexcl(f);
                for (int i = 0; i < 3; ++i) isfree_pop(f, ISF_NODES);   // nodes 4-6
                for (int i = 0; i < 3; ++i) isfree_pop(f, ISF_SLOTS);   // slots 1-3
                isfree_push(f, ISF_NODES, 4);
                isfree_push(f, ISF_NODES, 5);
                isfree_push(f, ISF_NODES, 6);
                isfree_push(f, ISF_SLOTS, 2);
                isfree_flush(f);
                isheader_write(f);
                islock_hdrrelease(f);
              }),
              0);
    ASSERT_EQ(iscloseall(), 0);
    idx_ = bytes(path("T.idx"));
    slotHead_ = isbe_get4(idx_.data() + 25);
    nodeHead_ = isbe_get4(idx_.data() + 29);
    ASSERT_NE(slotHead_, 0);
    ASSERT_NE(nodeHead_, 0);
    ASSERT_GE(idx_.size(), static_cast<size_t>(slotHead_) * 1024);
  }

  static void write(const std::string& file, const Bytes& b) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  }

  Bytes idx_, dat_;
  int32_t slotHead_ = 0, nodeHead_ = 0;
};

TEST_F(RandomDamageTest, OpenAndAdministrationEndCleanly) {
  // Byte offsets of the numbers the header holds.
  const std::vector<int> fields = {6,  7,  8,  9,  11, 13, 14, 15, 16, 17, 18, 25, 26,
                                   27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                   40, 41, 44, 45, 48, 59, 60, 1018, 1019};
  // What a damaged table may answer: corrupt, a bad argument or key found in
  // the file, no such record, or a transfer beyond the end of a file.
  const std::set<int> clean = {ISEBADARG, ISEBADKEY, ISEBADFILE, ISENOCURR, EIO, EFBIG, EINVAL};
  std::mt19937 rng(20261218);
  issetwait(50, 50);
  for (int round = 0; round < 300; ++round) {
    Bytes idx = idx_;
    std::ostringstream what;
    what << "round " << round << ":";
    int hits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < hits; ++i) {
      size_t at;
      switch (rng() % 4) {
        case 0:
        case 1: at = static_cast<size_t>(fields[rng() % fields.size()]); break;
        case 2: at = rng() % 1024; break;
        default: {
          // The head of either list: its length, link, first entries, markers.
          int32_t node = rng() % 2 ? slotHead_ : nodeHead_;
          size_t in = rng() % 3 ? rng() % 18 : 1021 + rng() % 2;
          at = static_cast<size_t>(node - 1) * 1024 + in;
        }
      }
      uint8_t v = static_cast<uint8_t>(rng() % 3 ? rng() : (rng() % 2 ? 0 : 0xFF));
      idx[at] = v;
      what << " [" << at << "]=" << int(v);
    }
    for (const char* left : {"T.dat", "U.idx", "U.dat"}) ::unlink(path(left).c_str());
    write(path("T.idx"), idx);
    write(path("T.dat"), dat_);

    std::vector<std::string> answers;
    auto check = [&](const char* call, int result) {
      if (result == 0) return;
      if (result != -1 || !clean.count(iserror))
        answers.push_back(std::string(call) + " " + std::to_string(result) + "/" +
                          std::to_string(iserror));
    };
    int h = isopen(path("T").c_str(), ISINOUT);
    check("isopen", h >= 0 ? 0 : h);
    if (h >= 0) {
      int32_t v = 0;
      check("issetappend 1", issetappend(h, 1));
      check("issetappend 0", issetappend(h, 0));
      check("isuniqueid", isuniqueid(h, &v));
      check("issetunique", issetunique(h, 9));
      check("issetlockmode", issetlockmode(h, ISAUTOLOCK));
      check("isclose", isclose(h));
    }
    int x = isopen(path("T").c_str(), ISINOUT | ISEXCLLOCK);
    check("isopen exclusive", x >= 0 ? 0 : x);
    if (x >= 0) check("issetappend 1", issetappend(x, 1));
    iscloseall();
    int renamed = isrename(path("T").c_str(), path("U").c_str());
    check("isrename", renamed);
    check("iserase", iserase(path(renamed == 0 ? "U" : "T").c_str()));
    EXPECT_TRUE(answers.empty()) << what.str() << " " << ::testing::PrintToString(answers);
    for (const isfileentry& e : isfiletab) EXPECT_EQ(e.file, nullptr) << what.str();
  }
}

// A repair of such a table either rebuilds it sound, with the one record
// its data file holds under the key (the other live slot repeats it), or
// refuses with a clean error and leaves both files as they were.
TEST_F(RandomDamageTest, RepairRebuildsOrRefusesCleanly) {
  const std::set<int> clean = {ISEBADARG, ISEBADKEY, ISEBADFILE, EIO, EFBIG, EINVAL};
  std::mt19937 rng(20261219);
  int rebuilt = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes idx = idx_;
    std::ostringstream what;
    what << "round " << round << ":";
    for (int i = 0, hits = 1 + static_cast<int>(rng() % 4); i < hits; ++i) {
      size_t at = rng() % 3 ? rng() % 64 : rng() % idx.size();
      idx[at] = static_cast<uint8_t>(rng());
      what << " [" << at << "]=" << int(idx[at]);
    }
    write(path("T.idx"), idx);
    write(path("T.dat"), dat_);
    isrepairreport report;
    if (isrepair(path("T").c_str(), &report) == 0) {
      ++rebuilt;
      EXPECT_EQ(report.live, 2) << what.str();
      EXPECT_EQ(report.kept, 1) << what.str();
      int h = isopen(path("T").c_str(), ISINOUT);
      ASSERT_GE(h, 0) << what.str() << " " << iserror;
      ischeckreport check;
      EXPECT_EQ(ischeck(h, &check), 0) << what.str();
      EXPECT_TRUE(check.faults.empty() && check.leaks.empty()) << what.str();
      EXPECT_EQ(check.leakednodes, 0) << what.str();
      EXPECT_EQ(check.liverecords, 1) << what.str();
      EXPECT_EQ(isclose(h), 0);
    } else {
      EXPECT_TRUE(clean.count(iserror)) << what.str() << " " << iserror;
      EXPECT_EQ(bytes(path("T.idx")), idx) << what.str();
      EXPECT_EQ(bytes(path("T.dat")), dat_) << what.str();
    }
    for (const isfileentry& e : isfiletab) EXPECT_EQ(e.file, nullptr) << what.str();
  }
  // Most damage lies outside what a rebuild needs.
  EXPECT_GT(rebuilt, 150);
}

}  // namespace
