// Starting other programs, and the viewers of help documents.
//
// Programs are started with posix_spawnp and an argument vector: no shell
// reads a command line and no quotes are added to any argument. Each
// program runs in a process group of its own, so that a viewer and
// whatever it starts can be ended together.
//
// A viewer is remembered with the title it was opened for; finding and
// closing a viewer looks only at the processes this program started,
// never at the desktop's other windows.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace plat {

// Starts programs and ends the ones it started.
class Spawner {
 public:
  virtual ~Spawner() = default;
  // Starts argv[0] (looked up on PATH when it holds no "/") with the
  // argument vector, without waiting for it. Returns 0 and the process id
  // in *pid, or the errno of the failed start (ENOENT, ENOEXEC, E2BIG...).
  // REQUIRES: argv is not empty.
  virtual int Spawn(const std::vector<std::string>& argv, pid_t* pid) = 0;
  // Whether a process this spawner started is still running; an ended one
  // is reaped and forgotten.
  virtual bool Running(pid_t pid) = 0;
  // Ends a process this spawner started: SIGTERM to its process group,
  // then it is reaped (SIGKILL after a grace period). Any other process id
  // is left alone. True when the process is gone.
  virtual bool Terminate(pid_t pid) = 0;
};

// The real spawner: posix_spawnp, a new process group, default signal
// dispositions and an empty signal mask in the child. Children that end on
// their own are reaped at the spawner's next call.
class PosixSpawner : public Spawner {
 public:
  explicit PosixSpawner(int graceMs = 3000) : graceMs_(graceMs) {}
  int Spawn(const std::vector<std::string>& argv, pid_t* pid) override;
  bool Running(pid_t pid) override;
  bool Terminate(pid_t pid) override;

 private:
  void ReapEnded();
  bool WaitGone(pid_t pid, int ms);

  int graceMs_;
  std::set<pid_t> children_;  // started and not yet reaped
};

// The program's own spawner.
Spawner& DefaultSpawner();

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

// Runs a program to its end and collects its standard output (at most
// maxBytes), waiting at most timeoutMs. Returns its exit status, or -1 when
// it could not be started, timed out (it is then killed) or was killed.
int RunAndCapture(const std::vector<std::string>& argv, std::string* out, int timeoutMs,
                  size_t maxBytes = 65536);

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
