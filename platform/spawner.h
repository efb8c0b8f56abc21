// Starting other programs.
//
// Programs are started with posix_spawnp and an argument vector: no shell
// reads a command line and no quotes are added to any argument. Each
// program runs in a process group of its own, so that a program and
// whatever it starts can be ended together.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace plat {

// Starts programs and ends the ones it started.
class Spawner {
 public:
  virtual ~Spawner() = default;
  // Starts argv[0] (looked up on PATH when it holds no "/") with the
  // argument vector, without waiting for it. Returns 0 and the process id
  // in *pid, or the errno of the failed start (ENOENT, ENOEXEC, E2BIG...).
  // REQUIRES: argv is not empty.
  virtual int Spawn(const std::vector<std::string>& argv, pid_t* pid) = 0;
  // Whether a process this spawner started is still running; an ended one
  // is reaped and forgotten.
  virtual bool Running(pid_t pid) = 0;
  // Ends a process this spawner started: SIGTERM to its process group,
  // then it is reaped (SIGKILL after a grace period). Any other process id
  // is left alone. True when the process is gone.
  virtual bool Terminate(pid_t pid) = 0;
};

// The real spawner: posix_spawnp, a new process group, default signal
// dispositions and an empty signal mask in the child. Children that end on
// their own are reaped at the spawner's next call.
class PosixSpawner : public Spawner {
 public:
  explicit PosixSpawner(int graceMs = 3000) : graceMs_(graceMs) {}
  int Spawn(const std::vector<std::string>& argv, pid_t* pid) override;
  bool Running(pid_t pid) override;
  bool Terminate(pid_t pid) override;

 private:
  void ReapEnded();
  bool WaitGone(pid_t pid, int ms);

  int graceMs_;
  std::set<pid_t> children_;  // started and not yet reaped
};

// The program's own spawner.
Spawner& DefaultSpawner();

// Runs a program to its end and collects its standard output (at most
// maxBytes), waiting at most timeoutMs. Returns its exit status, or -1 when
// it could not be started, timed out (it is then killed) or was killed.
int RunAndCapture(const std::vector<std::string>& argv, std::string* out, int timeoutMs,
                  size_t maxBytes = 65536);

}  // namespace plat
