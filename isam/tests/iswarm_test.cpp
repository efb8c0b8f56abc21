// Changes made by a handle that has changed the table often enough to
// write through the files' mappings instead of with system calls: cut
// short by a crash at each of their writes, or failing there, they leave
// the table as it was before or as the change leaves it, sound.
#include "isam/tests/iscut_fixture.h"
#include "isam/file/issystem.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#ifdef TOLMIX_FAULT_SEAM

namespace {

class WarmTest : public CutTest {
 protected:
  // Opens table C and rewrites one record back and forth until the handle
  // writes through its mappings; the table's records end as they were.
  int warmHandle() {
    const int h = isopen(path("C").c_str(), ISINOUT);
    if (h < 0) return h;
    for (int i = 0; i < 12; ++i) {
      if (isrewrite(h, rec(200, "n200", "warm").data()) != 0) return -1;
      if (isrewrite(h, rec(200, "n200").data()) != 0) return -1;
    }
    return h;
  }

  // Write system calls this process has made (/proc/self/io).
  static long writeCalls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long value = 0;
    while (io >> name >> value)
      if (name == "syscw:") return value;
    return -1;
  }

  // Runs op on a warm handle of table C in a child that ends at the nth
  // write after the warming; its exit status: 9 when it ended there, 0
  // when the change completed first.
  int runCut(const Op& op, long nth) {
    return CutTest::runCut([this] { return warmHandle(); }, op, nth);
  }
};

// One warm handle, sync off and then on: once on, every change is written
// (and flushed) with system calls again.
TEST_F(WarmTest, ChangesInsideTheFilesMakeNoWriteCallsUnlessSynced) {
  int h = base("B");
  ASSERT_EQ(isclose(h), 0);
  copyTable("B", "C");
  h = warmHandle();
  ASSERT_GE(h, 0) << iserror;
  // Another handle (its own descriptors and mappings) reads each change
  // as soon as the call has returned.
  const int reader = reopen("C", ISINPUT);
  ASSERT_GE(reader, 0);
  for (int sync : {0, 1}) {
    SCOPED_TRACE(sync ? "sync on" : "sync off");
    issetsync(sync);
    // Fifty changes: a sanitizer's own writes (to a pipe) stay far below.
    long calls = 0;
    for (int i = 0; i < 50; ++i) {
      const Rec r = rec(200, "n200", i % 2 ? "now" : "then");
      const long before = writeCalls();
      ASSERT_EQ(isrewrite(h, r.data()), 0) << iserror;
      calls += writeCalls() - before;
      Rec seen = rec(200);
      ASSERT_EQ(isread(reader, seen.data(), ISEQUAL), 0);
      ASSERT_EQ(std::string(seen.data(), kRecLen), std::string(r.data(), kRecLen)) << i;
    }
    if (sync)
      EXPECT_GE(calls, 4 * 50);   // the journal, the slot, the header, the done mark
    else
      EXPECT_LT(calls, 10);
  }
  issetsync(0);
  ASSERT_EQ(isclose(reader), 0);
  ASSERT_EQ(isclose(h), 0);
  h = reopen("C");
  Rec r = rec(200);
  ASSERT_EQ(isread(h, r.data(), ISEQUAL), 0);
  EXPECT_EQ(std::string(r.data(), kRecLen), std::string(rec(200, "n200", "now").data(), kRecLen));
  EXPECT_EQ(damageOrLeak(h), "");
  ASSERT_EQ(isclose(h), 0);
}

// Every write position of every record change, cut by a crash (err 0) or
// failing with EIO.
TEST_F(WarmTest, EveryWriteOfEveryRecordChangeCutOrFailing) {
  const std::vector<Op> all = ops();
  int h = base("B");
  ASSERT_EQ(isclose(h), 0);
  // The record changes (the table-wide ones reopen the table alone).
  const size_t changes = 9;
  ASSERT_STREQ(all[changes - 1].what, "write past the last key");
  for (size_t k = 0; k < changes; ++k) {
    copyTable("B", "C");
    h = warmHandle();
    ASSERT_GE(h, 0) << iserror;
    const std::string before = contents(h);
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    const std::string after = contents(h);
    ASSERT_EQ(isclose(h), 0);
    for (int err : {0, EIO}) {
      bool done = false;
      long nth = 1;
      for (; !done && nth < 30; ++nth) {
        SCOPED_TRACE(std::string(all[k].what) + (err ? ", fails at write " : ", cut at write ") +
                     std::to_string(nth));
        copyTable("B", "C");
        if (err == 0) {
          const int status = runCut(all[k], nth);
          ASSERT_TRUE(status == 9 || status == 0) << status;
          done = status == 0;
          h = reopen("C");
          ASSERT_GE(h, 0);
          const std::string now = contents(h);
          EXPECT_TRUE(now == before || now == after) << now;
          if (done) {
            EXPECT_EQ(now, after);
          }
        } else {
          h = warmHandle();
          ASSERT_GE(h, 0) << iserror;
          issystem_fault(ISO_WRITE, nth, err);
          const int rc = all[k].run(h);
          const int got = iserror;
          issystem_nofaults();
          done = rc == 0;
          if (done) {
            EXPECT_EQ(contents(h), after);
          } else {
            EXPECT_EQ(got, err);
            EXPECT_EQ(contents(h), before);
            EXPECT_EQ(damageOrLeak(h), "");
            EXPECT_EQ(all[k].run(h), 0) << "the call again: " << iserror;
            EXPECT_EQ(contents(h), after);
          }
        }
        soundAfter(h);
        ASSERT_EQ(isclose(h), 0);
      }
      EXPECT_TRUE(done);
      EXPECT_GT(nth, 2) << all[k].what << " wrote too little to cut";
    }
    h = reopen("B");
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    ASSERT_EQ(isclose(h), 0);
  }
}

}  // namespace

#endif  // TOLMIX_FAULT_SEAM
