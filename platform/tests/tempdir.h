// A scratch directory for a test, mapped as drive T: and removed afterwards.
// Header-only, for the record engine's tests until they link the test-support
// library; every other test uses platform/testing/ (scratchdir.h, tempdrive.h).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dospath.h"

namespace plat_test {

// A fresh directory under the temporary directory for one test, removed
// with everything in it when the object goes. `path` is empty when none
// could be made.
struct ScratchDir {
  std::string path;
  explicit ScratchDir(const std::string& prefix = "tolmix") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchDir() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

class TempDrive {
 public:
  TempDrive() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tolmix-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    root_ = made ? made : tmpl;
    plat::SetDrive('T', root_);
  }
  ~TempDrive() {
    plat::RemoveDrive('T');
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  // Host path of a path relative to the drive's root ("a/b.txt").
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }

  void write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }

 private:
  std::string root_;
};

}  // namespace plat_test
