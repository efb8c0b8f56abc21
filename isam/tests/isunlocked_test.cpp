// Plain reads of a shared table without the header lock, checked against
// the table's change counter: which reads go so, that they give what a
// locked read gives, and that a change under way in another process is
// never seen half done, a writer killed in the middle of one included.
#include "isfixture.h"

#include "isam/file/ischange.h"
#include "isam/file/isdata.h"
#include "isam/file/issystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <functional>
#include <random>

namespace {

constexpr int kRecLen = kBuiltLen;
// The records of the tables readers and writers share: long enough that a
// record's read and its rewrite would overlap if nothing kept them apart.
constexpr int kBigLen = 6000;

class UnlockedReadTest : public IsamTest {
 protected:
  // The table under another spelling: a child opens it so and gets OS
  // handles of its own.
  std::string otherSpelling() const { return dir_ + "/./T"; }
  // Reads key k by key from handle h: 0 when found.
  static int readKey(int h, int32_t k, char* r) {
    fill(r, k, 0);
    return isread(h, r, ISEQUAL);
  }
  // A record of the shared table holds its key at 4-7 and one payload byte
  // everywhere else: a read that saw a rewrite half done would show two.
  static bool whole(const char* r, int32_t key, int len = kRecLen) {
    if (isgetlong(r + 4) != key) return false;
    for (int i = 0; i < len; ++i)
      if ((i < 4 || i >= 8) && r[i] != r[0]) return false;
    return true;
  }
  static int64_t nowMs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  // Keys 1..kKept are always there; the writer rewrites them and, around
  // them, writes and deletes keys from kChurn up, so that leaves split and
  // empty and slots are reused under the readers.
  static constexpr int32_t kKept = 8;
  static constexpr int32_t kChurn = 100000;
  static void fillBig(char* r, int32_t key, char payload) {
    std::memset(r, payload, kBigLen);
    isputlong(key, r + 4);
  }
  void makeTable() {
    isamKey k = longKey();
    ASSERT_EQ(isbuild(path("T").c_str(), kBigLen, &k, ISINOUT | ISMANULOCK), 0);
    std::vector<char> r(kBigLen);
    for (int32_t key = 1; key <= kKept; ++key) {
      fillBig(r.data(), key, 'a');
      ASSERT_EQ(iswrite(0, r.data()), 0);
    }
    ASSERT_EQ(isclose(0), 0);
  }
  // The writer: changes until it is killed or ms have passed.
  [[noreturn]] void writer(uint32_t seed, int ms, int32_t churn = kChurn) {
    const int h = isopen(otherSpelling().c_str(), ISINOUT | ISMANULOCK);
    if (h < 0) ::_exit(100);
    std::mt19937 rng(seed);
    const int64_t end = nowMs() + ms;
    std::vector<char> buf(kBigLen);
    char* r = buf.data();
    for (int32_t i = 0; nowMs() < end; ++i) {
      fillBig(r, churn + i, 'x');
      if (iswrite(h, r) != 0) ::_exit(101);
      if (i >= 400) {
        fillBig(r, churn + i - 400, 0);
        if (isdelete(h, r) != 0) ::_exit(102);
      }
      for (int n = 0; n < 16; ++n) {
        fillBig(r, 1 + static_cast<int32_t>(rng() % kKept), static_cast<char>('a' + (i + n) % 26));
        if (isrewrite(h, r) != 0) ::_exit(103);
      }
    }
    ::_exit(0);
  }
  // A reader: keyed reads and short walks for ms; exit 0 when every
  // record read was whole, every kept key found and some reads went
  // without the header lock.
  [[noreturn]] void reader(uint32_t seed, int ms) {
    const int h = isopen(otherSpelling().c_str(), ISINPUT | ISMANULOCK);
    if (h < 0) ::_exit(100);
    std::mt19937 rng(seed);
    isamKey key = longKey();
    const int64_t end = nowMs() + ms;
    std::vector<char> buf(kBigLen);
    char* r = buf.data();
    while (nowMs() < end) {
      int32_t k = 0;
      for (int n = 0; n < 8; ++n) {
        k = 1 + static_cast<int32_t>(rng() % kKept);
        fillBig(r, k, 0);
        if (isread(h, r, ISEQUAL) != 0) ::_exit(10 + iserror % 100);
        if (!whole(r, k, kBigLen)) ::_exit(2);
      }
      fillBig(r, k, 0);
      if (isstart(h, &key, 0, r, ISGTEQ) != 0) ::_exit(3);
      int32_t last = k - 1;
      for (int step = 0; step < 5; ++step) {
        if (isread(h, r, ISNEXT) != 0) {
          if (iserror == ISEENDFILE && last >= kKept) break;   // no churned key yet
          ::_exit(4);
        }
        const int32_t got = isgetlong(r + 4);
        if (got <= last || !whole(r, got, kBigLen) || (last < kKept && got != last + 1 && got <= kKept)) ::_exit(5);
        last = got;
      }
    }
    ::_exit(ischange_fastreads() > 0 ? 0 : 6);
  }
  static int exitCode(pid_t pid) {
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 200 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  }

  // The change counter in the lock file (bytes 88-95).
  uint64_t counter() {
    uint64_t v = 0;
    int fd = ::open(path("T.lck").c_str(), O_RDONLY);
    if (fd >= 0) {
      if (::pread(fd, &v, 8, 88) != 8) v = 0;
      ::close(fd);
    }
    return v;
  }
};

TEST_F(UnlockedReadTest, PlainReadsOfASharedTableTakeNoHeaderLock) {
  ASSERT_EQ(build("T", ISINOUT | ISMANULOCK), 0);
  for (int32_t k = 1; k <= 100; ++k) ASSERT_TRUE(put(0, k, 'a'));
  EXPECT_EQ(counter() % 2, 0u);
  EXPECT_GT(counter(), 0u);
  char r[kRecLen];
  // A handle maps the lock file's words only once it keeps reading.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(readKey(0, 1 + i, r), 0);
  struct Case {
    const char* what;
    std::function<int()> read;
    bool unlocked;
  };
  const Case cases[] = {
      {"keyed read", [&] { return readKey(0, 7, r); }, true},
      {"next", [&] { return isread(0, r, ISNEXT); }, true},
      {"a missing key (111)", [&] { return readKey(0, 5000, r) == -1 && iserror == ISENOREC ? 0 : 1; }, true},
      {"with a lock", [&] { fill(r, 8, 0); return isread(0, r, ISEQUAL | ISLOCK); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long before = ischange_fastreads();
    ASSERT_EQ(c.read(), 0);
    EXPECT_EQ(ischange_fastreads() - before, c.unlocked ? 1 : 0);
  }
  ASSERT_EQ(isclose(0), 0);

  // A table opened alone takes no lock anyway.
  const int h = isopen(path("T").c_str(), ISINOUT | ISEXCLLOCK);
  ASSERT_GE(h, 0);
  const long before = ischange_fastreads();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(readKey(h, 1 + i, r), 0);
  EXPECT_EQ(ischange_fastreads(), before);
}

TEST_F(UnlockedReadTest, ReadersNeverSeeAChangeHalfDone) {
  makeTable();
  const pid_t w = ::fork();
  if (w == 0) writer(7, 400);
  std::vector<pid_t> readers;
  for (uint32_t i = 0; i < 3; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) reader(100 + i, 400);
    readers.push_back(pid);
  }
  for (pid_t pid : readers) EXPECT_EQ(exitCode(pid), 0);
  EXPECT_EQ(exitCode(w), 0);
  EXPECT_EQ(counter() % 2, 0u);
}

TEST_F(UnlockedReadTest, AWriterKilledInAChangeLeavesReadersWholeRecords) {
  makeTable();
  std::mt19937 rng(20261219u);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t w = ::fork();
    if (w == 0) writer(static_cast<uint32_t>(round), 10000, kChurn * (round + 1));
    std::vector<pid_t> readers;
    for (uint32_t i = 0; i < 2; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) reader(static_cast<uint32_t>(round * 10) + i, 120);
      readers.push_back(pid);
    }
    const int ms = 5 + static_cast<int>(rng() % 56);
    struct timespec ts = {0, ms * 1000000L};
    while (::nanosleep(&ts, &ts) != 0) {
    }
    ::kill(w, SIGKILL);
    EXPECT_EQ(exitCode(w), 200 + SIGKILL);
    // The readers went on past the kill: their locked reads put the
    // journal back and left the counter even.
    for (pid_t pid : readers) EXPECT_EQ(exitCode(pid), 0);
    EXPECT_EQ(counter() % 2, 0u);
    if (HasFailure()) return;
  }
}

#ifdef TOLMIX_FAULT_SEAM
// (The fault seam cuts the writer short.)
TEST_F(UnlockedReadTest, TheReadAfterAChangeCutShortPutsTheTableBack) {
  // A writer of another process ends at its nth write: at 1 the journal
  // is not whole, from 2 on the change has begun reaching the files;
  // either way the counter was made odd first.
  makeTable();
  const int h = isopen(path("T").c_str(), ISINPUT | ISMANULOCK);
  ASSERT_GE(h, 0);
  std::vector<char> buf(kBigLen);
  char* r = buf.data();
  auto readBig = [&](int32_t k) {
    fillBig(r, k, 0);
    return isread(h, r, ISEQUAL);
  };
  for (int i = 0; i < 20; ++i) ASSERT_EQ(readBig(1 + i % kKept), 0);
  for (long nth : {1L, 2L, 3L, 4L}) {
    SCOPED_TRACE("ends at write " + std::to_string(nth));
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int c = isopen(otherSpelling().c_str(), ISINOUT | ISMANULOCK);
      if (c < 0) ::_exit(100);
      std::vector<char> w(kBigLen);
      fillBig(w.data(), 5, 0);
      issystem_fault(ISO_WRITE, nth, 0);
      isdelete(c, w.data());
      ::_exit(1);
    }
    ASSERT_EQ(exitCode(pid), 9);
    // Left odd: the read goes locked, puts the table back and makes the
    // counter even, and the next one goes unlocked.
    const long fast = ischange_fastreads();
    ASSERT_EQ(readBig(5), 0);
    EXPECT_TRUE(whole(r, 5, kBigLen));
    EXPECT_EQ(counter() % 2, 0u);
    ASSERT_EQ(readBig(6), 0);
    EXPECT_EQ(ischange_fastreads() - fast, 1);
  }
}
#endif

TEST_F(UnlockedReadTest, AReadStartsOnlyOnAnEvenCounterAndStopsWhenItMoves) {
  ASSERT_EQ(build("T", ISINOUT | ISMANULOCK), 0);
  for (int32_t k = 1; k <= 10; ++k) ASSERT_TRUE(put(0, k, 'a'));
  char r[kRecLen];
  for (int i = 0; i < 20; ++i) ASSERT_EQ(readKey(0, 1 + i % 10, r), 0);
  const uint64_t even = counter();
  ASSERT_EQ(even % 2, 0u);
  auto setWord = [&](long at, uint64_t v) {
    poke(path("T.lck"), at, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 8));
  };
  // The words another process would leave: the counter (88) and the
  // waiting-writer count (64, in the same 8 bytes as the waiting readers).
  struct Case {
    const char* what;
    uint64_t counter, waiting, during;   // during: the counter once the read began
    bool starts, stands;
  };
  const Case cases[] = {
      {"even, unchanged", even, 0, even, true, true},
      {"a change began meanwhile", even, 0, even + 1, true, false},
      {"a whole change meanwhile", even, 0, even + 2, true, false},
      {"odd: a change under way", even + 1, 0, even + 1, false, false},
      // A read without the lock keeps no writer waiting.
      {"a writer waiting", even, 1, even, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setWord(88, c.counter);
    setWord(64, c.waiting);
    bool started = false, retried = false;
    ASSERT_EQ(inFrame(0, ISC_READ,
                      [&](isfile* f) {
                        started = ischange_start(f) == 1;
                        if (!started) return;
                        setWord(88, c.during);
                        try {
                          isdata_read(f, nullptr, 1);
                        } catch (const isretry&) {
                          retried = true;
                        }
                        ischange_finish(f, !retried);
                      }),
              0);
    EXPECT_EQ(started, c.starts);
    EXPECT_EQ(started && !retried, c.stands);
  }
  // While writers are counted, one read in 16 goes locked, so that a count
  // a dead writer left is cleared (the turnstile shows it dead).
  setWord(88, even);
  setWord(64, 1);
  int locked = 0;
  ASSERT_EQ(inFrame(0, ISC_READ,
                    [&](isfile* f) {
                      for (int i = 0; i < 16; ++i) {
                        const int s = ischange_start(f);
                        if (s == 1) ischange_finish(f, true);
                        if (s == -1) ++locked;
                      }
                    }),
            0);
  EXPECT_EQ(locked, 1);
  setWord(64, 0);
  setWord(88, even + 1);
  // An odd counter left behind is settled by the next locked read.
  const long fast = ischange_fastreads();
  ASSERT_EQ(readKey(0, 3, r), 0);
  EXPECT_EQ(counter(), even + 2);
  ASSERT_EQ(readKey(0, 4, r), 0);
  EXPECT_EQ(ischange_fastreads() - fast, 1);
}

#ifdef TOLMIX_FAULT_SEAM
// Every read gives on a handle without the header lock what it gives on
// one whose reads are all locked (a read fault pending far ahead keeps a
// handle's reads locked), while a third handle changes the table between
// the reads: results, errors, record numbers, records and positions.
TEST_F(UnlockedReadTest, ReadsWithoutTheLockGiveWhatLockedReadsGive) {
  ASSERT_EQ(build("T", ISINOUT | ISMANULOCK), 0);
  ASSERT_EQ(isclose(0), 0);
  const int fast = isopen(path("T").c_str(), ISINOUT | ISMANULOCK);
  const int locked = isopen(path("T").c_str(), ISINOUT | ISMANULOCK);
  const int changer = isopen(path("T").c_str(), ISINOUT | ISMANULOCK);
  ASSERT_GE(fast, 0);
  ASSERT_GE(locked, 0);
  ASSERT_GE(changer, 0);
  std::mt19937 rng(1219);
  isamKey key = longKey();
  const long before = ischange_fastreads();
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int32_t k = static_cast<int32_t>(rng() % 400);
    const int what = static_cast<int>(rng() % 17);
    if (what == 16) {
      // Physical order and back, keeping the record stood on.
      const int index = static_cast<int>(rng() % 2);
      ASSERT_EQ(isselect(fast, index, 1), isselect(locked, index, 1));
      continue;
    }
    if (what < 3) {
      char w[kRecLen];
      fill(w, k, static_cast<char>('a' + step % 26));
      if (what == 0)
        iswrite(changer, w);
      else if (what == 1)
        isdelete(changer, w);
      else
        isrewrite(changer, w);
      continue;
    }
    const int mode = what == 3 ? -1 : (what - 4) % 8;   // -1: a start
    char a[kRecLen], b[kRecLen];
    fill(a, k, 0);
    fill(b, k, 0);
    auto run = [&](int h, char* r) {
      return mode < 0 ? isstart(h, &key, 0, r, k % 2 ? ISGTEQ : ISGREAT) : isread(h, r, mode);
    };
    const int ra = run(fast, a);
    const int32_t ea = iserror, na = isrecord;
    issystem_fault(ISO_READ, 1L << 40, EIO);
    const int rb = run(locked, b);
    const int32_t eb = iserror, nb = isrecord;
    issystem_nofaults();
    ASSERT_EQ(ra, rb) << "mode " << mode << " key " << k;
    ASSERT_EQ(ea, eb);
    ASSERT_EQ(na, nb);
    if (ra == 0) {
      ASSERT_EQ(std::memcmp(a, b, kRecLen), 0);
    }
    int ia = 0, ib = 0;
    int32_t pa = 0, pb = 0;
    ASSERT_EQ(isposition(fast, &ia, &pa), 0);
    ASSERT_EQ(isposition(locked, &ib, &pb), 0);
    ASSERT_EQ(ia, ib);
    ASSERT_EQ(pa, pb);
  }
  EXPECT_GT(ischange_fastreads() - before, 1000);
}
#endif

}  // namespace
