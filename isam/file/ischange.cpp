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

#include <cerrno>

namespace {

constexpr int kCounterWord = 6;   // 32-bit words after byte 64: bytes 88-95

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

bool ischange_start(isfile* f) {
  if (f->nolockfile() || f->exclusive() || f->lckfd < 0 || f->hdrbuf.empty() ||
      (f->heldlocks & (ISH_OPENEXCL | ISH_HDRSHARED | ISH_HDREXCL)))
    return false;
#ifdef TOLMIX_FAULT_SEAM
  // An injected read fault counts the reads of the locked path.
  if (issystem_readfault()) return false;
#endif
  uint64_t* w = ischange_word(f, false);
  if (!w) return false;
  // A writer waiting for the header lock is about to change the table; the
  // locked read also clears a count a dead writer left (isam/file/islock.cpp).
  const uint32_t* writersWaiting = reinterpret_cast<const uint32_t*>(w) - kCounterWord;
  if (__atomic_load_n(writersWaiting, __ATOMIC_ACQUIRE) != 0) return false;
  const uint64_t v = load(w);
  if (v & 1) return false;
  f->changeword = w;
  f->changeat = v;
  f->unlocked = true;
  return true;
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
