// The file layer: OS names of a table's files, opening and creating, whole
// transfers, sizes, removing and renaming, and the fault-injection seam.
#include "isam/file/issystem.h"

#include "isam/engine/isinternal.h"
#include "platform/dospath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* suffixOf(int kind) {
  switch (kind) {
    case ISK_IDX: return ".idx";
    case ISK_DAT: return ".dat";
    case ISK_LKI: return ".lki";
    case ISK_LCK: return ".lck";
    default: return "";
  }
}

// ---- fault injection
struct Fault {
  long countdown = 0;   // 0: off
  int err = 0;
};
Fault readFault, writeFault;
bool faultEnvRead = false;

void readFaultEnv() {
  if (faultEnvRead) return;
  faultEnvRead = true;
  const char* e = std::getenv("TOLMIX_ISAM_FAULT");
  if (!e) return;
  char op[8] = {};
  long nth = 0;
  int err = 0;
  if (std::sscanf(e, "%7[a-z]:%ld:%d", op, &nth, &err) == 3 && nth > 0) {
    if (std::strcmp(op, "read") == 0) readFault = {nth, err};
    if (std::strcmp(op, "write") == 0) writeFault = {nth, err};
  }
}

// True when this transfer is the one to fail (errno set to the chosen error).
bool faultHere(Fault& f) {
  readFaultEnv();
  if (f.countdown <= 0) return false;
  if (--f.countdown > 0) return false;
  if (f.err == 0) _exit(9);
  errno = f.err;
  return true;
}

int& handleOf(isfile* file, int kind) {
  switch (kind) {
    case ISK_IDX: return file->idxfd;
    case ISK_DAT: return file->datfd;
    case ISK_LCK: return file->lckfd;
    default: break;
  }
  isentry_fatal("fatal isam error %s(%d)", "ISSYSTEM", 456);
  isentry_raise(file, ISEBADARG, 0);
}

// Whole transfer with pread/pwrite (or read/write at the file's position),
// retrying interrupted calls. False with errno set; a shortfall without an
// error of the system becomes EIO.
bool transfer(int fd, void* buf, size_t count, int64_t offset, bool writing) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < count) {
    ssize_t n;
    if (writing)
      n = offset < 0 ? ::write(fd, p + done, count - done)
                     : ::pwrite(fd, p + done, count - done, offset + static_cast<int64_t>(done));
    else
      n = offset < 0 ? ::read(fd, p + done, count - done)
                     : ::pread(fd, p + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

int openHost(const std::string& dosName, int flags) {
  std::string host = plat::HostPath(dosName);
  int fd;
  do {
    fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

void issystem_fault(int op, long nth, int err) {
  faultEnvRead = true;
  Fault f{nth > 0 ? nth : 0, err};
  if (op == ISO_READ) readFault = f;
  if (op == ISO_WRITE) writeFault = f;
}

void issystem_nofaults() {
  faultEnvRead = true;
  readFault = {};
  writeFault = {};
}

std::string issystem_link(const std::string& table) {
  int saved = errno;
  std::string base = table;
  int fd = openHost(table + ".lnk", O_RDONLY);
  if (fd >= 0) {
    char line[255];
    ssize_t n;
    do {
      n = ::read(fd, line, 254);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n > 0) {
      std::string text(line, static_cast<size_t>(n));
      size_t eol = text.find('\n');
      if (eol != std::string::npos) text.resize(eol);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      // An empty first line names nothing: the table keeps its own name.
      if (!text.empty()) base = text;
    }
  }
  errno = saved;
  return base;
}

std::string issystem_path(const std::string& table, int kind) {
  return issystem_link(table) + suffixOf(kind);
}

void issystem_create(isfile* file, int kind, const std::string& table) {
  int& fd = handleOf(file, kind);
  int flags = O_RDWR | O_CREAT;
  if (kind != ISK_LCK) flags |= O_EXCL;
  int h = openHost(issystem_path(table, kind), flags);
  if (h < 0) isentry_raise(file, errno, kind + ISO_CREATE);
  if (fd >= 0) ::close(fd);
  fd = h;
}

void issystem_open(isfile* file, int kind, const std::string& table) {
  int& fd = handleOf(file, kind);
  int flags = file->nolockfile() ? O_RDONLY : O_RDWR;
  int h = openHost(issystem_path(table, kind), flags);
  if (h < 0) isentry_raise(file, errno, kind + ISO_OPEN);
  if (fd >= 0) ::close(fd);
  fd = h;
}

void issystem_close(isfile* file, int kind) {
  int& fd = handleOf(file, kind);
  if (fd >= 0) {
    int saved = errno;
    if (kind == ISK_LCK) issystem_forgetlocks(fd);
    ::close(fd);
    errno = saved;
    fd = -1;
  }
}

int issystem_read(isfile* file, int kind, void* buffer, size_t count, int64_t offset) {
  int fd = file ? handleOf(file, kind) : kind;
  isadmin_enter(ISC_SETTING);
  bool ok = !(file && faultHere(readFault)) && transfer(fd, buffer, count, offset, false);
  isadmin_leave(ISC_SETTING);
  if (ok) return 1;
  if (!file) return 0;
  isentry_raise(file, errno, kind + ISO_READ);
}

int issystem_write(isfile* file, int kind, const void* buffer, size_t count, int64_t offset) {
  int fd = file ? handleOf(file, kind) : kind;
  isadmin_enter(ISC_SETTING);
  bool ok = !(file && faultHere(writeFault)) &&
            transfer(fd, const_cast<void*>(buffer), count, offset, true);
  isadmin_leave(ISC_SETTING);
  if (ok) return 1;
  if (!file) return 0;
  isentry_raise(file, errno, kind + ISO_WRITE);
}

int64_t issystem_size(isfile* file, int kind) {
  struct stat st;
  if (::fstat(handleOf(file, kind), &st) != 0) isentry_raise(file, errno, kind + ISO_SEEK);
  return st.st_size;
}

int64_t issystem_tell(isfile* file, int kind) {
  off_t pos = ::lseek(handleOf(file, kind), 0, SEEK_CUR);
  if (pos < 0) isentry_raise(file, errno, kind + ISO_SEEK);
  return pos;
}

void issystem_remove(isfile* file, int kind, const std::string& table) {
  std::string host = plat::HostPath(issystem_path(table, kind));
  if (::unlink(host.c_str()) != 0) isentry_raise(file, errno, kind);
}

void issystem_rename(isfile* file, int kind, const std::string& oldtable,
                     const std::string& newtable) {
  std::string from = plat::HostPath(issystem_path(oldtable, kind));
  std::string to = plat::HostPath(issystem_path(newtable, kind));
  // rename(2) would silently replace an existing table file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return;
      int err = errno;
      ::unlink(to.c_str());
      errno = err;
    }
  }
  isentry_raise(file, errno, kind);
}

int issystem_gethandle(isfile* file, int kind) { return handleOf(file, kind); }

void issystem_sethandle(isfile* file, int kind, int fd) {
  switch (kind) {
    case ISK_IDX: file->idxfd = fd; return;
    case ISK_DAT: file->datfd = fd; return;
    case ISK_LCK: file->lckfd = fd; return;
    default: break;
  }
  isentry_fatal("fatal isam error %s(%d)", "ISSYSTEM", 435);
  isentry_raise(file, ISEBADARG, 0);
}
