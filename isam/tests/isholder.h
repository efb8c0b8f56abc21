// The lock-holder helper (tests/helpers/lockholder.cpp): tables and locks
// held in a process of its own, driven one command a line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// The lock-holder helper, driven one command a line.
class Holder {
 public:
  // fault: the helper's --fault argument (OP:N:ERRNO), or none.
  explicit Holder(const char* fault = nullptr) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (fault)
        ::execl(ISAM_LOCKHOLDER, ISAM_LOCKHOLDER, "--fault", fault, static_cast<char*>(nullptr));
      else
        ::execl(ISAM_LOCKHOLDER, ISAM_LOCKHOLDER, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Holder() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::string ask(const std::string& command) {
    std::fprintf(to_, "%s\n", command.c_str());
    std::fflush(to_);
    char line[128] = {};
    if (!std::fgets(line, sizeof line, from_)) return "<gone>";
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};
