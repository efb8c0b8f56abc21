// Lock primitives: the open lock, the header lock, record locks and the
// whole-data lock, all at byte offsets of the table's lock file.
//
//   lock-id counter   bytes 0-3 while an id is taken
//   open lock         shared: byte <lock id>; exclusive: 0, 0x20000000 bytes
//   header lock       shared: byte 0x20000000 + <lock id>;
//                     exclusive: 0x20000000, 0x20000000 bytes
//   record n          byte 0x40000000 + n
//   whole data        0x40000000, 0x40000000 bytes
//   writers' turnstile byte 0xC0000000, held by a writer from the moment it
//                     finds the header lock taken until it has it
//
// A writer that has to wait counts itself in the lock file's waiting-writer
// count (ismap_waiters) while it holds the turnstile; a reader that finds
// the count above 0 passes the turnstile (locks and unlocks it) before
// taking its header byte, so it comes in behind the waiting writer instead
// of keeping the header range taken for ever. A reader refused by a
// writer's change counts itself as waiting, and the next writer lets the
// counted readers in first: readers and writers take turns.
//
// A change under way is held by whoever holds the header lock exclusively
// (or the table alone): a hot journal found by a holder of the header lock
// was left by a change that is over, and is put back before anything is
// read (isam/file/isjournal.h). Its writes reach the files before that lock
// is let go.
#include "isam/file/islock.h"

#include "isam/file/ischange.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/ismap.h"
#include "isam/file/isjournal.h"
#include "isam/file/issystem.h"

#include <sched.h>
#include <time.h>

namespace {

constexpr int64_t kRange = 0x20000000;
constexpr int64_t kDataBase = 0x40000000;
constexpr int64_t kDataRange = 0x40000000;
constexpr int64_t kTurnstile = 0xC0000000LL;
constexpr int64_t kReaderTurnUs = 100;   // see letReadersIn
constexpr int64_t kHoldOffUs = 50;
constexpr int kListStep = 10;
constexpr int kListMax = 65530;   // the list's size is a 16-bit count

int64_t baseOf(int lockclass) { return lockclass == 0 ? 0 : kRange; }
uint8_t sharedBit(int lockclass) { return static_cast<uint8_t>(1u << lockclass); }
uint8_t exclBit(int lockclass) { return static_cast<uint8_t>(1u << (lockclass + 1)); }

// Releases what the handle holds of a class.
void release(isfile* f, int lockclass) {
  int64_t base = baseOf(lockclass);
  if (f->heldlocks & exclBit(lockclass)) {
    isjournal_commit(f);
    isjournal_released(f);
    issystem_unlock(f, ISK_LCK, base, kRange);
    f->heldlocks &= static_cast<uint8_t>(~exclBit(lockclass));
  }
  if (f->heldlocks & sharedBit(lockclass)) {
    issystem_unlock(f, ISK_LCK, base + f->lockid, 1);
    f->heldlocks &= static_cast<uint8_t>(~sharedBit(lockclass));
  }
}

// The shared words of the table's lock file, mapped (ismap_waiters); none
// without a lock file or when it cannot be mapped.
// now: the handle waits (it maps the words at once; a handle that only
// looks in briefly does not map them for its first few locks).
uint32_t* sharedWords(isfile* f, bool now) {
  if (f->nolockfile() || f->lckfd < 0) return nullptr;
  issystem_lockid(f);   // the lock file holds its counter: its first page exists
  return ismap_waiters(f->lckfd, now);
}

// Words 0 and 1 count waiting writers and readers; words 2-3 hold when the
// first reader counted now began to wait, words 4-5 until when readers
// hold off for a writer (microseconds of the monotonic clock).
uint32_t* writersWaiting(uint32_t* w) { return w; }
uint32_t* readersWaiting(uint32_t* w) { return w + 1; }
uint64_t* readersSince(uint32_t* w) { return reinterpret_cast<uint64_t*>(w + 2); }
uint64_t* holdOffUntil(uint32_t* w) { return reinterpret_cast<uint64_t*>(w + 4); }

template <class T>
T load(T* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
template <class T>
void store(T* p, T v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

int64_t nowUs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Never below 0: a count cleared as a dead process's may meet a live one.
void countDown(uint32_t* count) {
  uint32_t v = load(count);
  while (v > 0 && !__atomic_compare_exchange_n(count, &v, v - 1, false, __ATOMIC_SEQ_CST,
                                               __ATOMIC_SEQ_CST)) {
  }
}

// A waiting reader, counted from construction to destruction (the first
// one notes when readers began to wait).
class ReaderWait {
 public:
  explicit ReaderWait(uint32_t* w) : w_(w) {
    if (__atomic_fetch_add(readersWaiting(w_), 1u, __ATOMIC_SEQ_CST) == 0)
      store(readersSince(w_), static_cast<uint64_t>(nowUs()));
  }
  ~ReaderWait() { countDown(readersWaiting(w_)); }
  ReaderWait(const ReaderWait&) = delete;
  ReaderWait& operator=(const ReaderWait&) = delete;

 private:
  uint32_t* w_;
};

// A writer that changed the table while readers were about keeps them off
// for kHoldOffUs after the change, so that its next change finds the table
// free; readers that have waited kReaderTurnUs are let in before the
// writer's next change: the writer waits (giving the processor up) until
// none is counted any more, 2 ms at most (a count that outlasts that is a
// dead reader's and is cleared). Writers so keep the table under any read
// load, and readers still wait a bounded time.
void letReadersIn(uint32_t* w) {
  if (!w || load(readersWaiting(w)) == 0) return;
  if (nowUs() - static_cast<int64_t>(load(readersSince(w))) < kReaderTurnUs) return;
  store(holdOffUntil(w), uint64_t(0));
  for (int i = 0; i < 4000; ++i) {
    if (load(readersWaiting(w)) == 0) return;
    ::sched_yield();
  }
  store(readersWaiting(w), 0u);
}

void holdReadersOff(isfile* f, uint32_t* w) {
  if (!w || !ismap_growlock(f->lckfd)) return;
  store(holdOffUntil(w), static_cast<uint64_t>(nowUs() + kHoldOffUs));
}

// A writer's slow way to the header lock: through the turnstile, counted
// as waiting. The shared byte the handle may hold is given up first, or a
// writer ahead of it would wait for it.
bool waitAsWriter(isfile* f, uint32_t* w) {
  islock_drop(f, 2, false);
  issystem_lock(f, ISK_LCK, kTurnstile, 1, ISW_FILE);
  if (w && !ismap_growlock(f->lckfd)) w = nullptr;
  if (w) __atomic_fetch_add(writersWaiting(w), 1u, __ATOMIC_SEQ_CST);
  bool had;
  try {
    had = islock_take(f, 2, true, true);
  } catch (...) {
    if (w) countDown(writersWaiting(w));
    issystem_unlock(f, ISK_LCK, kTurnstile, 1);
    throw;
  }
  if (w) countDown(writersWaiting(w));
  issystem_unlock(f, ISK_LCK, kTurnstile, 1);
  return had;
}

// A reader gives way to a waiting writer: it passes the turnstile first.
void giveWay(isfile* f, uint32_t* w) {
  if (load(writersWaiting(w)) == 0) return;
  issystem_lock(f, ISK_LCK, kTurnstile, 1, ISW_FILE);
  // With the turnstile held no writer is between counting itself and
  // having the header lock: a count left over is a dead writer's.
  if (load(writersWaiting(w)) != 0) store(writersWaiting(w), 0u);
  issystem_unlock(f, ISK_LCK, kTurnstile, 1);
}

// A reader holds off while a writer asks it to (a bounded time: the writer
// stops asking once readers have waited their turn, and a reader gives up
// holding off after giveUp).
void holdOff(uint32_t* w, int64_t giveUp) {
  for (;;) {
    const int64_t now = nowUs();
    if (now >= static_cast<int64_t>(load(holdOffUntil(w))) || now >= giveUp) return;
    ::sched_yield();
  }
}

// The longest a reader holds off and retries in turn before it waits as
// any lock request does.
constexpr int64_t kReaderPatienceUs = 2 * (kReaderTurnUs + kHoldOffUs) + 2000;

}  // namespace

bool islock_take(isfile* f, int lockclass, bool exclusive, bool wait) {
  if (f->nolockfile()) return true;
  int32_t id = issystem_lockid(f);
  bool wasShared = (f->heldlocks & sharedBit(lockclass)) != 0;
  release(f, lockclass);
  int64_t base = baseOf(lockclass);
  int how = wait ? ISW_FILE : ISW_NONE;
  bool had = exclusive ? issystem_lock(f, ISK_LCK, base, kRange, how)
                       : issystem_lock(f, ISK_LCK, base + id, 1, how);
  if (had) {
    f->heldlocks |= exclusive ? exclBit(lockclass) : sharedBit(lockclass);
  } else if (wasShared && issystem_lock(f, ISK_LCK, base + id, 1, ISW_NONE)) {
    // A refused upgrade keeps the shared form: a table must not be left
    // open without its open lock, where another process could take it alone.
    f->heldlocks |= sharedBit(lockclass);
  }
  return had;
}

void islock_drop(isfile* f, int lockclass, bool reshare) {
  if (f->nolockfile()) return;
  if (!(f->heldlocks & (sharedBit(lockclass) | exclBit(lockclass))) && !reshare) return;
  int32_t id = issystem_lockid(f);
  release(f, lockclass);
  if (reshare && issystem_lock(f, ISK_LCK, baseOf(lockclass) + id, 1, ISW_FILE))
    f->heldlocks |= sharedBit(lockclass);
}

void islock_openshared(isfile* f) {
  if (f->heldlocks & ISH_OPENSHARED) return;
  if (!islock_take(f, 0, false, false)) isentry_raise(f, ISEFLOCKED, 0);
}

void islock_openexcl(isfile* f) {
  if (f->heldlocks & ISH_OPENEXCL) return;
  if (!islock_take(f, 0, true, false)) isentry_raise(f, ISEFLOCKED, 0);
}

void islock_opendown(isfile* f) { islock_drop(f, 0, true); }
void islock_openrelease(isfile* f) { islock_drop(f, 0, false); }

bool islock_mayread(const isfile* f) {
  return f->nolockfile() || f->unlocked ||
         (f->heldlocks & (ISH_OPENEXCL | ISH_HDRSHARED | ISH_HDREXCL)) != 0;
}

bool islock_maychange(const isfile* f) {
  return f->nolockfile() || (f->heldlocks & (ISH_OPENEXCL | ISH_HDREXCL)) != 0;
}

void islock_hdrshared(isfile* f) {
  if (f->heldlocks & (ISH_OPENEXCL | ISH_HDREXCL)) {
    isjournal_recover(f);
    ischange_settle(f);
    return;
  }
  if (f->heldlocks & ISH_HDRSHARED) return;
  uint32_t* w = sharedWords(f, false);
  if (w) giveWay(f, w);
  bool had = false;
  if (!w || nowUs() >= static_cast<int64_t>(load(holdOffUntil(w)))) had = islock_take(f, 2, false, false);
  if (!had) {
    // A writer has the table or asks readers to hold off: the reader waits
    // counted, holding off while asked, then as any lock request waits.
    if (!w) w = sharedWords(f, true);
    if (w && !ismap_growlock(f->lckfd)) w = nullptr;
    if (w) {
      ReaderWait counted(w);
      const int64_t giveUp = nowUs() + kReaderPatienceUs;
      for (;;) {
        holdOff(w, giveUp);
        if ((had = islock_take(f, 2, false, false))) break;
        if (nowUs() >= giveUp) {
          had = islock_take(f, 2, false, true);
          break;
        }
        ::sched_yield();
      }
    } else {
      had = islock_take(f, 2, false, true);
    }
    if (!had) isentry_fail(f, "ISLOCK", 97);
  }
  // A hot journal is put back under the lock taken alone; another holder
  // may have done it meanwhile, or a later change left one anew.
  bool hot;
  for (int tries = 0; (hot = isjournal_hot(f)) && tries < 100; ++tries) {
    if (!islock_take(f, 2, true, true)) isentry_fail(f, "ISLOCK", 113);
    isjournal_recover(f);
    if (!islock_take(f, 2, false, true)) isentry_fail(f, "ISLOCK", 97);
  }
  // A counter left odd by a change that is over (none can be under way).
  if (!hot) ischange_settle(f);
}

void islock_hdrexcl(isfile* f) {
  if (!(f->heldlocks & (ISH_OPENEXCL | ISH_HDREXCL))) {
    isjournal_released(f);
    uint32_t* w = sharedWords(f, false);
    letReadersIn(w);
    bool contended = w && load(readersWaiting(w)) != 0;
    if (!islock_take(f, 2, true, false)) {
      contended = true;
      if (!w) w = sharedWords(f, true);
      if (!waitAsWriter(f, w)) isentry_fail(f, "ISLOCK", 113);
    }
    if (contended || (w && load(readersWaiting(w)) != 0)) holdReadersOff(f, w);
  }
  isjournal_recover(f);
  ischange_settle(f);
}

void islock_hdrrelease(isfile* f) {
  if (f->heldlocks & ISH_OPENEXCL) return;
  islock_drop(f, 2, false);
}

int islock_find(isfile* f, int32_t n) {
  for (int i = static_cast<int>(f->locklist.size()) - 1; i >= 0; --i)
    if (f->locklist[static_cast<size_t>(i)] == n) return i;
  if (n != 0) return -1;
  if (f->locklist.size() + kListStep > static_cast<size_t>(kListMax)) return -1;
  int place = static_cast<int>(f->locklist.size());
  f->locklist.resize(f->locklist.size() + kListStep, 0);
  return place;
}

bool islock_osrecord(isfile* f, int32_t n, bool wait) {
  int how = wait ? ISW_RECORD : ISW_NONE;
  return n == 0 ? issystem_lock(f, ISK_LCK, kDataBase, kDataRange, how)
                : issystem_lock(f, ISK_LCK, kDataBase + n, 1, how);
}

void islock_osunrecord(isfile* f, int32_t n) {
  if (n == 0)
    issystem_unlock(f, ISK_LCK, kDataBase, kDataRange);
  else
    issystem_unlock(f, ISK_LCK, kDataBase + n, 1);
}

bool islock_record(isfile* f, int32_t n, bool wait) {
  if (n < 1) isentry_raise(f, ISEBADARG, 0);
  // Nobody else can hold a record of a table opened exclusively, and such
  // locks would never leave the list: nothing is recorded.
  if (f->nolockfile() || (f->heldlocks & ISH_OPENEXCL)) return true;
  if (islock_find(f, n) >= 0) return true;
  int place = islock_find(f, 0);
  if (place < 0) isentry_raise(f, ISELOCKTAB, 0);
  isadmin_enter(96);
  bool ok = !isadmin_conflict(f, n, wait) && islock_osrecord(f, n, wait);
  if (ok) f->locklist[static_cast<size_t>(place)] = n;
  isadmin_leave(96);
  return ok;
}

void islock_unrecord(isfile* f, int32_t n) {
  if (f->heldlocks & ISH_OPENEXCL) return;
  int place = n ? islock_find(f, n) : -1;
  if (place < 0) return;
  islock_osunrecord(f, n);
  f->locklist[static_cast<size_t>(place)] = 0;
}

bool islock_probe(isfile* f, int32_t n) {
  // A table opened alone has no other holder of its records: neither
  // another process nor another handle of this one can have it open.
  if (f->nolockfile() || (f->heldlocks & (ISH_OPENEXCL | ISH_WHOLEDATA)) ||
      (n && islock_find(f, n) >= 0))
    return true;
  isadmin_enter(96);
  bool ok = !isadmin_conflict(f, n, false) && islock_osrecord(f, n, false);
  if (ok) islock_osunrecord(f, n);
  isadmin_leave(96);
  return ok;
}

bool islock_held(isfile* f, int32_t n) {
  return f->nolockfile() || (f->heldlocks & (ISH_OPENEXCL | ISH_WHOLEDATA)) ||
         (n && islock_find(f, n) >= 0);
}

bool islock_file(isfile* f) {
  if (f->nolockfile() || (f->heldlocks & (ISH_OPENEXCL | ISH_WHOLEDATA))) return true;
  isadmin_enter(96);
  bool ok = !isadmin_conflict(f, 0, false);
  if (ok) {
    islock_dropall(f);
    ok = islock_osrecord(f, 0, false);
    if (ok) f->heldlocks |= ISH_WHOLEDATA;
  }
  isadmin_leave(96);
  return ok;
}

void islock_dropall(isfile* f) {
  for (int32_t& n : f->locklist) {
    if (n == 0) continue;
    islock_osunrecord(f, n);
    n = 0;
  }
}

void islock_releaseall(isfile* f) {
  if (f->heldlocks & ISH_OPENEXCL) return;
  if (f->heldlocks & ISH_WHOLEDATA) {
    islock_osunrecord(f, 0);
    f->heldlocks &= static_cast<uint8_t>(~ISH_WHOLEDATA);
    return;
  }
  islock_dropall(f);
}
