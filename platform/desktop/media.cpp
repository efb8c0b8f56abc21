/*
 * Tells whether a DOS-form path lies on a CD-ROM. IsOnCdrom maps the path to its real host
 * location and hands it, with the text of the process's mount table, to MountFsType, whose result
 * IsCdromFsType judges. A value in g_answer bypasses all of that.
 */
#include "platform/desktop/media.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/dospath.h"

namespace plat {

namespace {

std::optional<bool> g_answer;

// Mount points escape blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte: \040 gives 0 * 64 + 4 * 8 + 0 =
    // 32, a blank.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' &&
        s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool Holds(const std::string& mountPoint, const std::string& path) {
  // The root's own slash ends the prefix, so the boundary test below would reject "/opt".
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

}  // namespace

std::string MountFsType(const std::string& mountinfo, const std::string& hostPath) {
  std::istringstream lines(mountinfo);
  std::string line, best, bestType;
  bool found = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    // id parent major:minor root mountpoint options [optional...] - type source super
    if (w.size() < 7) continue;
    // The optional fields vary in number, even none, so the type is found from the lone "-".
    size_t dash = 6;
    while (dash < w.size() && w[dash] != "-") ++dash;
    if (dash + 1 >= w.size()) continue;
    const std::string point = Unescape(w[4]);
    if (!Holds(point, hostPath)) continue;
    if (!found || point.size() >= best.size()) {
      best = point;
      bestType = w[dash + 1];
      found = true;
    }
  }
  return bestType;
}

bool IsCdromFsType(const std::string& fsType) { return fsType == "iso9660" || fsType == "udf"; }

bool IsOnCdrom(const std::string& dosPath) {
  if (g_answer) return *g_answer;
  std::string host = HostPath(dosPath);
  char real[PATH_MAX];
  // When realpath fails, as for a missing file, the mapped path is used with its links unresolved.
  if (::realpath(host.c_str(), real)) host = real;
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return IsCdromFsType(MountFsType(text.str(), host));
}

void SetCdromAnswer(std::optional<bool> answer) { g_answer = answer; }

}  // namespace plat
