#include "platform/viewer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (IsExecutableFile(dir + "/" + program)) return true;
    start = end + 1;
  }
  return false;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// A desktop id as xdg-mime names it: a plain file name ending in ".desktop".
bool PlainDesktopId(const std::string& id) {
  const std::string suffix = ".desktop";
  if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  if (id[0] == '.' || id.find('/') != std::string::npos || id.find('\\') != std::string::npos) return false;
  for (char c : id)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) dirs.push_back(home);
  else if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(std::string(h) + "/.local/share");
  const char* list = std::getenv("XDG_DATA_DIRS");
  std::string all = list && *list ? list : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) dirs.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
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

std::vector<std::string> ViewerCommand::Arguments(const std::string& document) const {
  std::vector<std::string> out;
  bool placed = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const std::string& w = exec[i];
    if (i > 0 && (w == "%f" || w == "%F" || w == "%u" || w == "%U")) {
      if (!placed) out.push_back(document);
      placed = true;
      continue;
    }
    std::string a;
    bool dropped = false;
    for (size_t k = 0; k < w.size(); ++k) {
      if (w[k] != '%' || k + 1 >= w.size()) {
        a += w[k];
        continue;
      }
      const char code = w[++k];
      if (code == '%') a += '%';
      else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
        a += document;
        placed = true;
      } else {
        dropped = true;  // %i %c %k and the deprecated codes
      }
    }
    if (!(dropped && a.empty())) out.push_back(a);
  }
  if (!placed && !out.empty()) out.push_back(document);
  return out;
}

bool ParseDesktopExec(const std::string& value, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        if (i + 1 >= value.size()) return false;
        word += value[++i];
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == '\\') {
      if (i + 1 >= value.size()) return false;
      word += value[++i];
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return false;
  if (inWord) words->push_back(word);
  return true;
}

bool ReadDesktopExec(const std::string& hostPath, std::string* value) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.compare(0, 4, "Exec") != 0) continue;
    size_t k = 4;
    while (k < line.size() && line[k] == ' ') ++k;
    if (k >= line.size() || line[k] != '=') continue;
    // String escapes of the file format: \s \n \t \r \\ (a \" stays for the
    // Exec quoting rules).
    const std::string raw = Trim(line.substr(k + 1));
    std::string v;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        const char e = raw[i + 1];
        if (e == 's') { v += ' '; ++i; continue; }
        if (e == 'n') { v += '\n'; ++i; continue; }
        if (e == 't') { v += '\t'; ++i; continue; }
        if (e == 'r') { v += '\r'; ++i; continue; }
        if (e == '\\') { v += "\\\\"; ++i; continue; }
      }
      v += raw[i];
    }
    *value = v;
    return true;
  }
  return false;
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

bool FindPdfViewer(ViewerCommand* command) {
  command->exec.clear();
  std::string id;
  if (RunAndCapture({"xdg-mime", "query", "default", "application/pdf"}, &id, 5000) == 0) {
    id = Trim(id);
    if (id.find('\n') != std::string::npos) id = Trim(id.substr(0, id.find('\n')));
    if (PlainDesktopId(id)) {
      for (const std::string& dir : DataDirs()) {
        std::string exec;
        std::vector<std::string> words;
        if (ReadDesktopExec(dir + "/applications/" + id, &exec) && ParseDesktopExec(exec, &words) &&
            !words.empty() && OnPath(words[0])) {
          command->exec = words;
          return true;
        }
      }
    }
  }
  if (OnPath("xdg-open")) {
    command->exec = {"xdg-open"};
    return true;
  }
  return false;
}

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

ViewerTable::ViewerTable(Spawner* spawner) : spawner_(spawner ? spawner : &DefaultSpawner()) {}

int ViewerTable::Open(const std::vector<std::string>& argv, const std::string& title) {
  pid_t pid = -1;
  const int rc = spawner_->Spawn(argv, &pid);
  if (rc == 0) entries_.push_back({pid, title});
  return rc;
}

void ViewerTable::Forget() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (spawner_->Running(it->pid)) ++it;
    else it = entries_.erase(it);
  }
}

std::vector<std::string> ViewerTable::Titles() {
  Forget();
  std::vector<std::string> t;
  for (const Entry& e : entries_) t.push_back(e.title);
  return t;
}

int ViewerTable::Find(const std::string& text) {
  Forget();
  const std::string wanted = AsciiLower(text);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (AsciiLower(entries_[i].title).find(wanted) != std::string::npos) return int(i);
  return -1;
}

bool ViewerTable::Close(int index) {
  if (index < 0 || size_t(index) >= entries_.size()) return false;
  const pid_t pid = entries_[size_t(index)].pid;
  entries_.erase(entries_.begin() + index);
  return spawner_->Terminate(pid);
}

}  // namespace plat
