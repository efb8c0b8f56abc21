// A scratch directory mapped as a drive letter of the program's drive table
// for the life of the object; the letter is taken out of the table after.
#pragma once

#include <string>

#include "platform/dospath.h"
#include "platform/testing/scratchdir.h"

namespace plat_test {

class TempDrive {
 public:
  // REQUIRES: letter is 'A'..'Z'.
  explicit TempDrive(char letter = 'T');
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  char letter() const { return letter_; }
  // The host path of the drive's root.
  const std::string& root() const { return dir_.path; }
  // Host path of a path relative to the drive's root ("a/b.txt").
  std::string host(const std::string& rel) const { return dir_.host(rel); }
  void write(const std::string& rel, const std::string& bytes) const { dir_.write(rel, bytes); }
  std::string read(const std::string& rel) const { return dir_.read(rel); }
  bool exists(const std::string& rel) const { return dir_.exists(rel); }

 private:
  ScratchDir dir_;
  char letter_;
};

}  // namespace plat_test
