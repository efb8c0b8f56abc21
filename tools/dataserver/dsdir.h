// The data server's directory: every file the server itself opens there is
// opened beneath it, following no symbolic link at any step, and read only
// when it is a regular file, up to a cap.
//
// Names given to the calls below are relative to the directory ("SCO001.002",
// "sub/USERS.dat"); a name that climbs out of it ("..", a rooted name) is
// refused like a link. Failures come back as errno values: ENOENT for a
// missing file, EACCES for a file that is a link, lies outside, or is not a
// regular file, EFBIG for a file over the cap.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace ds {

// openat2(dirfd, name, flags | O_CLOEXEC, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS)
// where the kernel has it, else OpenBeneathByComponents. -1 with errno.
int OpenBeneath(int dirfd, const std::string& name, int flags, mode_t mode = 0);
// The same by hand: every directory component opened with O_NOFOLLOW, the
// last one with O_NOFOLLOW; "." , ".." and empty components refused.
int OpenBeneathByComponents(int dirfd, const std::string& name, int flags, mode_t mode = 0);

// Opens `name` beneath dirfd for reading and makes sure, on the open
// descriptor, that it is a regular file (a FIFO or a device is never read
// from); -1 with errno.
int OpenRegularBeneath(int dirfd, const std::string& name);

class ServedDir {
 public:
  explicit ServedDir(const std::string& dir);
  ~ServedDir();
  ServedDir(const ServedDir&) = delete;
  ServedDir& operator=(const ServedDir&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  int Open(const std::string& name, int flags, mode_t mode = 0) const {
    return OpenBeneath(fd_, name, flags, mode);
  }
  // The regular file `name` whole into *out; 0 or errno.
  int ReadFile(const std::string& name, size_t cap, std::string* out) const;
  // The same from an open descriptor (read from offset 0).
  static int ReadOpenFile(int fd, size_t cap, std::string* out);

  // The name relative to the directory of a host path (absolute, or
  // relative to the working directory); false when it lies outside.
  bool Relative(const std::string& hostPath, std::string* name) const;

  // Checks the files of `table` (a name in the directory) before the record
  // engine opens them: a link file, when there is one, must be a regular
  // file that names a table beneath the directory; the index, data and lock
  // files the engine will use must be regular files (the lock file may be
  // missing: the engine makes it). On success *engineName is the name to
  // hand the engine and files[] the relative names of the index and data
  // files it comes to; otherwise errno and a reason for the log in *why.
  int CheckTable(const std::string& table, std::string* engineName, std::string files[2],
                 std::string* why) const;

 private:
  std::string path_;       // absolute, folded
  std::string realPath_;   // the same with the links of its own path resolved
  int fd_ = -1;
};

}  // namespace ds
