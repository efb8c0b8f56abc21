/*
 * Maps a client's file name to a table, a table's file or a learner's file, and compares stored
 * names with identification names. ResolveName splits the name, checks its directories, then tries
 * the last component as a table and after that as a learner file; what matches nothing comes back
 * Refused. The resulting file name is built from fixed strings or the learner's own numbers, not
 * copied from the client's text.
 */
#include "tools/dataserver/dsnames.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ds {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Split(const std::string& name) {
  // Starts with one empty part so that back() exists; a trailing separator leaves an empty last
  // part, which ResolveName refuses.
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '\\' || c == '/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

bool IsDrive(const std::string& part) {
  return part.size() == 2 && part[1] == ':';
}

// "SCO001.002" -> prefix SCO, user 1, group 2.
bool LearnerNumbers(const std::string& upper, const char* prefix, int* user, int* group) {
  // The length is tested first because the fixed positions below rely on it; the digit check then
  // keeps stoi from throwing.
  if (upper.size() != 10 || upper.compare(0, 3, prefix) != 0 || upper[6] != '.') return false;
  for (int i : {3, 4, 5, 7, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(upper[static_cast<size_t>(i)]))) return false;
  *user = std::stoi(upper.substr(3, 3));
  *group = std::stoi(upper.substr(7, 3));
  return true;
}

std::string LearnerName(const char* prefix, const Learner& who) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%03d.%03d", prefix, static_cast<int>(who.userId),
                static_cast<int>(who.groupId));
  return buf;
}

}  // namespace

bool IdentNameMatches(const char* field, size_t size, const std::string& name) {
  constexpr size_t kHeld = 20;
  const size_t stored = strnlen(field, size);
  if (name.empty() || name.size() > kHeld) return false;
  // A shorter name must match in full: "ANN" does not match a stored "ANNA".
  if (name.size() < kHeld) return stored == name.size() && std::memcmp(field, name.data(), stored) == 0;
  return stored >= kHeld && std::memcmp(field, name.data(), kHeld) == 0;
}

std::string ScoreFileName(const Learner& who) { return LearnerName("SCO", who); }
std::string HistoryFileName(const Learner& who) { return LearnerName("HST", who); }

ResolvedName ResolveName(const std::string& name, const Learner* who) {
  ResolvedName refused;
  if (name.empty()) return refused;
  std::vector<std::string> parts = Split(name);
  for (const std::string& p : parts)
    if (p == "..") return refused;
  // "?:\C:\USERS.dat" gives the parts "?:", "C:" and "USERS.dat" and passes; "\USERS" begins with
  // an empty part and is refused.
  if (parts.size() > 1 && parts[0] != "?:") return refused;   // rooted or relative directories
  const std::string last = Upper(parts.back());
  if (last.empty() || IsDrive(last)) return refused;

  ResolvedName r;
  for (const char* table : {"GROUP", "USERS"}) {
    const std::string t = table;
    if (last == t) {
      r.kind = NameKind::Table;
      r.table = t;
      r.file = t;
      return r;
    }
    if (last == t + ".IDX" || last == t + ".DAT") {
      r.kind = NameKind::TableFile;
      r.table = t;
      r.file = t + (last.back() == 'X' ? ".idx" : ".dat");
      return r;
    }
  }
  int user = 0, group = 0;
  for (const char* prefix : {"SCO", "HST"}) {
    if (!LearnerNumbers(last, prefix, &user, &group)) continue;
    // Without an identification, or with another learner's numbers, the name is refused.
    if (who == nullptr || who->userId != user || who->groupId != group) return refused;
    r.kind = NameKind::LearnerFile;
    r.file = LearnerName(prefix, *who);
    return r;
  }
  return refused;
}

}  // namespace ds
