// A fresh directory for one test or benchmark, removed with everything in
// it when the object goes.
#pragma once

#include <string>

namespace plat_test {

class ScratchDir {
 public:
  // Makes <temporary directory>/<prefix>.XXXXXX. path is empty when none
  // could be made.
  explicit ScratchDir(const std::string& prefix = "tolmix");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The host path of the directory, without a trailing "/".
  const std::string path;

  // The host path of a name inside the directory ("a/b.txt").
  std::string host(const std::string& rel) const { return path + "/" + rel; }

  // Writes bytes to a file inside the directory, making its folders.
  void write(const std::string& rel, const std::string& bytes) const;
  // The bytes of a file inside the directory; empty when it cannot be read.
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
};

// Removes a host directory tree, restoring the write bits a test may have
// taken away first. Returns false when something stays.
bool RemoveTree(const std::string& hostPath);

}  // namespace plat_test
