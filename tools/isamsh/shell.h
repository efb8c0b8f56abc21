// The isamsh command interpreter: one command per line, each printing its
// result and the engine's four status variables.
#pragma once

#include "tools/isamsh/shlayout.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class isamshell {
 public:
  explicit isamshell(std::ostream& out) : out_(out) {}
  ~isamshell();

  // Runs every line of the input; the exit status: 0, or 1 when a line was
  // malformed or an expect did not hold.
  int run(std::istream& in);
  // Runs one line; false when it was malformed or an expect failed.
  bool line(const std::string& text);

 private:
  using words = std::vector<std::string>;

  // A command word and the member that carries it out (given the verb,
  // for members that serve several words, and the words after it).
  struct shcommand {
    const char* name;
    bool (isamshell::*run)(const std::string& verb, const words& args);
  };
  static const shcommand kCommands[];

  bool command(const std::string& verb, const words& args);
  // Commands of the shell itself.
  bool cmdField(const std::string& verb, const words& args);
  bool cmdEcho(const std::string& verb, const words& args);
  bool cmdSleep(const std::string& verb, const words& args);
  bool cmdTouch(const std::string& verb, const words& args);
  bool cmdWaitFile(const std::string& verb, const words& args);
  bool cmdUse(const std::string& verb, const words& args);
  bool cmdClear(const std::string& verb, const words& args);
  bool cmdSetRecord(const std::string& verb, const words& args);
  bool cmdExpect(const std::string& verb, const words& args);
  // Engine calls.
  bool cmdBuild(const std::string& verb, const words& args);
  bool cmdOpen(const std::string& verb, const words& args);
  bool cmdName(const std::string& verb, const words& args);       // erase, rename
  bool cmdCloseAll(const std::string& verb, const words& args);
  bool cmdClose(const std::string& verb, const words& args);
  bool cmdCheck(const std::string& verb, const words& args);
  bool cmdRepair(const std::string& verb, const words& args);
  bool cmdRead(const std::string& verb, const words& args);       // read, lock, start
  bool cmdNumber(const std::string& verb, const words& args);     // calls on a record number
  bool cmdPosition(const std::string& verb, const words& args);
  bool cmdUnique(const std::string& verb, const words& args);
  bool cmdSwitch(const std::string& verb, const words& args);     // strict, append, lockmode
  bool cmdList(const std::string& verb, const words& args);
  bool cmdDelCurr(const std::string& verb, const words& args);
  bool cmdWrite(const std::string& verb, const words& args);      // writes, rewrites, delete
  bool fail(const std::string& message);
  void status(int rc, bool withRecord);
  // The current handle's record buffer with field words applied.
  bool record(const words& args, size_t from, std::vector<char>** rec);
  int reclen() const;

  std::ostream& out_;
  shlayout layout_;
  int handle_ = -1;
  std::string echo_;
  int lastrc_ = 0;
  std::map<int, std::vector<char>> records_;  // last record of each handle
  bool ok_ = true;
};
