// The data server program started on a free loopback port over a
// directory, its standard output collected by a thread of the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace dstest {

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
  bool Running() const { return !done_; }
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

}  // namespace dstest
