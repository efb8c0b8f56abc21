// The change counter in the lock file's first page, and reads checked
// against it instead of holding the header lock.
//
// Why a read that saw the counter even and unchanged saw one whole state:
// every write of a change to the index or data file (the commit's writes,
// a failed commit's putting back, a recovery's) happens while the counter
// is odd, and the journal is marked done before it becomes even again.
// A writer that dies leaves it odd; the next holder of the header lock puts
// the journal back and makes it even. A reader checks the counter after
// every transfer, before it uses the bytes, so it never acts on bytes of a
// change under way: numbers it takes from them are those of a whole state,
// which the files still hold (only a recovery cuts a file, and only back to
// its size before the change it undoes).
#include "isam/file/ischange.h"

#include "isam/file/isframe.h"
#include "isam/file/ismap.h"
#include "isam/file/issystem.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace {

constexpr int kCounterWord = 6;   // 32-bit words after byte 64: bytes 88-95
constexpr int64_t kAwaitUs = 50;
constexpr unsigned long kLockedEvery = 16;
unsigned long countedSeen = 0;

long fastReads = 0;
long retries = 0;

uint64_t load(const uint64_t* w) { return __atomic_load_n(w, __ATOMIC_ACQUIRE); }

}  // namespace

uint64_t* ischange_word(isfile* f, bool now) {
  if (f->nolockfile() || f->lckfd < 0) return nullptr;
  if (!f->lockid) issystem_lockid(f);   // the lock file holds its counter: its first page exists
  uint32_t* w = ismap_waiters(f->lckfd, now);
  return w ? reinterpret_cast<uint64_t*>(w + kCounterWord) : nullptr;
}

void ischange_begin(isfile* f) {
  // A table held alone has no reader beside the change; a handle opened
  // after it reads the header anew.
  if (f->nolockfile() || (f->heldlocks & ISH_OPENEXCL)) return;
  uint64_t* w = ischange_word(f, true);
  if (!w || !ismap_growlock(f->lckfd)) isentry_raise(f, errno ? errno : ENOMEM, ISK_LCK + ISO_WRITE);
  const uint64_t v = load(w);
  if (!(v & 1)) __atomic_store_n(w, v + 1, __ATOMIC_SEQ_CST);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

void ischange_end(isfile* f) {
  if (f->nolockfile() || (f->heldlocks & ISH_OPENEXCL)) return;
  uint64_t* w = ischange_word(f, true);
  if (!w) return;
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  const uint64_t v = load(w);
  if (v & 1) __atomic_store_n(w, v + 1, __ATOMIC_SEQ_CST);
}

void ischange_settle(isfile* f) {
  uint64_t* w = ischange_word(f, false);
  if (!w) return;
  uint64_t v = load(w);
  // Readers holding their header bytes may settle at once: one does it.
  if ((v & 1) && ismap_growlock(f->lckfd))
    __atomic_compare_exchange_n(w, &v, v + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

namespace {

// The counter word when the handle may read without the header lock.
uint64_t* eligible(isfile* f) {
  if (f->nolockfile() || f->exclusive() || f->lckfd < 0 || f->hdrbuf.empty() ||
      (f->heldlocks & (ISH_OPENEXCL | ISH_HDRSHARED | ISH_HDREXCL)))
    return nullptr;
#ifdef TOLMIX_FAULT_SEAM
  // An injected read fault counts the reads of the locked path.
  if (issystem_readfault()) return nullptr;
#endif
  uint64_t* w = ischange_word(f, false);
  if (!w) return nullptr;
  // A read without the header lock keeps no writer waiting, but a count a
  // dead writer left is cleared only by a locked read (it passes the
  // turnstile, isam/file/islock.cpp): one read in kLockedEvery of those
  // that find writers counted goes locked.
  const uint32_t* writersWaiting = reinterpret_cast<const uint32_t*>(w) - kCounterWord;
  if (__atomic_load_n(writersWaiting, __ATOMIC_ACQUIRE) != 0 &&
      __atomic_add_fetch(&countedSeen, 1, __ATOMIC_RELAXED) % kLockedEvery == 0)
    return nullptr;
  return w;
}

int64_t nowUs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

int ischange_start(isfile* f) {
  uint64_t* w = eligible(f);
  if (!w) return -1;
  const uint64_t v = load(w);
  if (v & 1) return 0;
  f->changeword = w;
  f->changeat = v;
  f->unlocked = true;
  return 1;
}

void ischange_check(const isfile* f) {
  if (!f->unlocked) return;
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  if (__atomic_load_n(f->changeword, __ATOMIC_RELAXED) != f->changeat) throw isretry{};
}

void ischange_finish(isfile* f, bool whole) {
  if (!f->unlocked) return;
  f->unlocked = false;
  if (whole) {
    f->changeseen = f->changeat;
    __atomic_fetch_add(&fastReads, 1, __ATOMIC_RELAXED);
  } else {
    __atomic_fetch_add(&retries, 1, __ATOMIC_RELAXED);
  }
}

bool ischange_await(isfile* f) {
  const uint64_t* w = eligible(f);
  if (!w) return false;
  // A change holds the counter odd for a few transfers: worth waiting for
  // rather than queueing for the header lock behind the writer.
  const int64_t until = nowUs() + kAwaitUs;
  while (load(w) & 1) {
    if (nowUs() >= until) return false;
    ::sched_yield();
  }
  return true;
}

bool ischange_current(const isfile* f) { return f->unlocked && f->changeseen == f->changeat; }

void ischange_noteheader(isfile* f) {
  if (f->unlocked) return;   // the read under way notes it when it is whole
  f->changeseen = 1;
  if ((f->heldlocks & (ISH_HDRSHARED | ISH_HDREXCL | ISH_OPENEXCL)) != ISH_HDRSHARED) return;
  if (const uint64_t* w = ischange_word(f, false)) {
    const uint64_t v = load(w);
    if (!(v & 1)) f->changeseen = v;
  }
}

long ischange_fastreads() { return __atomic_load_n(&fastReads, __ATOMIC_RELAXED); }
long ischange_retries() { return __atomic_load_n(&retries, __ATOMIC_RELAXED); }
