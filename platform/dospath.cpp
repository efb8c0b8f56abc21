#include "platform/dospath.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {
namespace {

struct DriveTable {
  std::map<char, std::string> roots{{'C', "/"}};
  char def = 'C';
  std::string programPath;
};

DriveTable& table() {
  static DriveTable t;
  return t;
}

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool hasDrive(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

std::vector<std::string> splitComponents(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// What a HostPathScope remembers: directory listings (none: it could not
// be read) and the paths known to exist.
struct ScopeCache {
  int depth = 0;
  std::map<std::string, std::unique_ptr<std::vector<std::string>>> listings;
  std::map<std::string, bool> exists;
};
thread_local ScopeCache scope;

std::string joinPath(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
}

bool present(const std::string& path) {
  if (scope.depth > 0) {
    auto it = scope.exists.find(path);
    if (it != scope.exists.end()) return it->second;
  }
  struct stat st;
  const bool found = ::lstat(path.c_str(), &st) == 0;
  if (scope.depth > 0) scope.exists[path] = found;
  return found;
}

// The first entry of directory `dir` matching `name` without regard to
// case, in name order, so that the choice does not depend on the
// directory's order; empty when none does.
std::string listMatch(const std::string& dir, const std::string& name) {
  const std::string key = dir.empty() ? "." : dir;
  const std::vector<std::string>* names = nullptr;
  std::vector<std::string> local;
  if (scope.depth > 0) {
    auto it = scope.listings.find(key);
    if (it != scope.listings.end()) names = it->second.get();
  }
  if (!names && !(scope.depth > 0 && scope.listings.count(key))) {
    DIR* d = ::opendir(key.c_str());
    if (d) {
      while (dirent* e = ::readdir(d)) local.emplace_back(e->d_name);
      ::closedir(d);
    }
    if (scope.depth > 0) {
      auto& slot = scope.listings[key];
      if (d) slot = std::make_unique<std::vector<std::string>>(std::move(local));
      names = slot.get();
    } else if (d) {
      names = &local;
    }
  }
  std::string best;
  if (names)
    for (const std::string& e : *names)
      if (::strcasecmp(e.c_str(), name.c_str()) == 0 && (best.empty() || e < best)) best = e;
  return best;
}

// Finds an entry of directory `dir` whose name matches `name` without regard
// to case. An exact match wins; otherwise the first case-insensitive match in
// name order. known: the exact name is known to be missing.
std::string matchComponent(const std::string& dir, const std::string& name, bool known = false) {
  if (!known && present(joinPath(dir, name))) return name;
  std::string best = listMatch(dir, name);
  return best.empty() ? name : best;
}

}  // namespace

std::string NormalizeDos(const std::string& dosPath) {
  std::string drive;
  std::string rest = dosPath;
  if (hasDrive(rest)) {
    drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  bool rooted = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  bool trailing = rest.size() > 1 && (rest.back() == '\\' || rest.back() == '/');
  std::vector<std::string> parts;
  for (const std::string& c : splitComponents(rest)) {
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(c);
      }
      continue;
    }
    parts.push_back(c);
  }
  std::string out = drive;
  if (rooted) out += '\\';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  if (trailing && !parts.empty()) out += '\\';
  if (out.empty() && !dosPath.empty() && !rooted) out = ".";
  return out;
}

namespace {

// Steps 1 and 2: the host directory the components hang from ("" = the
// working directory), the components, and whether a separator ends it.
struct HostParts {
  std::string base;
  std::vector<std::string> parts;
  bool trailing = false;
  bool whole = false;   // the path is the base itself ("" or ".")
};

HostParts hostParts(const std::string& dosPath) {
  HostParts out;
  std::string norm = NormalizeDos(dosPath);
  std::string base;  // host directory the components hang from ("" = cwd)
  std::string rest = norm;
  bool rooted = false;
  char letter = 0;
  if (hasDrive(rest)) {
    letter = upper(rest[0]);
    rest = rest.substr(2);
    rooted = true;  // "C:NAME" is read as "C:\NAME": there is no per-drive cwd
  }
  if (!rest.empty() && rest[0] == '\\') {
    rooted = true;
    rest = rest.substr(1);
  }
  if (rooted) {
    std::lock_guard<std::mutex> lock(tableMutex());
    if (!letter) letter = table().def;
    auto it = table().roots.find(letter);
    base = it != table().roots.end() ? it->second : "/";
    if (base.empty()) base = "/";
  }
  if (rest.empty() || rest == ".") {
    out.base = rooted ? base : std::string(".");
    out.whole = true;
    return out;
  }
  out.base = base;
  out.trailing = rest.back() == '\\';
  for (const std::string& c : splitComponents(rest))
    if (!c.empty()) out.parts.push_back(c);
  return out;
}

std::string exactPath(const HostParts& h) {
  std::string exact = h.base;
  for (const std::string& c : h.parts) exact = joinPath(exact, c);
  return exact;
}

}  // namespace

std::string HostPath(const std::string& dosPath) {
  const HostParts h = hostParts(dosPath);
  if (h.whole) return h.base;
  const std::string& base = h.base;
  const std::vector<std::string>& parts = h.parts;
  const bool trailing = h.trailing;
  // The path as given: when it exists, every component matches exactly
  // (a '..' kept in a relative path names what it names either way). Else
  // its directory as given, so that only the last name is looked for.
  const std::string exact = exactPath(h);
  std::string cur = base;
  size_t from = 0;
  bool lastMissing = false;
  if (!parts.empty()) {
    if (present(exact)) {
      cur = exact;
      from = parts.size();
    } else {
      std::string dir = base;
      for (size_t i = 0; i + 1 < parts.size(); ++i) dir = joinPath(dir, parts[i]);
      if (parts.size() == 1 || present(dir)) {
        // Only then is the exact name of the last component known missing.
        cur = dir;
        from = parts.size() - 1;
        lastMissing = true;
      }
    }
  }
  for (size_t i = from; i < parts.size(); ++i) {
    const std::string& c = parts[i];
    const bool last = i + 1 == parts.size();
    cur = joinPath(cur, c == ".." ? c : matchComponent(cur, c, last && lastMissing));
  }
  if (trailing) cur += '/';
  return cur;
}

int OpenHost(const std::string& dosPath, int flags, unsigned mode) {
  auto openAt = [&](const std::string& p, int how) {
    int fd;
    do {
      fd = ::open(p.c_str(), how, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  const HostParts h = hostParts(dosPath);
  std::string exact = h.whole ? h.base : exactPath(h);
  if (!h.whole && h.trailing) exact += '/';
  // Inside a scope a name already looked for in vain is not tried again.
  bool missing = false;
  if (scope.depth > 0 && !h.whole) {
    auto it = scope.exists.find(exactPath(h));
    missing = it != scope.exists.end() && !it->second;
  }
  // A new file is made only under the name the mapping gives, and one that
  // must be new is looked for there alone.
  if (!(flags & O_EXCL) && !missing) {
    const int fd = openAt(exact, flags & ~O_CREAT);
    if (fd >= 0 || h.whole || (errno != ENOENT && errno != ENOTDIR)) return fd;
  } else if (h.whole) {
    return openAt(exact, flags);
  }
  const std::string host = HostPath(dosPath);
  if (host == exact && !(flags & O_CREAT)) {
    errno = ENOENT;   // the same name, looked for a moment ago
    return -1;
  }
  const int fd = openAt(host, flags);
  if (fd >= 0 && scope.depth > 0) {
    std::string made = host;
    if (h.trailing && !made.empty() && made.back() == '/') made.pop_back();
    scope.exists[made] = true;
  }
  return fd;
}

HostPathScope::HostPathScope() { ++scope.depth; }

HostPathScope::~HostPathScope() {
  if (--scope.depth == 0) {
    scope.listings.clear();
    scope.exists.clear();
  }
}

std::string DosPath(const std::string& hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') {
    std::string out = hostPath;
    for (char& c : out)
      if (c == '/') c = '\\';
    return out;
  }
  char bestLetter = 0;
  size_t bestLen = 0;
  {
    std::lock_guard<std::mutex> lock(tableMutex());
    for (const auto& [l, root] : table().roots) {
      std::string r = root;
      while (r.size() > 1 && r.back() == '/') r.pop_back();
      bool prefix = r == "/" ? true
                             : hostPath.compare(0, r.size(), r) == 0 &&
                                   (hostPath.size() == r.size() || hostPath[r.size()] == '/');
      size_t len = r == "/" ? 1 : r.size();
      if (prefix && len >= bestLen) {
        if (len > bestLen || !bestLetter) bestLetter = l;
        bestLen = len;
      }
    }
  }
  if (!bestLetter) bestLetter = DefaultDrive();
  std::string rel = bestLen <= 1 ? hostPath.substr(1) : hostPath.substr(bestLen);
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  std::string out;
  out += bestLetter;
  out += ":\\";
  for (char c : rel) out += (c == '/') ? '\\' : c;
  return out;
}

DosParts SplitDos(const std::string& dosPath) {
  DosParts parts;
  std::string rest = dosPath;
  if (hasDrive(rest)) {
    parts.drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  size_t slash = rest.find_last_of("\\/");
  if (slash != std::string::npos) {
    parts.dir = rest.substr(0, slash + 1);
    rest = rest.substr(slash + 1);
  }
  size_t dot = rest.find_last_of('.');
  if (dot != std::string::npos) {
    parts.ext = rest.substr(dot);
    rest.erase(dot);
  }
  parts.name = rest;
  return parts;
}

void SetDrive(char letter, const std::string& hostRoot) {
  std::lock_guard<std::mutex> lock(tableMutex());
  table().roots[upper(letter)] = hostRoot.empty() ? "/" : hostRoot;
}

void RemoveDrive(char letter) {
  std::lock_guard<std::mutex> lock(tableMutex());
  table().roots.erase(upper(letter));
}

void ResetDrives() {
  std::lock_guard<std::mutex> lock(tableMutex());
  table().roots = {{'C', "/"}};
  table().def = 'C';
}

char DefaultDrive() {
  std::lock_guard<std::mutex> lock(tableMutex());
  return table().def;
}

std::string ProgramPath() {
  {
    std::lock_guard<std::mutex> lock(tableMutex());
    if (!table().programPath.empty()) return table().programPath;
  }
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;
  return DosPath(buf);
}

void SetProgramPath(const std::string& dosPath) {
  std::lock_guard<std::mutex> lock(tableMutex());
  table().programPath = dosPath;
}

}  // namespace plat
