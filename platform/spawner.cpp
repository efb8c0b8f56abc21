#include "platform/spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> p;
  p.reserve(argv.size() + 1);
  for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
  p.push_back(nullptr);
  return p;
}

// Spawn attributes: a process group of its own, the signals the program
// may have changed back to their defaults, an empty mask.
struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() {
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2})
      sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

int SpawnWith(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions,
              pid_t* pid) {
  if (argv.empty() || argv[0].empty()) return ENOENT;
  SpawnAttr attr;
  std::vector<char*> p = ArgvPointers(argv);
  pid_t child = -1;
  const int rc = posix_spawnp(&child, p[0], actions, &attr.attr, p.data(), environ);
  if (rc != 0) return rc;
  *pid = child;
  return 0;
}

// Reaps pid when it has ended: true when it is gone (or was never ours).
bool Reaped(pid_t pid) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

int PosixSpawner::Spawn(const std::vector<std::string>& argv, pid_t* pid) {
  ReapEnded();
  pid_t child = -1;
  const int rc = SpawnWith(argv, nullptr, &child);
  if (rc != 0) return rc;
  children_.insert(child);
  if (pid) *pid = child;
  return 0;
}

void PosixSpawner::ReapEnded() {
  for (auto it = children_.begin(); it != children_.end();) {
    if (Reaped(*it)) it = children_.erase(it);
    else ++it;
  }
}

bool PosixSpawner::Running(pid_t pid) {
  ReapEnded();
  return children_.count(pid) != 0;
}

bool PosixSpawner::WaitGone(pid_t pid, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (Reaped(pid)) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool PosixSpawner::Terminate(pid_t pid) {
  // Only a child not yet reaped: its process id (and so its group's) cannot
  // have been given to another process.
  // The signal goes before the child is reaped: while it is not, even an
  // ended leader keeps its process id, and so its group's, ours.
  if (pid <= 0 || children_.count(pid) == 0) return false;
  ::killpg(pid, SIGTERM);
  bool gone = WaitGone(pid, graceMs_);
  if (!gone) {
    ::killpg(pid, SIGKILL);
    gone = WaitGone(pid, 2000);
  }
  if (gone) children_.erase(pid);
  return gone;
}

Spawner& DefaultSpawner() {
  static PosixSpawner spawner;
  return spawner;
}

int RunAndCapture(const std::vector<std::string>& argv, std::string* out, int timeoutMs,
                  size_t maxBytes) {
  out->clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = SpawnWith(argv, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int n = ::poll(&p, 1, int(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timedOut = n == 0;
      break;
    }
    const ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (out->size() < maxBytes) out->append(buf, std::min(size_t(got), maxBytes - out->size()));
  }
  ::close(fds[0]);
  if (timedOut) ::killpg(pid, SIGKILL);
  int status = 0;
  // The output is closed: the program is ending; a bounded wait all the same.
  const auto reapUntil = Clock::now() + std::chrono::milliseconds(timedOut ? 2000 : timeoutMs);
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= reapUntil) {
      ::killpg(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (timedOut || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace plat
