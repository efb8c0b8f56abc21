// Two processes on one table: what one process keeps of the table (mapped
// files, parsed nodes, the path of a sequential read) never hides the
// other's change from its next read, and a writer gets the table under
// busy readers.
#include "isfixture.h"
#include "isam/file/isfile.h"
#include "isam/file/islock.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>

namespace {

constexpr int kRecLen = kBuiltLen;

class ShareTest : public IsamTest {
 protected:
  void SetUp() override {
    IsamTest::SetUp();
    ASSERT_EQ(build("T", ISINOUT | ISMANULOCK), 0);
  }
  // The table under another spelling: a child process opens it so and gets
  // OS handles of its own (the parent's handle table came with the fork).
  std::string otherSpelling(int depth = 1) const {
    std::string p = dir_;
    for (int i = 0; i < depth; ++i) p += "/.";
    return p + "/T";
  }
  // Runs body in a child process on its own handle; its exit code is
  // body's result (0 success).
  int inChild(const std::function<int(int)>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int h = isopen(otherSpelling().c_str(), ISINOUT | ISMANULOCK);
      ::_exit(h < 0 ? 100 : body(h));
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 200;
  }
};

TEST_F(ShareTest, AnotherProcessesChangesAreSeenByTheNextRead) {
  for (int32_t k = 1; k <= 200; ++k) ASSERT_TRUE(put(0, k, 'a'));
  char r[kRecLen];
  // A sequential read stands in a leaf, keyed and slot reads have been
  // made: all of it now belongs to the past.
  fill(r, 50, 0);
  ASSERT_EQ(isread(0, r, ISEQUAL), 0);
  EXPECT_EQ(r[0], 'a');
  const int32_t slot50 = isrecord;
  ASSERT_EQ(isreadrec(0, r, slot50), 0);
  isamKey key = longKey();
  ASSERT_EQ(isstart(0, &key, 0, r, ISFIRST), 0);
  for (int32_t k = 1; k <= 10; ++k) {
    ASSERT_EQ(isread(0, r, ISNEXT), 0);
    ASSERT_EQ(isgetlong(r + 4), k);
  }

  // The other process rewrites, deletes the entry the sequential read
  // comes to next, and grows both files (splits up to a new root).
  ASSERT_EQ(inChild([](int h) {
              char c[kRecLen];
              fill(c, 50, 'b');
              if (isrewrite(h, c) != 0) return 1;
              fill(c, 11, 0);
              if (isdelete(h, c) != 0) return 2;
              for (int32_t k = 1000; k < 4000; ++k)
                if (!put(h, k, 'c')) return 3;
              return isclose(h) == 0 ? 0 : 4;
            }),
            0);

  ASSERT_EQ(isread(0, r, ISNEXT), 0);
  EXPECT_EQ(isgetlong(r + 4), 12);
  fill(r, 50, 0);
  ASSERT_EQ(isread(0, r, ISEQUAL), 0);
  EXPECT_EQ(r[0], 'b');
  ASSERT_EQ(isreadrec(0, r, slot50), 0);
  EXPECT_EQ(r[0], 'b');
  fill(r, 3999, 0);
  ASSERT_EQ(isread(0, r, ISEQUAL), 0);
  EXPECT_EQ(r[0], 'c');
  ASSERT_EQ(isreadrec(0, r, isrecord), 0);   // a slot past the file's old end
  EXPECT_EQ(isgetlong(r + 4), 3999);
  // Every record once, in order.
  ASSERT_EQ(isstart(0, &key, 0, r, ISFIRST), 0);
  int count = 0;
  int32_t last = 0;
  while (isread(0, r, ISNEXT) == 0) {
    EXPECT_GT(isgetlong(r + 4), last);
    last = isgetlong(r + 4);
    ++count;
  }
  EXPECT_EQ(count, 199 + 3000);

  // And back: this process's change is seen by the other one.
  fill(r, 1000, 'd');
  ASSERT_EQ(isrewrite(0, r), 0);
  EXPECT_EQ(inChild([](int h) {
              char c[kRecLen];
              fill(c, 1000, 0);
              return isread(h, c, ISEQUAL) == 0 && c[0] == 'd' ? 0 : 1;
            }),
            0);
}

TEST_F(ShareTest, WriterFinishesUnderFourBusyReaders) {
  for (int32_t k = 1; k <= 500; ++k) ASSERT_TRUE(put(0, k, 'a'));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::vector<pid_t> readers;
  for (int i = 0; i < 4; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      int h = isopen(otherSpelling(i + 1).c_str(), ISINOUT | ISMANULOCK);
      if (h < 0) ::_exit(100);
      std::mt19937 rng(static_cast<unsigned>(i));
      char r[kRecLen];
      bool told = false;
      // Reads as fast as it can until it is killed (or a minute is over).
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < end) {
        fill(r, std::uniform_int_distribution<int32_t>(1, 500)(rng), 0);
        if (isread(h, r, ISEQUAL) != 0) ::_exit(1);
        if (!told) {
          told = ::write(ready[1], "r", 1) == 1;
        }
      }
      ::_exit(0);
    }
    readers.push_back(pid);
  }
  ::close(ready[1]);
  char c;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);

  // Each write must have the table within the wait bound (a starved writer
  // gives up with "file is locked"); the bound is generous.
  issetwait(10000, 10000);
  char r[kRecLen];
  int done = 0;
  for (int i = 0; i < 300; ++i) {
    fill(r, 1 + i % 500, static_cast<char>('b' + i % 20));
    if (isrewrite(0, r) != 0) break;
    ++done;
  }
  int32_t err = iserror;
  for (pid_t p : readers) {
    int st = 0;
    pid_t gone = ::waitpid(p, &st, WNOHANG);
    EXPECT_TRUE(gone == 0 || (WIFEXITED(st) && WEXITSTATUS(st) == 0)) << "a reader failed";
    if (gone == 0) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }
  EXPECT_EQ(done, 300) << "iserror " << err;
  fill(r, 300, 0);
  ASSERT_EQ(isread(0, r, ISEQUAL), 0);
  EXPECT_EQ(r[0], static_cast<char>('b' + 299 % 20));
}

// An open meets another process in the middle of a change: it reads the
// header only once the change is complete, never the half-written one.
TEST_F(ShareTest, AnOpenWaitsForAChangeUnderWay) {
  ASSERT_TRUE(put(0, 1, 'a'));
  const std::vector<uint8_t> header = bytes(path("T.idx"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    const int h = isopen(otherSpelling().c_str(), ISINOUT | ISMANULOCK);
    const int rc = inFrame(h, ISC_WRITE, [&](isfile* f) {
      islock_hdrexcl(f);
      // The header as a change may leave it for a moment: no node yet.
      const int fd = ::open(path("T.idx").c_str(), O_RDWR);
      const uint8_t none[4] = {};
      if (fd < 0 || ::pwrite(fd, none, 4, 37) != 4) ::_exit(2);
      if (::write(ready[1], "x", 1) != 1) ::_exit(3);
      ::usleep(200 * 1000);
      if (::pwrite(fd, header.data() + 37, 4, 37) != 4) ::_exit(4);
      ::close(fd);
    });
    ::_exit(rc == 0 ? 0 : 5);
  }
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  const int h = isopen(otherSpelling(2).c_str(), ISINOUT | ISMANULOCK);
  EXPECT_GE(h, 0) << iserror;
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  char r[kRecLen];
  fill(r, 1, 0);
  ASSERT_EQ(isread(h, r, ISEQUAL), 0);
  EXPECT_EQ(r[0], 'a');
  EXPECT_EQ(isclose(h), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(ShareTest, ACountLeftByADeadWriterIsCleared) {
  ASSERT_TRUE(put(0, 1, 'a'));
  // A writer killed while it waited left the lock file grown and its count.
  {
    int fd = ::open(path("T.lck").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const uint8_t zero = 0, one[4] = {0, 0, 0, 1};
    ASSERT_EQ(::pwrite(fd, &zero, 1, 4095), 1);
    ASSERT_EQ(::pwrite(fd, one, 4, 64), 4);
    ::close(fd);
  }
  // A handle that keeps reading (not one that only looks in) comes to see
  // the count.
  char r[kRecLen];
  for (int i = 0; i < 64; ++i) {
    fill(r, 1, 0);
    ASSERT_EQ(isread(0, r, ISEQUAL), 0);
  }
  std::vector<uint8_t> b = bytes(path("T.lck"));
  ASSERT_EQ(b.size(), 4096u);
  EXPECT_EQ(b[64] | b[65] | b[66] | b[67], 0);
  EXPECT_EQ(b[3], 4);   // the lock-id counter is left as it was
  ASSERT_TRUE(put(0, 2, 'a'));
}

}  // namespace
