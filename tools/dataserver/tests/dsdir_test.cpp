// Files opened beneath the server's directory: no symbolic link at any
// step, nothing but regular files read, never more than the cap.
#include "tools/dataserver/dsdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "tools/dataserver/tests/memstore.h"

namespace {

// Lays out a scratch directory with a plain file beside a served directory, and fills the served
// one with files, links and a FIFO that a name might reach. The tests then go up in layers:
// opening a name beneath the directory's descriptor, reading a whole file under a cap, and
// checking the files of a table before they are opened. Results are compared as errno values, 0
// for success, so a name refused (EACCES) is told apart from one that isn't there (ENOENT).
class ServedDirTest : public ::testing::Test {
 protected:
  ServedDirTest() : outside(scratch.path + "/outside"), dir(scratch.path + "/served") {
    ::mkdir(dir.c_str(), 0777);
    ::mkdir((dir + "/sub").c_str(), 0777);
    dstest::WriteFile(outside, "secret");
    dstest::WriteFile(dir + "/plain", "plain");
    dstest::WriteFile(dir + "/sub/inner", "inner");
    EXPECT_EQ(::symlink(outside.c_str(), (dir + "/out-link").c_str()), 0);
    // Leads to a file inside the directory, so refusing it shows that being a link is enough,
    // wherever it points.
    EXPECT_EQ(::symlink("plain", (dir + "/in-link").c_str()), 0);
    EXPECT_EQ(::symlink("/dev/zero", (dir + "/zero-link").c_str()), 0);
    // Makes dir-link/outside the name of a file that exists; its refusal can't come from a missing
    // target.
    EXPECT_EQ(::symlink(scratch.path.c_str(), (dir + "/dir-link").c_str()), 0);
    EXPECT_EQ(::mkfifo((dir + "/fifo").c_str(), 0666), 0);
  }
  // Must stay declared before the two paths: members are built in declaration order, and both are
  // made from scratch.path.
  dstest::ScratchDir scratch;
  std::string outside, dir;
};

// Where the kernel has openat2 and by components alike.
TEST_F(ServedDirTest, OpensOnlyBeneathTheDirectoryAndNeverThroughALink) {
  ds::ServedDir served(dir);
  ASSERT_TRUE(served.ok());
  using Opener = std::function<int(const std::string&)>;
  // O_NONBLOCK lets the FIFO case return at once; a plain read-only open of a FIFO waits until a
  // writer comes.
  const Opener openers[] = {
      [&](const std::string& n) { return ds::OpenBeneath(served.fd(), n, O_RDONLY | O_NONBLOCK); },
      [&](const std::string& n) { return ds::OpenBeneathByComponents(served.fd(), n, O_RDONLY | O_NONBLOCK); },
  };
  struct Case {
    const char* name;
    int err;   // 0: opened
  } cases[] = {
      {"plain", 0},           {"sub/inner", 0},         {"fifo", 0},   // opened, not yet read
      {"out-link", EACCES},   {"in-link", EACCES},      {"zero-link", EACCES},
      {"dir-link/outside", EACCES}, {"../outside", EACCES}, {"sub/../plain", EACCES},
      {"missing", ENOENT},
  };
  for (const Opener& open : openers) {
    for (const Case& k : cases) {
      // Cleared so that an error left by an earlier case can't pass for this one's.
      errno = 0;
      const int fd = open(k.name);
      EXPECT_EQ(fd >= 0 ? 0 : errno, k.err) << k.name;
      if (fd >= 0) ::close(fd);
    }
  }
  EXPECT_LT(ds::OpenBeneath(served.fd(), outside, O_RDONLY), 0);   // a rooted name
}

TEST_F(ServedDirTest, ReadsOnlyRegularFilesUpToTheCap) {
  ds::ServedDir served(dir);
  std::string bytes;
  EXPECT_EQ(served.ReadFile("plain", 5, &bytes), 0);   // exactly the cap
  EXPECT_EQ(bytes, "plain");
  EXPECT_EQ(served.ReadFile("plain", 4, &bytes), EFBIG);   // one byte over
  EXPECT_EQ(served.ReadFile("fifo", 100, &bytes), EACCES);   // never waits for a writer
  EXPECT_EQ(served.ReadFile("zero-link", 100, &bytes), EACCES);
  EXPECT_EQ(served.ReadFile("out-link", 100, &bytes), EACCES);
  EXPECT_EQ(served.ReadFile("sub", 100, &bytes), EACCES);   // a directory
  EXPECT_EQ(served.ReadFile("missing", 100, &bytes), ENOENT);
  // A device node in the directory itself (root only can make one).
  if (::mknod((dir + "/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) {
    // The node is reached without any link, so here the refusal has to come from the type of the
    // file.
    EXPECT_EQ(served.ReadFile("zero", 100, &bytes), EACCES);
  }
  // The failed reads above left the earlier contents alone: the output changes only on success in
  // these cases.
  EXPECT_EQ(bytes, "plain");
}

// The files of a table as the engine would open them, checked first.
TEST_F(ServedDirTest, ATableIsCheckedBeforeTheEngineOpensIt) {
  auto table = [&](const std::string& at) {
    for (const char* s : {".idx", ".dat"}) dstest::WriteFile(at + s, "table");
  };
  // One table in the directory, one deeper in it and one beside it. AWAY really exists, so the
  // cases that lead there fail for where it lies.
  table(dir + "/USERS");
  table(dir + "/sub/MOVED");
  table(scratch.path + "/AWAY");
  ds::ServedDir served(dir);
  std::string engineName, files[2], why;
  EXPECT_EQ(served.CheckTable("USERS", &engineName, files, &why), 0) << why;
  EXPECT_EQ(files[0], "USERS.idx");
  EXPECT_EQ(files[1], "USERS.dat");

  // Each case plants one change on a fresh USERS table. In the first, the link file holds the full
  // path of sub/MOVED and a line end; the result is "sub/MOVED.idx", with the directory's path and
  // the line end gone and the suffix added. Where an error is expected, file0 is empty because no
  // name may be handed back.
  struct Case {
    const char* what;
    std::function<void()> plant;
    int err;
    const char* file0;
  } cases[] = {
      {"a link file into the directory", [&] { dstest::WriteFile(dir + "/USERS.lnk", dir + "/sub/MOVED\r\n"); }, 0,
       "sub/MOVED.idx"},
      {"a link file out of it", [&] { dstest::WriteFile(dir + "/USERS.lnk", scratch.path + "/AWAY\n"); }, EACCES, ""},
      {"a link file climbing out", [&] { dstest::WriteFile(dir + "/USERS.lnk", dir + "/../AWAY"); }, EACCES, ""},
      {"a link file through a linked directory",
       [&] { dstest::WriteFile(dir + "/USERS.lnk", dir + "/dir-link/AWAY"); }, EACCES, ""},
      {"a link file that is a symbolic link", [&] { ::symlink(outside.c_str(), (dir + "/USERS.lnk").c_str()); },
       EACCES, ""},
      {"a link file that is a FIFO", [&] { ::mkfifo((dir + "/USERS.lnk").c_str(), 0666); }, EACCES, ""},
      {"an index that is a symbolic link",
       [&] {
         ::unlink((dir + "/USERS.idx").c_str());
         ::symlink((scratch.path + "/AWAY.idx").c_str(), (dir + "/USERS.idx").c_str());
       },
       EACCES, ""},
      {"a data file that is a FIFO",
       [&] {
         ::unlink((dir + "/USERS.dat").c_str());
         ::mkfifo((dir + "/USERS.dat").c_str(), 0666);
       },
       EACCES, ""},
      {"a lock file that leads to a device", [&] { ::symlink("/dev/zero", (dir + "/USERS.lck").c_str()); }, EACCES, ""},
      {"a lock file that is a FIFO", [&] { ::mkfifo((dir + "/USERS.lck").c_str(), 0666); }, EACCES, ""},
  };
  for (const Case& k : cases) {
    // Removed before the table is written again: a link left at USERS.idx could carry the new
    // contents into AWAY.idx, and symlink and mkfifo fail on a name already taken.
    for (const char* s : {".lnk", ".lck", ".idx", ".dat"}) ::unlink((dir + "/USERS" + s).c_str());
    table(dir + "/USERS");
    k.plant();
    why.clear();
    // Otherwise the name from the case that succeeds would linger and spoil the empty one expected
    // after a refusal.
    files[0].clear();
    EXPECT_EQ(served.CheckTable("USERS", &engineName, files, &why), k.err) << k.what;
    EXPECT_EQ(files[0], k.file0) << k.what;
    if (k.err) {
      EXPECT_FALSE(why.empty()) << k.what;
    }
  }
}

}  // namespace
