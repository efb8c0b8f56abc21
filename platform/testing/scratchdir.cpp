/*
 * Makes a uniquely named temporary directory, serves files inside it and deletes the tree at the
 * end. Filesystem errors are collected in error codes, so a failed removal does not throw out of
 * the destructor.
 */
#include "platform/testing/scratchdir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace plat_test {

namespace {
std::string MakeDirectory(const std::string& prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / (prefix + ".XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so on success tmpl holds the real name.
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}
}  // namespace

ScratchDir::ScratchDir(const std::string& prefix) : path(MakeDirectory(prefix)) {}

ScratchDir::~ScratchDir() {
  if (!path.empty()) RemoveTree(path);
}

void ScratchDir::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = host(rel);
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string ScratchDir::read(const std::string& rel) const {
  std::ifstream in(host(rel), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchDir::exists(const std::string& rel) const {
  std::error_code ec;
  return fs::exists(host(rel), ec);
}

bool RemoveTree(const std::string& hostPath) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as present and gets
  // removed.
  if (!fs::exists(fs::symlink_status(hostPath, ec))) return true;
  // A test may have made folders read-only or unreadable: give them back
  // to the owner first, without following links out of the tree.
  fs::permissions(hostPath, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
  // A directory is visited before the walk descends into it, so its permissions are back in time
  // for its entries to be listed.
  for (fs::recursive_directory_iterator it(hostPath, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // An error that ended the walk is dropped; the removal and the final look decide the result.
  ec.clear();
  fs::remove_all(hostPath, ec);
  return !ec && !fs::exists(fs::symlink_status(hostPath, ec));
}

}  // namespace plat_test
