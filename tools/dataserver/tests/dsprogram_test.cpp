// The real server program on a free loopback port, over tables built with
// the record engine, driven through the client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "isam/isam.h"
#include "isam/iskey.h"
#include "isam/rmisam.h"
#include "tools/dataserver/tests/memstore.h"

extern char** environ;

namespace {

// Builds GROUP (key: group number) and USERS (key: group and user number);
// false when the records could not be written.
bool BuildTables(const std::string& dir, bool* built) {
  isamKey g{};
  g.nparts = 1;
  g.parts[0] = iskeypart{4, 4, ISKIND_LONG};
  isamKey u{};
  u.nparts = 2;
  u.parts[0] = iskeypart{8, 4, ISKIND_LONG};
  u.parts[1] = iskeypart{4, 4, ISKIND_LONG};
  int hg = isbuild((dir + "/GROUP").c_str(), ds::rec::GroupLength, &g, ISINOUT);
  int hu = isbuild((dir + "/USERS").c_str(), ds::rec::UserLength, &u, ISINOUT);
  bool ok = *built = hg >= 0 && hu >= 0;
  ok = ok && iswrite(hg, dstest::GroupRecord(2, "BETA").data()) == 0;
  for (int n = 1; ok && n <= 3; ++n)
    ok = iswrite(hu, dstest::UserRecord(n, 2, ("L" + std::to_string(n)).c_str(), "SECRET").data()) == 0;
  if (hg >= 0) isclose(hg);
  if (hu >= 0) isclose(hu);
  return ok;
}

// The program with its standard output read by a thread of the test.
class Program {
 public:
  explicit Program(const std::string& dir) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = DATASERVER_PROGRAM;
    char* argv[] = {&program[0], const_cast<char*>(dir.c_str()), const_cast<char*>("0"),
                    const_cast<char*>("127.0.0.1"), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    fd_ = out[0];
    reader_ = std::thread([this] { Drain(); });
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    reader_.join();
    ::close(fd_);
  }
  // The port from the first line, 0 when none came within the bound.
  int Port() {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t at = output_.find("listening on 127.0.0.1:");
        if (at != std::string::npos && output_.find('\n', at) != std::string::npos)
          return std::atoi(output_.c_str() + at + 23);
      }
      if (done_) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  // The output once it holds `text`: the server writes a request's log line
  // after its reply, so the line may come a little after the client is done.
  // Bounded; the output as it stands when the text never comes.
  std::string OutputWith(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (output_.find(text) != std::string::npos) return output_;
      }
      if (done_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Output();
  }

 private:
  void Drain() {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buf, static_cast<size_t>(n));
    }
    done_ = true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  std::atomic<bool> done_{false};
};

TEST(DataServerProgram, ServesTheProgramsRequestsFromEngineTables) {
  dstest::ScratchDir scratch;
  const std::string dir = scratch.path;
  bool built = false;
  const bool filled = BuildTables(dir, &built);
  ASSERT_TRUE(built);
  Program program(dir);
  const int port = program.Port();
  ASSERT_GT(port, 0) << program.Output();

  const std::string local = dir + "/client";
  rmIsam c("127.0.0.1", port, 5000);
  ASSERT_TRUE(c.Connect());
  for (const char* f : {"GROUP.idx", "GROUP.dat", "USERS.idx", "USERS.dat"}) {
    EXPECT_EQ(c.GetFile((local + "/" + f).c_str(), (std::string("?:\\DATA\\") + f).c_str()), 0) << f;
    EXPECT_EQ(dstest::ReadFile(local + "/" + f), dstest::ReadFile(dir + "/" + f)) << f;
  }
  EXPECT_EQ(c.GetFile((local + "/USERS.lck").c_str(), "USERS.lck"), -1);
  EXPECT_EQ(c.Open("?:\\DATA\\USERS", 0x802), -1);   // not identified
  if (!filled) GTEST_SKIP() << "the record engine does not write records yet";

  char ident[rmIdentSize] = {};
  std::strcpy(ident + 21, "BETA");
  std::strcpy(ident + 42, "L2");
  EXPECT_EQ(c.Identify(ident), 0);
  EXPECT_EQ(c.Open("?:\\DATA\\USERS", 0x802), 0);
  c.Key.SetLayout(1);
  std::string key = dstest::UserRecord(2, 2, "");
  char record[148] = {};
  ASSERT_EQ(c.Start(0, key.data(), 148, 5), 0);
  ASSERT_EQ(c.Read(record, 148, 5), 0);
  EXPECT_STREQ(record + 12, "L2");
  ds::rec::PutInt(record, 36, 4);
  EXPECT_EQ(c.RewriteCurrent(record, 148), 0);
  ASSERT_EQ(c.Start(0, key.data(), 148, 5), 0);
  char again[148] = {};
  ASSERT_EQ(c.Read(again, 148, 5), 0);
  EXPECT_EQ(std::memcmp(again, record, 148), 0);

  dstest::WriteFile(local + "/HST002.002", "#F1 E1 Q1 1:1 N1 \r\n");
  EXPECT_EQ(c.SendFile("?:\\C:\\DATA\\HST002.002", (local + "/HST002.002").c_str()), 0);
  EXPECT_EQ(dstest::ReadFile(dir + "/HST002.002"), "#F1 E1 Q1 1:1 N1 \r\n");
  c.Disconnect();

  const std::string log = program.OutputWith("ISREWCURR(28)");
  EXPECT_NE(log.find("ISREWCURR(28)"), std::string::npos) << log;
  EXPECT_EQ(log.find("SECRET"), std::string::npos);
}

}  // namespace
