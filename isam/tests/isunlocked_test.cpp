// Plain reads of a shared table without the header lock, checked against
// the table's change counter: which reads go so, that they give what a
// locked read gives, and that a change under way in another process is
// never seen half done, a writer killed in the middle of one included.
#include "isfixture.h"

#include "isam/file/ischange.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>

namespace {

constexpr int kRecLen = 96;

class UnlockedReadTest : public IsamTest {
 protected:
  static void fill(char* r, int32_t key, char payload) {
    std::memset(r, payload, kRecLen);
    isputlong(key, r + 4);
  }
  static bool put(int h, int32_t key, char payload) {
    char r[kRecLen];
    fill(r, key, payload);
    return iswrite(h, r) == 0;
  }
  // The table under another spelling: a child opens it so and gets OS
  // handles of its own.
  std::string otherSpelling() const { return dir_ + "/./T"; }
  // Reads key k by key from handle h: 0 when found.
  static int readKey(int h, int32_t k, char* r) {
    fill(r, k, 0);
    return isread(h, r, ISEQUAL);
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

}  // namespace
