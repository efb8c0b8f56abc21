// The file layer: OS names of a table's files, opening and creating, whole
// transfers, sizes, removing and renaming, byte-range locks, and the
// fault-injection seam.
#include "isam/file/issystem.h"

#include "isam/btree/isbe.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/ismap.h"
#include "isam/file/isjournal.h"
#include "platform/dospath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* suffixOf(int kind) {
  switch (kind) {
    case ISK_IDX: return ".idx";
    case ISK_DAT: return ".dat";
    case ISK_LKI: return ".lki";
    case ISK_LCK: return ".lck";
    case ISK_JNL: return ".jnl";
    default: return "";
  }
}

// ---- fault injection (builds with the fault seam only)
#ifdef TOLMIX_FAULT_SEAM
struct Fault {
  long countdown = 0;   // 0: off
  int err = 0;
};
Fault readFault, writeFault;

// True when this transfer is the one to fail (errno set to the chosen error).
bool faultHere(Fault& f) {
  if (f.countdown <= 0) return false;
  if (--f.countdown > 0) return false;
  if (f.err == 0) _exit(9);
  errno = f.err;
  return true;
}
bool readFails() { return faultHere(readFault); }
bool writeFails() { return faultHere(writeFault); }
// While a read fault is pending every read goes through the system, where
// the fault counts it.
bool readArmed() { return readFault.countdown > 0; }
#else
constexpr bool readFails() { return false; }
constexpr bool writeFails() { return false; }
constexpr bool readArmed() { return false; }
#endif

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

issystem_opener opener = nullptr;
void* openerContext = nullptr;

int openHost(const std::string& dosName, int flags) {
  if (!opener) return plat::OpenHost(dosName, flags | O_CLOEXEC, 0666);
  const std::string host = plat::HostPath(dosName);
  int fd;
  do {
    fd = opener(openerContext, host.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void closeHandle(int fd) {
  ismap_drop(fd);
  ::close(fd);
}

}  // namespace

#ifdef TOLMIX_FAULT_SEAM
void issystem_fault(int op, long nth, int err) {
  Fault f{nth > 0 ? nth : 0, err};
  if (op == ISO_READ) readFault = f;
  if (op == ISO_WRITE) writeFault = f;
}

void issystem_nofaults() {
  readFault = {};
  writeFault = {};
}

bool issystem_readfault() { return readArmed(); }
#endif

void issystem_setopener(issystem_opener open, void* context) {
  opener = open;
  openerContext = context;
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
  if (fd >= 0) closeHandle(fd);
  fd = h;
}

namespace {
bool unnamed[16] = {};   // by kind: the handle's new file has no name yet
}

void issystem_createnew(isfile* file, int kind, const std::string& table) {
  int& fd = handleOf(file, kind);
  const std::string host = plat::HostPath(issystem_path(table, kind));
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0) isentry_raise(file, EEXIST, kind + ISO_CREATE);
  const size_t slash = host.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  int h;
  do {
    h = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (h < 0 && errno == EINTR);
  if (h < 0) {
    // No unnamed files here: the file gets its name at once.
    unnamed[kind] = false;
    issystem_create(file, kind, table);
    return;
  }
  if (fd >= 0) ::close(fd);
  fd = h;
  unnamed[kind] = true;
}

void issystem_name(isfile* file, int kind, const std::string& table, bool sync) {
  int fd = handleOf(file, kind);
  if (sync && ::fdatasync(fd) != 0) isentry_raise(file, errno, kind + ISO_WRITE);
  if (!unnamed[kind]) return;
  unnamed[kind] = false;
  const std::string host = plat::HostPath(issystem_path(table, kind));
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, host.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
      (errno != EEXIST && ::linkat(fd, "", AT_FDCWD, host.c_str(), AT_EMPTY_PATH) == 0)) {
    if (sync) {
      const size_t slash = host.rfind('/');
      int d = ::open(slash == std::string::npos ? "." : host.substr(0, slash ? slash : 1).c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (d >= 0) {
        ::fsync(d);
        ::close(d);
      }
    }
    return;
  }
  if (errno == EEXIST) isentry_raise(file, EEXIST, kind + ISO_CREATE);
  // Neither way to name it works here: the bytes go to a file made under
  // its name.
  const int64_t size = issystem_size(file, kind);
  std::vector<char> bytes(static_cast<size_t>(size));
  if (size > 0 && !transfer(fd, bytes.data(), bytes.size(), 0, false)) isentry_raise(file, errno, kind + ISO_READ);
  issystem_create(file, kind, table);
  if (size > 0 && !transfer(handleOf(file, kind), bytes.data(), bytes.size(), 0, true)) {
    const int err = errno;
    ::unlink(host.c_str());
    isentry_raise(file, err, kind + ISO_WRITE);
  }
}

void issystem_open(isfile* file, int kind, const std::string& table) {
  int& fd = handleOf(file, kind);
  int flags = file->nolockfile() ? O_RDONLY : O_RDWR;
  int h = openHost(issystem_path(table, kind), flags);
  if (h < 0) isentry_raise(file, errno, kind + ISO_OPEN);
  if (fd >= 0) closeHandle(fd);
  fd = h;
}

void issystem_close(isfile* file, int kind) {
  int& fd = handleOf(file, kind);
  if (fd >= 0) {
    int saved = errno;
    if (kind == ISK_LCK) issystem_forgetlocks(fd);
    closeHandle(fd);
    errno = saved;
    fd = -1;
  }
}

int issystem_read(isfile* file, int kind, void* buffer, size_t count, int64_t offset) {
  if (file && (kind == ISK_IDX || kind == ISK_DAT) && offset >= 0 && isjournal_staging(file) &&
      isjournal_read(file, kind, buffer, count, offset))
    return 1;
  int fd = file ? handleOf(file, kind) : kind;
  isadmin_enter(ISC_SETTING);
  // Index and data files are read through their mappings where these hold
  // the bytes: no system call.
  if (file && (kind == ISK_IDX || kind == ISK_DAT) && !readArmed()) {
    if (const uint8_t* view = ismap_view(fd, offset, count)) {
      std::memcpy(buffer, view, count);
      isadmin_leave(ISC_SETTING);
      if (offset >= 0) isjournal_noteread(file, kind, buffer, count, offset);
      return 1;
    }
  }
  bool ok = !(file && readFails()) && transfer(fd, buffer, count, offset, false);
  isadmin_leave(ISC_SETTING);
  if (ok) {
    if (file && offset >= 0) isjournal_noteread(file, kind, buffer, count, offset);
    return 1;
  }
  if (!file) return 0;
  isentry_raise(file, errno, kind + ISO_READ);
}

int issystem_write(isfile* file, int kind, const void* buffer, size_t count, int64_t offset) {
  if (file && (kind == ISK_IDX || kind == ISK_DAT) && offset >= 0 && isjournal_staging(file)) {
    isjournal_stage(file, kind, buffer, count, offset);
    return 1;
  }
  if (file && (kind == ISK_IDX || kind == ISK_DAT)) isjournal_unstaged(file);
  int fd = file ? handleOf(file, kind) : kind;
  isadmin_enter(ISC_SETTING);
  bool ok = !(file && writeFails()) &&
            transfer(fd, const_cast<void*>(buffer), count, offset, true);
  isadmin_leave(ISC_SETTING);
  if (ok) return 1;
  if (!file) return 0;
  isentry_raise(file, errno, kind + ISO_WRITE);
}

int64_t issystem_size(isfile* file, int kind) {
  if ((kind == ISK_IDX || kind == ISK_DAT) && isjournal_staging(file)) return isjournal_size(file, kind);
  struct stat st;
  if (::fstat(handleOf(file, kind), &st) != 0) isentry_raise(file, errno, kind + ISO_SEEK);
  return st.st_size;
}

void issystem_extend(isfile* file, int kind, int64_t size) {
  // A change the journal stages reaches the files whole or not at all: the
  // room is one of its writes.
  if ((kind == ISK_IDX || kind == ISK_DAT) && isjournal_staging(file)) {
    const int64_t now = issystem_size(file, kind);
    if (now >= size) return;
    const std::vector<uint8_t> zeros(static_cast<size_t>(size - now), 0);
    isjournal_stage(file, kind, zeros.data(), zeros.size(), now);
    return;
  }
  const int fd = handleOf(file, kind);
  struct stat st;
  if (::fstat(fd, &st) != 0) isentry_raise(file, errno, kind + ISO_SEEK);
  if (st.st_size >= size) return;
  isjournal_unstaged(file);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) isentry_raise(file, errno, kind + ISO_WRITE);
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

int issystem_openjournal(const std::string& table, bool create) {
  return openHost(issystem_path(table, ISK_JNL), O_RDWR | (create ? O_CREAT : 0));
}

void issystem_removejournal(const std::string& table) {
  int saved = errno;
  ::unlink(plat::HostPath(issystem_path(table, ISK_JNL)).c_str());
  errno = saved;
}

long issystem_readsome(int fd, void* buffer, size_t count, int64_t offset) {
  if (readFails()) return -1;
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, p + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

bool issystem_writeall(int fd, const void* buffer, size_t count, int64_t offset) {
  return !writeFails() && transfer(fd, const_cast<void*>(buffer), count, offset, true);
}

bool issystem_writemapped(void* view, const void* buffer, size_t count) {
  if (writeFails()) return false;
  std::memcpy(view, buffer, count);
  return true;
}

bool issystem_readarmed() { return readArmed(); }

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

// ------------------------------------------------------ byte-range locks
// The lock-id counter and the byte-range locks.
//
// Locks are Linux open-file-description locks: they belong to an open file
// description, so two descriptions of one lock file in this process conflict
// as two processes do, and closing one drops only its own locks. Every lock
// is exclusive; a shared lock is one byte per holder. Requests never block
// in the kernel: a waiting request repeats its attempt with back-off and
// gives up after a bound.

namespace {


int fileWaitMs = 30000;
int recordWaitMs = 60000;
constexpr int kRetryLimit = 1000;   // interrupted or deadlock-reported attempts

// The locks this process holds, by OS handle, so that a wait for a range
// that another handle of this process holds on the same file fails at once
// (this thread would wait for itself).
struct HeldRange {
  int fd;
  int64_t off;
  int64_t len;
};
std::vector<HeldRange> held;

bool identity(int fd, dev_t* dev, ino_t* ino) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

// The file's identity is looked at only when a wait is refused, never per
// lock.
void remember(int fd, int64_t off, int64_t len) { held.push_back({fd, off, len}); }

void forget(int fd, int64_t off, int64_t len) {
  const int64_t end = off + len;
  for (size_t i = 0; i < held.size();) {
    const HeldRange h = held[i];
    const int64_t hend = h.off + h.len;
    if (h.fd != fd || hend <= off || h.off >= end) {
      ++i;
      continue;
    }
    held[i] = held.back();
    held.pop_back();
    // What is left of the range lies outside the one released: looked at
    // again, it stays.
    if (h.off < off) held.push_back({h.fd, h.off, off - h.off});
    if (hend > end) held.push_back({h.fd, end, hend - end});
  }
}

bool heldByOtherHandle(int fd, int64_t off, int64_t len) {
  dev_t dev;
  ino_t ino;
  if (!identity(fd, &dev, &ino)) return false;
  for (const HeldRange& h : held) {
    if (h.fd == fd || h.off >= off + len || off >= h.off + h.len) continue;
    dev_t hdev;
    ino_t hino;
    if (identity(h.fd, &hdev, &hino) && hdev == dev && hino == ino) return true;
  }
  return false;
}

int osLock(int fd, short type, int64_t off, int64_t len) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off;
  fl.l_len = len;
  fl.l_pid = 0;
  return ::fcntl(fd, F_OFD_SETLK, &fl);
}

long pauses = 0;

int64_t nowUs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A pause of one wait that has lasted waitedUs: for its first 2 ms it only
// gives the processor up (a header lock is held for microseconds, and a
// waiter must come in as soon as it is free), then sleeps from 50 us that
// double up to 50 ms, never past the time left. sleeps counts the sleeps.
void pause(int64_t waitedUs, int64_t leftUs, int* sleeps) {
  ++pauses;
  if (waitedUs < 2000) {
    ::sched_yield();
    return;
  }
  int64_t us = std::min<int64_t>(int64_t(50) << std::min(*sleeps, 10), 50000);
  ++*sleeps;
  us = std::max<int64_t>(1, std::min(us, leftUs));
  struct timespec ts = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

void issetwait(int filewaitms, int recordwaitms) noexcept {
  if (filewaitms >= 0) fileWaitMs = filewaitms;
  if (recordwaitms >= 0) recordWaitMs = recordwaitms;
}
long issystem_pausecount() { return pauses; }

void issystem_forgetlocks(int fd) {
  held.erase(std::remove_if(held.begin(), held.end(),
                            [fd](const HeldRange& h) { return h.fd == fd; }),
             held.end());
}

bool issystem_lock(isfile* file, int kind, int64_t offset, int64_t length, int wait) {
  if (file && file->nolockfile()) return true;
  int fd = file ? issystem_gethandle(file, kind) : kind;
  if (length <= 0) return true;
  const int64_t boundUs = int64_t(wait == ISW_RECORD ? recordWaitMs : fileWaitMs) * 1000;
  int giveUp = wait == ISW_RECORD ? ISELOCKED : ISEFLOCKED;
  int64_t start = 0;
  int attempts = 0, sleeps = 0, retries = 0;
  for (;;) {
    isadmin_enter(ISC_SETTING);
    int r = osLock(fd, F_WRLCK, offset, length);
    int err = errno;
    isadmin_leave(ISC_SETTING);
    if (r == 0) {
      remember(fd, offset, length);
      return true;
    }
    if (err == EAGAIN || err == EACCES) {
      if (wait == ISW_NONE) return false;
      // Held by this very process (another handle) or held too long by
      // another process: either way the wait would not end in time.
      int64_t now = nowUs();
      if (attempts == 0) start = now;
      if (heldByOtherHandle(fd, offset, length) || now - start >= boundUs) {
        if (!file) return false;
        isentry_raise(file, giveUp, 0);
      }
      ++attempts;
      pause(now - start, boundUs - (now - start), &sleeps);
      continue;
    }
    if ((err == EINTR || err == EDEADLK) && ++retries < kRetryLimit) continue;
    if (!file) return false;
    isentry_raise(file, err, kind + ISO_LOCK);
  }
}

bool issystem_unlock(isfile* file, int kind, int64_t offset, int64_t length) {
  if (file && file->nolockfile()) return true;
  int fd = file ? issystem_gethandle(file, kind) : kind;
  if (fd < 0 || length <= 0) return true;
  isadmin_enter(ISC_SETTING);
  int r;
  do {
    r = osLock(fd, F_UNLCK, offset, length);
  } while (r != 0 && errno == EINTR);
  int err = errno;
  isadmin_leave(ISC_SETTING);
  if (r != 0) {
    if (!file) return false;
    isentry_raise(file, err, kind + ISO_LOCK);
  }
  forget(fd, offset, length);
  return true;
}

int32_t issystem_lockid(isfile* file) {
  if (!file) return static_cast<int32_t>(::getpid());
  if (file->nolockfile() || file->lckfd < 0) return 0;
  if (file->lockid) return file->lockid;
  issystem_lock(file, ISK_LCK, 0, 4, ISW_FILE);
  uint8_t b[4];
  int32_t id = 4;
  if (issystem_read(nullptr, file->lckfd, b, 4, 0)) {
    uint32_t v = isbe_get4(b) + 1u;
    id = (v < 4 || v > 0x1FFFFFFF) ? 4 : static_cast<int32_t>(v);
  }
  isbe_put4(static_cast<uint32_t>(id), b);
  bool written = issystem_write(nullptr, file->lckfd, b, 4, 0) != 0;
  int err = errno;
  issystem_unlock(file, ISK_LCK, 0, 4);
  // An id not written back would be handed out again to the next holder.
  if (!written) isentry_raise(file, err, ISK_LCK + ISO_WRITE);
  file->lockid = id;
  return id;
}
