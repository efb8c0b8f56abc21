#include "platform/dospath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <map>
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

// Finds an entry of directory `dir` whose name matches `name` without regard
// to case. An exact match wins; otherwise the first case-insensitive match in
// name order, so the choice does not depend on the directory's order.
std::string matchComponent(const std::string& dir, const std::string& name) {
  std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  struct stat st;
  if (::lstat(probe.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      if (best.empty() || std::string(e->d_name) < best) best = e->d_name;
    }
  }
  ::closedir(d);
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

std::string HostPath(const std::string& dosPath) {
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
  if (rest.empty() || rest == ".") return rooted ? base : std::string(".");
  bool trailing = rest.back() == '\\';
  std::string cur = base;
  bool first = true;
  for (const std::string& c : splitComponents(rest)) {
    if (c.empty()) continue;
    std::string name = (c == "..") ? c : matchComponent(cur, c);
    if (cur.empty()) {
      cur = name;
    } else if (cur == "/") {
      cur = "/" + name;
    } else {
      cur += "/" + name;
    }
    first = false;
  }
  (void)first;
  if (trailing) cur += '/';
  return cur;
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
