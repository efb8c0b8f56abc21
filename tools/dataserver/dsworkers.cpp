/*
 * Runs the data server as one or several processes over one listening socket. With one worker the
 * calling process serves by itself; otherwise it forks the workers and stays behind as a watcher
 * that serves nothing, restarts workers that end and passes a stop on to them. The connection
 * counts lie in memory mapped before the first fork, so all processes work on the same ones. Stop
 * signals are blocked and taken by waiting for them, so no handler runs.
 */
#include "tools/dataserver/dsworkers.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tools/dataserver/dsengine.h"
#include "tools/dataserver/dslog.h"

namespace ds {
namespace {

// A worker that ends this often within a minute is not started again.
constexpr int kMaxRestartsPerMinute = 10;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void Say(const std::string& text) {
  char when[32] = "";
  time_t now = std::time(nullptr);
  struct tm tmv;
  if (localtime_r(&now, &tmv)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
  const std::string line = std::string(when) + " " + text + "\n";
  if (::write(1, line.data(), line.size()) < 0) {
  }
}

// One server on the shared socket until a stop signal.
int Serve(const Options& o, int listenFd, SharedCounts* counts, int worker) {
  const sigset_t set = StopSignals();
  // Store, log and server are made here, after any fork, so each worker has its own.
  EngineStore store(o.dir);
  BufferedLog log(1);
  Server server(store, o.dir, [&log](const std::string& line) { log.Add(line); }, o.limits);
  server.SetLogFlush([&log](bool force) { log.Flush(force); });
  server.Share(listenFd, counts, worker);
  counts->alive[worker] = 1;
  // Run() holds this thread, so a second one waits for the signal and calls Stop(). It inherits
  // the blocked mask, which sigwait needs.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&set, &sig);
    server.Stop();
  });
  server.Run();   // until the waiter stops it
  counts->alive[worker] = 0;
  waiter.join();
  return 0;
}

}  // namespace

int RunWorkers(const Options& o, int listenFd) {
  void* shared = ::mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  auto* counts = new (shared) SharedCounts();
  counts->workers = std::min(o.workers, SharedCounts::MaxWorkers);
  if (o.workers <= 1) return Serve(o, listenFd, counts, 0);

  // The watcher: the stop signals and the end of a worker.
  sigset_t set = StopSignals();
  sigaddset(&set, SIGCHLD);
  // Blocked before the first fork: the workers inherit the mask, and a child's early end stays
  // pending until the loop below asks for it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::vector<pid_t> pids(static_cast<size_t>(o.workers), -1);
  auto start = [&](int w) {
    // Text still buffered would otherwise be copied into the child.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(Serve(o, listenFd, counts, w));
    pids[static_cast<size_t>(w)] = pid;
    if (pid < 0) Say("worker " + std::to_string(w) + ": cannot start: " + std::strerror(errno));
  };
  for (int w = 0; w < o.workers; ++w) start(w);
  std::vector<std::chrono::steady_clock::time_point> restarts;
  int status = 0;
  for (;;) {
    siginfo_t info;
    int sig = sigwaitinfo(&set, &info);
    if (sig < 0) continue;
    if (sig != SIGCHLD) break;
    // Several ends may arrive as one pending SIGCHLD, so every ended child is collected now.
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
      for (int w = 0; w < o.workers; ++w) {
        if (pids[static_cast<size_t>(w)] != pid) continue;
        // Its connections are gone with it.
        counts->alive[w] = 0;
        // exchange(0) takes the share once and leaves zero for the successor: with 30 connections
        // in all and 12 here, 18 remain.
        counts->connections -= counts->workerConnections[w].exchange(0);
        counts->unidentified -= counts->workerUnidentified[w].exchange(0);
        const auto now = std::chrono::steady_clock::now();
        // Ends of all workers count together: the tenth within a minute still restarts, the
        // eleventh leaves its worker down.
        restarts.push_back(now);
        while (!restarts.empty() && now - restarts.front() > std::chrono::minutes(1)) restarts.erase(restarts.begin());
        Say("worker " + std::to_string(w) + " ended (status " + std::to_string(status) + ")" +
            (static_cast<int>(restarts.size()) > kMaxRestartsPerMinute ? "" : ", started again"));
        pids[static_cast<size_t>(w)] = -1;
        if (static_cast<int>(restarts.size()) <= kMaxRestartsPerMinute) start(w);
      }
    }
  }
  // Stop: every worker is told, and waited for (bounded), then killed.
  for (pid_t pid : pids)
    if (pid > 0) ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  for (;;) {
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;)
      for (pid_t& p : pids)
        if (p == pid) p = -1;
    bool left = false;
    for (pid_t p : pids) left = left || p > 0;
    if (!left) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      for (pid_t p : pids)
        if (p > 0) ::kill(p, SIGKILL);
      for (pid_t p : pids)
        if (p > 0) ::waitpid(p, &status, 0);
      break;
    }
    timespec wait{0, 100 * 1000 * 1000};
    // Wakes at a child's end, or after 100 ms to check the ten-second limit again.
    sigtimedwait(&child, nullptr, &wait);
  }
  return 0;
}

}  // namespace ds
