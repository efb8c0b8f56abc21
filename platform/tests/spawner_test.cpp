/*
 * Checks how PosixSpawner starts, watches and ends child processes, and how RunAndCapture collects
 * output, using real system programs and a fake viewer that logs its arguments and signals.
 * Processes started through posix_spawn directly serve as strangers the spawner must leave alone.
 * Tests wait for the fake's "ready" line before they read its log or end it.
 */
#include "platform/spawner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/tests/fake_viewer.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"

extern char** environ;

namespace {

// Signal 0 delivers nothing and just tests that the pid exists. An ended child that has not been
// reaped still exists, so false after Terminate also proves the reaping.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// A process the program did not start (the test starts it itself).
pid_t StartOutside(const std::vector<std::string>& argv) {
  std::vector<char*> p;
  for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null pointer.
  p.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, p[0], nullptr, nullptr, p.data(), environ), 0);
  return pid;
}

void EndOutside(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status;
  // Reaps the process, which would otherwise stay behind as a zombie of the test.
  waitpid(pid, &status, 0);
}


}  // namespace

TEST(Spawner, StartsWithoutShellAndReportsTheErrno) {
  plat_test::ScratchDir dir;
  plat::PosixSpawner spawner;
  pid_t pid = -1;
  EXPECT_EQ(spawner.Spawn({"tolmix-no-such-program"}, &pid), ENOENT);
  EXPECT_EQ(spawner.Spawn({dir.path + "/missing"}, &pid), ENOENT);
  // A file that is neither a program nor a script: no shell is tried.
  const std::string text = dir.path + "/notes";
  // The file gets execute permission but has no "#!" line, so exec itself fails. A fallback to a
  // shell would run the echo and create "ran".
  std::ofstream(text) << "echo hello > " << dir.path << "/ran\n";
  ::chmod(text.c_str(), 0755);
  EXPECT_EQ(spawner.Spawn({text}, &pid), ENOEXEC);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/ran"));
  // Linux limits a single argument to 128 KiB with 4 KiB pages, and these have 200000 bytes each.
  EXPECT_EQ(spawner.Spawn({"/bin/true", std::string(200000, 'x'), std::string(200000, 'y')}, &pid), E2BIG);

  // Arguments arrive as given: blanks, quotes and shell characters stay.
  plat_test::FakeViewer fake(dir.path);
  const std::string odd = "\"a b\" $(touch " + dir.path + "/ran) ; *";
  ASSERT_EQ(spawner.Spawn({fake.program, odd, ""}, &pid), 0);
  ASSERT_TRUE(fake.WaitFor("ready"));
  EXPECT_EQ(fake.Log(), "arg:" + odd + "\narg:\nready\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/ran"));
  EXPECT_TRUE(spawner.Running(pid));
  EXPECT_EQ(getpgid(pid), pid);  // a process group of its own
  EXPECT_TRUE(spawner.Terminate(pid));
  EXPECT_NE(fake.Log().find("term"), std::string::npos);
  EXPECT_FALSE(Alive(pid));
  EXPECT_FALSE(spawner.Running(pid));
}

TEST(Spawner, OnlyItsOwnChildrenAreEnded) {
  plat_test::ScratchDir dir;
  plat::PosixSpawner spawner;
  const pid_t outside = StartOutside({"/bin/sleep", "30"});
  // This process is a child of the test program too, so being a child is not enough: the spawner
  // must have started it.
  EXPECT_FALSE(spawner.Terminate(outside));
  EXPECT_FALSE(spawner.Running(outside));
  // For kill, 0 means the caller's own process group and -1 every process it may signal, so
  // neither may get through as a pid.
  EXPECT_FALSE(spawner.Terminate(0));
  EXPECT_FALSE(spawner.Terminate(-1));
  EXPECT_TRUE(Alive(outside));
  EndOutside(outside);

  // A child that ends on its own is reaped and forgotten.
  pid_t pid = -1;
  ASSERT_EQ(spawner.Spawn({"/bin/true"}, &pid), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (spawner.Running(pid) && std::chrono::steady_clock::now() < until) usleep(5000);
  EXPECT_FALSE(spawner.Running(pid));
  EXPECT_FALSE(spawner.Terminate(pid));
}

TEST(Spawner, AChildThatIgnoresTermIsKilledAfterTheGrace) {
  plat::PosixSpawner spawner(100);
  pid_t pid = -1;
  ASSERT_EQ(spawner.Spawn({"/bin/sh", "-c", "trap '' TERM; echo; while :; do sleep 1; done"}, &pid), 0);
  // Gives the shell time to set its trap; a TERM arriving earlier would end it without the grace
  // running out.
  usleep(100000);
  EXPECT_TRUE(spawner.Terminate(pid));
  EXPECT_FALSE(Alive(pid));
}

TEST(Capture, OutputStatusAndTimeLimit) {
  std::string out;
  EXPECT_EQ(plat::RunAndCapture({"/bin/echo", "one", "two"}, &out, 5000), 0);
  EXPECT_EQ(out, "one two\n");
  EXPECT_EQ(plat::RunAndCapture({"/bin/false"}, &out, 5000), 1);
  EXPECT_EQ(plat::RunAndCapture({"tolmix-no-such-program"}, &out, 5000), -1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::RunAndCapture({"/bin/sleep", "20"}, &out, 200), -1);
  // Far less than the 20 seconds of the sleep, so the limit must have cut it short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

