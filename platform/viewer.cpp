/*
 * Finds a program to show PDF files, builds its argument list and keeps track of the viewers
 * started. FindPdfViewer asks xdg-mime for a desktop id, looks that entry up in the data
 * directories, and runs it through ReadDesktopExec and ParseDesktopExec; if nothing usable
 * results, it falls back to xdg-open. ViewerCommand::Arguments then puts the document into the
 * parsed words. ViewerTable starts such argument lists through a Spawner and drops viewers that
 * have ended before it lists or searches.
 */
#include "platform/viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace plat {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // The regular-file test is needed because directories usually pass the X_OK check as well.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing empty entry count: for "/bin:" the last round starts at 5, the size,
  // and yields an empty name, which means the current directory.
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
  // The <= also refuses a bare ".desktop", which has no name before the suffix.
  if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // The id is appended to a directory path, so a separator in it could lead out of the
  // applications directory.
  if (id[0] == '.' || id.find('/') != std::string::npos || id.find('\\') != std::string::npos) return false;
  for (char c : id)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// Lists the directories in order of precedence, the user's own first. Unlike in OnPath, empty
// entries in the list are skipped.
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

std::vector<std::string> ViewerCommand::Arguments(const std::string& document) const {
  std::vector<std::string> out;
  bool placed = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const std::string& w = exec[i];
    if (i > 0 && (w == "%f" || w == "%F" || w == "%u" || w == "%U")) {
      // Several whole-word codes place the document once: "viewer %f %u" gives the viewer and one
      // document.
      if (!placed) out.push_back(document);
      placed = true;
      continue;
    }
    std::string a;
    bool dropped = false;
    for (size_t k = 0; k < w.size(); ++k) {
      // A % at the very end of a word has no code after it and stays as it is.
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
    // A word that was nothing but dropped codes disappears, so "%i" leaves no empty argument.
    // "--x%i" stays as "--x", and a word that was empty from the start is kept.
    if (!(dropped && a.empty())) out.push_back(a);
  }
  // Covers commands without a field code, such as plain xdg-open. An empty command stays empty,
  // since the document must not become the program.
  if (!placed && !out.empty()) out.push_back(document);
  return out;
}

// Splits the line at blanks outside quotes. Quotes may open inside a word, so a"b c"d is the one
// word "ab cd". On false, words may already hold the part before the fault and must not be used.
bool ParseDesktopExec(const std::string& value, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  // inWord is kept apart from word because "" in the line is a real, empty argument.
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
    // getline removes just the LF; a CR left behind would make the comparison with the group name
    // fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.compare(0, 4, "Exec") != 0) continue;
    size_t k = 4;
    while (k < line.size() && line[k] == ' ') ++k;
    // Skips longer keys that begin the same way, such as Exec[de].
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
    // The first Exec line of the group decides. The output is written just before this, so a
    // failed read leaves it untouched.
    return true;
  }
  return false;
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
        // The order matters: words[0] may be read only after the test for empty. An entry that
        // fails any step lets the next directory try the same id.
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

// Changes A to Z only and ignores the locale, so the bytes of UTF-8 letters outside ASCII pass
// unchanged.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The table keeps a bare pointer, so a spawner passed in must outlive it. Null selects the default
// one.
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

// Returns the first title that contains the text, so an empty text matches entry 0 if there is
// one. The index holds until a later call removes entries.
int ViewerTable::Find(const std::string& text) {
  Forget();
  const std::string wanted = AsciiLower(text);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (AsciiLower(entries_[i].title).find(wanted) != std::string::npos) return int(i);
  return -1;
}

// Does not call Forget first, because dropping ended viewers here would shift the index the caller
// got from Find or Titles.
bool ViewerTable::Close(int index) {
  if (index < 0 || size_t(index) >= entries_.size()) return false;
  // The pid is copied out before the erase destroys the entry. The entry is gone even if Terminate
  // then returns false.
  const pid_t pid = entries_[size_t(index)].pid;
  entries_.erase(entries_.begin() + index);
  return spawner_->Terminate(pid);
}

}  // namespace plat
