// Byte-range locks of the file layer and the lock-id counter.
//
// Locks are Linux open-file-description locks: they belong to an open file
// description, so two descriptions of one lock file in this process conflict
// as two processes do, and closing one drops only its own locks. Every lock
// is exclusive; a shared lock is one byte per holder. Requests never block
// in the kernel: a waiting request repeats its attempt with back-off and
// gives up after a bound.
#include "isam/engine/isinternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

int fileWaitMs = 30000;
int recordWaitMs = 60000;
constexpr int kRetryLimit = 1000;   // interrupted or deadlock-reported attempts

// The locks this process holds, by OS handle, so that a wait for a range
// that another handle of this process holds on the same file fails at once
// (this thread would wait for itself).
struct HeldRange {
  int fd;
  dev_t dev;
  ino_t ino;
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

void remember(int fd, int64_t off, int64_t len) {
  dev_t dev;
  ino_t ino;
  if (identity(fd, &dev, &ino)) held.push_back({fd, dev, ino, off, len});
}

void forget(int fd, int64_t off, int64_t len) {
  std::vector<HeldRange> kept;
  kept.reserve(held.size() + 1);
  int64_t end = off + len;
  for (const HeldRange& h : held) {
    int64_t hend = h.off + h.len;
    if (h.fd != fd || hend <= off || h.off >= end) {
      kept.push_back(h);
      continue;
    }
    if (h.off < off) kept.push_back({h.fd, h.dev, h.ino, h.off, off - h.off});
    if (hend > end) kept.push_back({h.fd, h.dev, h.ino, end, hend - end});
  }
  held.swap(kept);
}

bool heldByOtherHandle(int fd, int64_t off, int64_t len) {
  dev_t dev;
  ino_t ino;
  if (!identity(fd, &dev, &ino)) return false;
  for (const HeldRange& h : held)
    if (h.fd != fd && h.dev == dev && h.ino == ino && h.off < off + len && off < h.off + h.len)
      return true;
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

void pause(int ms) {
  ++pauses;
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

void issetwait(int filewaitms, int recordwaitms) noexcept {
  if (filewaitms >= 0) fileWaitMs = filewaitms;
  if (recordwaitms >= 0) recordWaitMs = recordwaitms;
}
int issystem_filewait() { return fileWaitMs; }
int issystem_recordwait() { return recordWaitMs; }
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
  int bound = wait == ISW_RECORD ? recordWaitMs : fileWaitMs;
  int giveUp = wait == ISW_RECORD ? ISELOCKED : ISEFLOCKED;
  int waited = 0, delay = 1, retries = 0;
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
      if (heldByOtherHandle(fd, offset, length) || waited >= bound) {
        if (!file) return false;
        isentry_raise(file, giveUp, 0);
      }
      int step = std::min(delay, bound - waited);
      pause(step > 0 ? step : 1);
      waited += step;
      delay = std::min(delay * 2, 50);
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
