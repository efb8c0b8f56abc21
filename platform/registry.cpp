/*
 * Keeps a registry-like table of string values in memory, filled with a few built-in entries or
 * from a text file. Lookups go through one process-wide state under a mutex, and the first one
 * also loads a file named by the environment, unless a load or a reset came before it. Loading a
 * file replaces the whole table, built-in entries included.
 */
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace plat {

namespace {

// Changes ASCII letters alone, whatever the locale; other bytes must match exactly.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Root and key become one string without regard to case or outer backslashes: "\Software\Foo\"
// gives the root's number, a colon and "software\foo". The result is not empty even for a root
// itself, which ParseTable relies on.
std::string KeyId(RegRoot root, const std::string& key) {
  size_t start = 0;
  while (start < key.size() && key[start] == '\\') ++start;
  size_t end = key.size();
  while (end > start && key[end - 1] == '\\') --end;
  return std::to_string(int(root)) + ":" + Lower(key.substr(start, end - start));
}

// key id -> (lower-case value name -> data)
using Table = std::map<std::string, std::map<std::string, std::string>>;

Table BuiltIn() {
  Table t;
  t[KeyId(RegRoot::ClassesRoot, "mailto\\shell\\open\\command")][""] = "\"xdg-email\" %1";
  t[KeyId(RegRoot::ClassesRoot, ".htm")][""] = "htmlfile";
  t[KeyId(RegRoot::ClassesRoot, "htmlfile\\shell\\open\\command")][""] = "\"xdg-open\" %1";
  return t;
}

struct State {
  std::mutex lock;
  Table table = BuiltIn();
  bool environmentRead = false;
};

State& Registry() {
  // Built on first use, so lookups work even during the start-up of other static objects.
  static State state;
  return state;
}

bool ParseRoot(const std::string& name, RegRoot* root) {
  const std::string n = Lower(name);
  if (n == "hkey_classes_root") *root = RegRoot::ClassesRoot;
  else if (n == "hkey_current_user") *root = RegRoot::CurrentUser;
  else if (n == "hkey_local_machine") *root = RegRoot::LocalMachine;
  else return false;
  return true;
}

// Fills the table line by line and stops at the first error, leaving earlier entries in it;
// LoadInto therefore passes a fresh one.
bool ParseTable(std::istream& in, const std::string& file, Table* table, std::string* error) {
  std::string line, current;
  unsigned number = 0;
  auto fail = [&](const std::string& reason) {
    if (error) *error = file + ":" + std::to_string(number) + ": error: " + reason;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // The file is opened as binary, so lines ending in CR LF still carry the CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail("a key line must end with \"]\"");
      const std::string path = line.substr(1, line.size() - 2);
      const size_t slash = path.find('\\');
      RegRoot root;
      if (!ParseRoot(path.substr(0, slash), &root)) return fail("unknown root \"" + path.substr(0, slash) + "\"");
      current = KeyId(root, slash == std::string::npos ? std::string() : path.substr(slash + 1));
      (*table)[current];
      continue;
    }
    if (current.empty()) return fail("a value before the first key");
    // The first "=" divides the line, so data may contain more: "a=b=c" sets a to "b=c". Spaces
    // are kept, and a repeated name takes the last data.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("a value line needs \"name=data\"");
    std::string name = line.substr(0, eq);
    if (name.empty()) return fail("an empty value name (\"@\" is the default value)");
    if (name == "@") name.clear();
    (*table)[current][Lower(name)] = line.substr(eq + 1);
  }
  // getline ends the loop at the end of the file and on failure alike; bad() tells them apart.
  if (in.bad()) return fail("read error");
  return true;
}

bool LoadInto(State& s, const std::string& hostPath, std::string* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    if (error) *error = hostPath + ":0: error: cannot be opened";
    return false;
  }
  Table t;
  if (!ParseTable(in, hostPath, &t, error)) return false;
  // Reached after a complete parse, so a faulty file leaves the table in use as it was.
  s.table = std::move(t);
  return true;
}

// The table in use, with the environment's file read once.
Table& Current(State& s) {
  if (!s.environmentRead) {
    // Set before loading, so a file that fails is reported once and not tried again at each
    // lookup.
    s.environmentRead = true;
    const char* file = std::getenv("TOLMIX_REGISTRY");
    std::string error;
    if (file && *file && !LoadInto(s, file, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  return s.table;
}

}  // namespace

bool RegKeyExists(RegRoot root, const std::string& key) {
  State& s = Registry();
  std::lock_guard<std::mutex> hold(s.lock);
  const Table& t = Current(s);
  // Finds keys that were listed themselves: a built-in "htmlfile\shell\open\command" does not make
  // "htmlfile\shell" exist.
  return t.count(KeyId(root, key)) != 0;
}

bool RegQueryString(RegRoot root, const std::string& key, const std::string& name,
                    std::string* value) {
  // Cleared first, so the caller gets an empty string on failure. A null value just asks whether
  // the entry exists.
  if (value) value->clear();
  State& s = Registry();
  std::lock_guard<std::mutex> hold(s.lock);
  const Table& t = Current(s);
  auto k = t.find(KeyId(root, key));
  if (k == t.end()) return false;
  auto v = k->second.find(Lower(name));
  if (v == k->second.end()) return false;
  if (value) *value = v->second;
  return true;
}

bool LoadRegistryFile(const std::string& hostPath, std::string* error) {
  State& s = Registry();
  std::lock_guard<std::mutex> hold(s.lock);
  // Marks the environment as read even if this load fails; otherwise the next lookup could replace
  // the table loaded here.
  s.environmentRead = true;
  return LoadInto(s, hostPath, error);
}

void ResetRegistry() {
  State& s = Registry();
  std::lock_guard<std::mutex> hold(s.lock);
  // Keeps the environment's file from being loaded over the built-in entries later.
  s.environmentRead = true;
  s.table = BuiltIn();
}

}  // namespace plat
