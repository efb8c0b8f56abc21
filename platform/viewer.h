// The viewers of help documents: the desktop's PDF program and the table
// of the viewers this program started.
//
// A viewer is remembered with the title it was opened for; finding and
// closing a viewer looks only at the processes this program started,
// never at the desktop's other windows.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/spawner.h"

namespace plat {

// A command line of a desktop entry's Exec key, split into its words
// (quoting and escapes undone), with its field codes still in place.
struct ViewerCommand {
  std::vector<std::string> exec;

  bool empty() const { return exec.empty(); }
  // The program (the first word).
  std::string Program() const { return exec.empty() ? std::string() : exec[0]; }
  // The argument vector for one document: %f %F %u %U become the document
  // (one argument, as it stands), %% a "%", other field codes are dropped;
  // without a file field code the document is appended.
  std::vector<std::string> Arguments(const std::string& document) const;
};

// Splits an Exec value into words. False for an unterminated quote or a
// lone trailing backslash.
bool ParseDesktopExec(const std::string& value, std::vector<std::string>* words);

// The Exec value of the [Desktop Entry] group of a desktop file (host
// path); false when the file cannot be read or has none.
bool ReadDesktopExec(const std::string& hostPath, std::string* value);

// The program that shows PDF documents: the desktop's default application
// for application/pdf (xdg-mime, then its desktop entry in the XDG data
// directories), else xdg-open when it is on PATH. False when there is none.
bool FindPdfViewer(ViewerCommand* command);

// The viewers this program started, each with the title it was opened
// for, in the order they were started.
class ViewerTable {
 public:
  explicit ViewerTable(Spawner* spawner = nullptr);  // null: DefaultSpawner()
  // Starts a viewer and remembers it under the title: 0 or the errno.
  int Open(const std::vector<std::string>& argv, const std::string& title);
  // The titles of the viewers still running (ended ones are forgotten).
  std::vector<std::string> Titles();
  // Position in Titles() of the first viewer whose title contains the text
  // ignoring case, or -1.
  int Find(const std::string& text);
  // Ends the viewer at a position of Titles(); false when there is none.
  bool Close(int index);
  Spawner& spawner() { return *spawner_; }

 private:
  struct Entry {
    pid_t pid;
    std::string title;
  };
  void Forget();
  Spawner* spawner_;
  std::vector<Entry> entries_;
};

// Lower case of the ASCII letters; other bytes unchanged.
std::string AsciiLower(std::string text);

}  // namespace plat
