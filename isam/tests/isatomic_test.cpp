// Calls whose reads or writes fail (EIO, ENOSPC) at the nth transfer, for
// every n until the call succeeds: each call either succeeds, leaving the
// table as the call run whole leaves it, or fails with the injected error
// and leaves the table exactly as it was, sound and without a leak, so
// that the same call then succeeds (a write is not already stored).
// Faults hit the journal's transfers and recovery as well as the files'.
#include "isam/tests/iscut_fixture.h"
#include "isam/file/issystem.h"

#include <sys/wait.h>

#include <filesystem>
#include <unistd.h>

#ifdef TOLMIX_FAULT_SEAM

namespace {

using AtomicTest = CutTest;

TEST_F(AtomicTest, EveryReadAndWriteOfEveryChangeFailing) {
  const std::vector<Op> all = ops();
  int h = base("B");
  ASSERT_EQ(isclose(h), 0);
  for (size_t k = 0; k < all.size(); ++k) {
    copyTable("B", "D");
    h = reopen("D");
    const std::string before = contents(h);
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    const std::string after = contents(h);
    if (all[k].after) all[k].after(*this, h);
    ASSERT_EQ(isclose(h), 0);
    for (int op : {ISO_READ, ISO_WRITE}) {
      for (int err : {EIO, ENOSPC}) {
        bool done = false;
        long nth = 1;
        // Every transfer of the first 40, then every fifth (building an
        // index reads every slot).
        for (; !done && nth < 400; nth += nth < 40 ? 1 : 5) {
          SCOPED_TRACE(std::string(all[k].what) + (op == ISO_READ ? ", read " : ", write ") +
                       std::to_string(nth) + " fails with " + std::to_string(err));
          copyTable("B", "C");
          h = reopen("C");
          issystem_fault(op, nth, err);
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
            // Leftovers of the call outside the table (a copy) go first.
            if (all[k].after) all[k].after(*this, h);
            EXPECT_EQ(all[k].run(h), 0) << "the call again: " << iserror;
            EXPECT_EQ(contents(h), after);
          }
          if (all[k].after) all[k].after(*this, h);
          EXPECT_EQ(damageOrLeak(h), "");
          ASSERT_EQ(isclose(h), 0);
        }
        EXPECT_TRUE(done);
        EXPECT_GT(nth, 2) << "no transfer failed";
      }
    }
    h = reopen("B");
    ASSERT_EQ(all[k].run(h), 0) << iserror;
    ASSERT_EQ(isclose(h), 0);
  }
}

// A hot journal that its change's process left is put back by the next
// handle, whether it opens the table, or had it open already and takes
// the header lock to read; a journal whose bytes do not check out (a
// journal write cut short) is dropped without touching the table.
TEST_F(AtomicTest, AHotJournalIsPutBackBeforeAnythingIsRead) {
  int h = base("B");
  const std::string before = contents(h);
  ASSERT_EQ(isclose(h), 0);
  for (bool open : {false, true}) {
    for (bool torn : {false, true}) {
      SCOPED_TRACE(std::string(open ? "a handle already open" : "opened afterwards") +
                   (torn ? ", torn journal" : ""));
      copyTable("B", "C");
      int reader = open ? reopen("C", ISINPUT) : -1;
      const pid_t pid = fork();
      if (pid == 0) {
        const int w = isopen(path("C").c_str(), ISINOUT);
        if (w < 0) _exit(2);
        // The journal write (1) and the first write it covers (2) are made;
        // the process ends at the third.
        issystem_fault(ISO_WRITE, torn ? 1 : 3, 0);
        _exit(iswrite(w, rec(256, "n256").data()) == 0 ? 0 : 3);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
      if (torn) {
        // As if the journal write had stopped short: a header that names
        // the generation the index header holds, a body that does not
        // check out.
        ASSERT_FALSE(journalPending("C"));
        const std::vector<uint8_t> idx = bytes(path("C.idx"));
        poke(path("C.jnl"), 0, {'T', 'J', 'N', 'L', 0, 0, 0, 1});
        poke(path("C.jnl"), 32, {0, 0, 0, 1, idx[41], idx[42], idx[43], idx[44]});
        poke(path("C.jnl"), 70, {0xFF, 0xFE});
      }
      ASSERT_TRUE(journalPending("C"));
      h = open ? reader : reopen("C");
      EXPECT_EQ(contents(h), before);
      EXPECT_EQ(damageOrLeak(h), "");
      EXPECT_FALSE(journalPending("C"));
      ASSERT_EQ(iscloseall(), 0);
    }
  }
}

// A build cut short at any of its writes leaves no table file at all; one
// that completes leaves a sound, empty table.
TEST_F(AtomicTest, ABuildCutShortLeavesNoTable) {
  int status = 9;
  long nth = 1;
  for (; status == 9 && nth < 20; ++nth) {
    SCOPED_TRACE("cut at write " + std::to_string(nth));
    const std::string name = "N" + std::to_string(nth);
    const pid_t pid = fork();
    if (pid == 0) {
      issystem_fault(ISO_WRITE, nth, 0);
      isamKey k = idKey();
      const int h = isbuild(path(name).c_str(), kRecLen, &k, ISINOUT);
      if (h < 0) _exit(3);
      isamKey n = nameKey(ISKEY_DUPS);
      _exit(isaddindex(h, &n) == 0 ? 0 : 4);
    }
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    status = WEXITSTATUS(status);
    ASSERT_TRUE(status == 9 || status == 0) << status;
    const bool idx = std::filesystem::exists(path(name + ".idx"));
    const bool dat = std::filesystem::exists(path(name + ".dat"));
    if (!idx) {
      EXPECT_FALSE(dat);
      continue;
    }
    // Built; the index added after it is there or not.
    const int h = reopen(name);
    ASSERT_GE(h, 0);
    EXPECT_EQ(damageOrLeak(h), "");
    write(h, rec(1, "one"));
    EXPECT_EQ(damageOrLeak(h), "");
    ASSERT_EQ(isclose(h), 0);
  }
  EXPECT_EQ(status, 0);
  EXPECT_GT(nth, 3);
}

}  // namespace

#endif  // TOLMIX_FAULT_SEAM
