// Changes cut short by a crash: a child process runs each change with the
// process ended at its nth file write, for every n until the change
// completes. The table it leaves, once opened again, holds no damage and
// no leak, and is as it was before the change or as the change leaves it;
// further changes keep it sound.
#include "isam/tests/iscut_fixture.h"
#include "isam/file/issystem.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

class CrashTest : public CutTest {
 protected:
  // Runs op on table C in a child that ends at the nth write; the child's
  // exit status: 9 when it ended there, 0 when the change completed first.
  int runCut(const Op& op, long nth) {
    return CutTest::runCut([this] { return isopen(path("C").c_str(), ISINOUT); }, op, nth);
  }
};

TEST_F(CrashTest, EveryWriteOfEveryChangeCut) {
  const std::vector<Op> all = ops();
  int h = base("B");
  ASSERT_EQ(isclose(h), 0);
  for (size_t k = 0; k < all.size(); ++k) {
    // The table before and after the change, run whole on a copy.
    copyTable("B", "D");
    h = reopen("D");
    const std::string before = contents(h);
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    const std::string after = contents(h);
    ASSERT_EQ(isclose(h), 0);
    int status = 9;
    long nth = 1;
    for (; status == 9 && nth < 30; ++nth) {
      SCOPED_TRACE(std::string(all[k].what) + ", cut at write " + std::to_string(nth));
      copyTable("B", "C");
      status = runCut(all[k], nth);
      ASSERT_TRUE(status == 9 || status == 0) << status;
      h = reopen("C");
      ASSERT_GE(h, 0);
      const std::string now = contents(h);
      EXPECT_TRUE(now == before || now == after) << now;
      if (status == 0) {
        EXPECT_EQ(now, after);
      }
      if (all[k].after) all[k].after(*this, h);
      soundAfter(h);
      ASSERT_EQ(isclose(h), 0);
    }
    EXPECT_EQ(status, 0);
    EXPECT_GT(nth, 3) << all[k].what << " wrote too little to cut";
    h = reopen("B");
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    ASSERT_EQ(isclose(h), 0);
  }
}

// What a crash leaves, leaks included, a repair rebuilds away: the table
// holds every live slot's record, in every index, and no node is lost.
TEST_F(CrashTest, RepairRecoversWhatACutLeft) {
  const std::vector<Op> all = ops();
  int h = base("B");
  ASSERT_EQ(isclose(h), 0);
  int leaky = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    int status = 9;
    for (long nth = 1; status == 9 && nth < 30; ++nth) {
      SCOPED_TRACE(std::string(all[k].what) + ", cut at write " + std::to_string(nth));
      copyTable("B", "C");
      status = runCut(all[k], nth);
      ASSERT_TRUE(status == 9 || status == 0) << status;
      dropLeftovers();
      h = reopen("C");
      ischeckreport before;
      ASSERT_GE(ischeck(h, &before), 0);
      if (!before.leaks.empty() || before.leakednodes) ++leaky;
      ASSERT_EQ(isclose(h), 0);
      std::vector<int32_t> live = liveSlots("C");
      isrepairreport report;
      ASSERT_EQ(isrepair(path("C").c_str(), &report), 0) << iserror;
      EXPECT_EQ(report.kept, static_cast<int32_t>(live.size()));
      h = reopen("C");
      ischeckreport after;
      EXPECT_EQ(ischeck(h, &after), 0);
      EXPECT_EQ(faults(h), "");
      EXPECT_EQ(after.leakednodes, 0);
      EXPECT_EQ(ids(h, nullptr), live);
      ASSERT_EQ(isclose(h), 0);
    }
    h = reopen("B");
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    ASSERT_EQ(isclose(h), 0);
  }
  // With the journal no cut leaves a leak for the repair to recover.
  EXPECT_EQ(leaky, 0);
}

}  // namespace
