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

  bool command(const std::string& verb, const words& args);
  bool engine(const std::string& verb, const words& args);
  bool expect(const words& args);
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
