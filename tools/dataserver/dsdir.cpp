#include "tools/dataserver/dsdir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/dospath.h"

namespace ds {
namespace {

std::atomic<bool> noOpenat2{false};

std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// A host path with "." and ".." folded as text and no trailing '/'.
std::string Fold(const std::string& absolute) {
  std::vector<std::string> kept;
  for (const std::string& p : Components(absolute)) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(p);
  }
  std::string out;
  for (const std::string& p : kept) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return Fold(path);
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return Fold("/" + path);
  return Fold(std::string(cwd) + "/" + path);
}

bool Under(const std::string& base, const std::string& path, std::string* rest) {
  if (base == "/") {
    *rest = path.substr(1);
    return !rest->empty();
  }
  if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 || path[base.size()] != '/')
    return false;
  *rest = path.substr(base.size() + 1);
  return true;
}

int Refuse(int fd, int err) {
  if (fd >= 0) ::close(fd);
  errno = err;
  return -1;
}

// The engine's reading of a link file: the first line, a CR before its end
// dropped; an empty line names the table itself.
std::string LinkTarget(const std::string& text) {
  std::string t = text.substr(0, 254);
  size_t eol = t.find('\n');
  if (eol != std::string::npos) t.resize(eol);
  if (!t.empty() && t.back() == '\r') t.pop_back();
  return t;
}

}  // namespace

int OpenBeneathByComponents(int dirfd, const std::string& name, int flags, mode_t mode) {
  std::vector<std::string> parts = Components(name);
  for (const std::string& p : parts)
    if (p.empty() || p == "." || p == "..") return Refuse(-1, EACCES);
  int at = dirfd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    if (at != dirfd) ::close(at);
    if (next < 0) return Refuse(-1, err == ENOTDIR || err == ELOOP ? EACCES : err);
    at = next;
  }
  int fd = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  const int err = errno;
  if (at != dirfd) ::close(at);
  if (fd < 0) return Refuse(-1, err == ELOOP ? EACCES : err);
  return fd;
}

int OpenBeneath(int dirfd, const std::string& name, int flags, mode_t mode) {
  if (name.empty()) return Refuse(-1, ENOENT);
  for (const std::string& p : Components(name))
    if (p.empty() || p == "." || p == "..") return Refuse(-1, EACCES);
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
      fd = ::syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != E2BIG) {
      // A link on the way, or a name that climbs out.
      return Refuse(-1, errno == ELOOP || errno == EXDEV ? EACCES : errno);
    }
    noOpenat2 = true;   // an older kernel: by components from now on
  }
  return OpenBeneathByComponents(dirfd, name, flags, mode);
}

int OpenRegularBeneath(int dirfd, const std::string& name) {
  // Non-blocking, so that opening a FIFO never waits for a writer; no
  // terminal becomes ours.
  int fd = OpenBeneath(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) return Refuse(fd, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(fd, EACCES);
  return fd;
}

ServedDir::ServedDir(const std::string& dir) : path_(Absolute(dir)) {
  char real[PATH_MAX];
  realPath_ = ::realpath(path_.c_str(), real) ? Fold(real) : path_;
  fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ServedDir::~ServedDir() {
  if (fd_ >= 0) ::close(fd_);
}

int ServedDir::ReadOpenFile(int fd, size_t cap, std::string* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (static_cast<uint64_t>(st.st_size) > cap) return EFBIG;
  std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  // One byte more than the size, so that a file still growing past the
  // cap is seen; never more than the cap and one.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > cap) return EFBIG;
      bytes.resize(std::min(cap + 1, bytes.size() * 2));
    }
    ssize_t n = ::pread(fd, &bytes[got], bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > cap) return EFBIG;
  }
  bytes.resize(got);
  out->swap(bytes);
  return 0;
}

int ServedDir::ReadFile(const std::string& name, size_t cap, std::string* out) const {
  int fd = OpenRegularBeneath(fd_, name);
  if (fd < 0) return errno;
  const int err = ReadOpenFile(fd, cap, out);
  ::close(fd);
  return err;
}

bool ServedDir::Relative(const std::string& hostPath, std::string* name) const {
  const std::string abs = Absolute(hostPath);
  return Under(path_, abs, name) || (realPath_ != path_ && Under(realPath_, abs, name));
}

int ServedDir::CheckTable(const std::string& table, std::string* engineName, std::string files[2],
                          std::string* why) const {
  const std::string base = path_ + "/" + table;
  std::string target = base;
  // The link file, read as the engine reads it, but only once it is known
  // to be a regular file of the directory.
  std::string linkName;
  if (Relative(plat::HostPath(base + ".lnk"), &linkName)) {
    int fd = OpenRegularBeneath(fd_, linkName);
    if (fd < 0 && errno != ENOENT) {
      const int err = errno;
      *why = table + ".lnk: not a regular file of the directory";
      return err;
    }
    if (fd >= 0) {
      std::string text;
      const int err = ReadOpenFile(fd, 4096, &text);
      ::close(fd);
      if (err) {
        *why = table + ".lnk: cannot be read";
        return err;
      }
      const std::string named = LinkTarget(text);
      if (!named.empty()) target = named;
    }
  }
  std::string rel;
  if (!Relative(plat::HostPath(target), &rel)) {
    *why = table + ".lnk names a table outside the directory: " + target;
    return EACCES;
  }
  const char* suffixes[] = {".idx", ".dat", ".lck"};
  std::string found[2];
  for (int i = 0; i < 3; ++i) {
    std::string file;
    if (!Relative(plat::HostPath(target + suffixes[i]), &file)) {
      *why = table + suffixes[i] + ": outside the directory";
      return EACCES;
    }
    int fd = OpenRegularBeneath(fd_, file);
    if (fd < 0) {
      const int err = errno;
      if (err == ENOENT && i == 2) continue;   // the engine makes the lock file
      *why = table + suffixes[i] + (err == ENOENT ? ": missing" : ": not a regular file of the directory");
      return err;
    }
    ::close(fd);
    if (i < 2) found[i] = file;
  }
  files[0] = found[0];
  files[1] = found[1];
  // The engine is given the table's own name: it reads the link file
  // itself and comes to the files checked here.
  *engineName = base;
  return 0;
}

}  // namespace ds
