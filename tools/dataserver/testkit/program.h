// The data server program started on a free loopback port over a
// directory, with extra options, its standard output collected by a thread;
// stopped with SIGTERM when the object goes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dstest {

class ServerProgram {
 public:
  ServerProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& options = {});
  ~ServerProgram();
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;

  // The port from the first line, 0 when none came within five seconds.
  int Port();
  bool Running() const { return !done_; }
  pid_t Pid() const { return pid_; }
  std::string Output();
  // The output once it holds `text` (bounded: five seconds).
  std::string OutputWith(const std::string& text);
  // Sends SIGTERM and waits for the end; the exit status.
  int Stop();

 private:
  void Drain();

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  std::atomic<bool> done_{false};
};

}  // namespace dstest
