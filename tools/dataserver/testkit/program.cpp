/*
 * Spawns the server with its standard output on a pipe and keeps what it prints. The reader thread
 * runs Drain, which appends to output_ under the mutex and sets done_ at end of file; Port and
 * OutputWith poll that shared text until it holds what they want. The destructor stops the process
 * first, because only its exit ends the reader that is then joined.
 */
#include "tools/dataserver/testkit/program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace dstest {

ServerProgram::ServerProgram(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& options) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the server; the copy made on descriptor 1 does not
  // inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.begin(), options.end());
  for (const char* a : {dir.c_str(), "0", "127.0.0.1"}) args.emplace_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  fd_ = out[0];
  reader_ = std::thread([this] { Drain(); });
}

ServerProgram::~ServerProgram() {
  Stop();
  reader_.join();
  ::close(fd_);
}

int ServerProgram::Stop() {
  // Clearing pid_ lets Stop be called again: later calls return the stored status.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
  }
  return status_;
}

int ServerProgram::Port() {
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The prefix is 23 characters long. Waiting for the newline avoids parsing a port that has
      // only partly arrived.
      size_t at = output_.find("listening on 127.0.0.1:");
      if (at != std::string::npos && output_.find('\n', at) != std::string::npos)
        return std::atoi(output_.c_str() + at + 23);
    }
    if (done_) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

std::string ServerProgram::Output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::string ServerProgram::OutputWith(const std::string& text) {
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

void ServerProgram::Drain() {
  char buf[4096];
  for (;;) {
    // Read outside the lock, so a silent server does not block the callers.
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mutex_);
    output_.append(buf, static_cast<size_t>(n));
  }
  done_ = true;
}

}  // namespace dstest
