// Reads and positioning: isread, isstart, isselect, issetcurr,
// isselectcurr, isposition, isreadrec, and the start position of an open.
#include "isam/engine/isread.h"

#include "isam/engine/isapi.h"
#include "isam/engine/iscursor.h"
#include "isam/engine/iskd.h"
#include "isam/engine/isrw.h"
#include "isam/engine/isseek.h"
#include "isam/file/ischange.h"
#include "isam/file/isdata.h"
#include "isam/file/islock.h"

#include <cassert>
#include <cstring>

namespace {

[[noreturn]] void notFound(isfile* f, int mode) {
  int error = mode <= ISPREV ? ISEENDFILE : mode == ISCURR ? ISENOCURR : ISENOREC;
  isentry_raise(f, error, 0);
}

void autoRelease(isfile* f) {
  if ((f->openmode & ISAUTOLOCK) && isrw_hasdata(f)) islock_releaseall(f);
}

// Next after a start (or a failed previous) returns the entry it stands on,
// and so does previous after a start at the last entry (or a failed next).
// A read that stands on no record yet (in physical order: on no slot)
// begins at the first or last entry instead, so that records written after
// a start on an empty table are reached; a start does not: it finds
// nothing there.
int turnedMode(isfile* f, int mode, bool reading) {
  bool turn = (mode == ISNEXT && (f->stateflags & ISS_NEXTCURR)) ||
              (mode == ISPREV && (f->stateflags & ISS_PREVCURR));
  if (!turn) return mode;
  iscursor* c = isrw_cursor(f);
  const bool onNothing = c ? c->savedrec == 0 : f->physpos == 0;
  if (reading && isrw_hasdata(f) && onNothing) return mode == ISNEXT ? ISFIRST : ISLAST;
  return ISCURR;
}

// The record found is handed to the caller.
void copyOut(isfile* f, char* record) {
  iscursor* c = isrw_cursor(f);
  if (!isrw_hasdata(f)) {
    if (record) iskey_scatter(f->cursors[0], reinterpret_cast<uint8_t*>(record), nullptr);
    return;
  }
  if (c) {
    isdata_read(f, nullptr, f->recnum);
    // An index entry never points at a deleted slot.
    if (!isrw_live(f)) isentry_corrupt(f, "ISREAD", 60);
  }
  if (record) std::memcpy(record, f->recbuf.data(), static_cast<size_t>(f->reclen));
  if (f->masked()) f->exclmask = isrw_slotmask(f);
}

// What a read changes of the handle before it has its record: a read
// without the header lock that finds the table changed under it puts it
// back, so that the read done again under the lock starts where it did.
class ReadStart {
 public:
  explicit ReadStart(isfile* f)
      : f_(f), c_(isrw_cursor(f)), flags_(f->stateflags), recnum_(f->recnum), physpos_(f->physpos) {
    if (c_) {
      std::memcpy(key_, c_->savedkey, static_cast<size_t>(c_->key->keylen));
      rec_ = c_->savedrec;
      serial_ = c_->savedserial;
    }
  }
  void restore() const {
    f_->stateflags = flags_;
    f_->recnum = recnum_;
    f_->physpos = physpos_;
    if (c_) {
      std::memcpy(c_->savedkey, key_, static_cast<size_t>(c_->key->keylen));
      c_->savedrec = rec_;
      c_->savedserial = serial_;
    }
  }

 private:
  isfile* f_;
  iscursor* c_;
  uint16_t flags_;
  int32_t recnum_, physpos_, rec_ = 0;
  uint32_t serial_ = 0;
  uint8_t key_[ISKEY_MAXLEN];
};

// A plain read (no lock bits) of a handle that shares its table first goes
// without the header lock, checked against the table's change counter
// (isam/file/ischange.h); the header is read again only when the counter
// moved. False when it could not (the counter odd or moved under it, or
// not mapped yet): nothing it did is left, and the caller reads locked.
// Its result, a raise included, is the locked read's. *again: trying once
// more without the lock may be worth it.
// REQUIRES: a plain read of a mode up to ISGTEQ, without automatic locking.
bool readUnlocked(isfile* f, char* record, int fullmode, bool* again) {
  const int mode = fullmode & 0xFF;
  const int started = ischange_start(f);
  *again = started == 0;
  if (started != 1) return false;
  const ReadStart start(f);
  try {
    if (!ischange_current(f)) isentry_refresh(f);
    iscursor* c = isrw_cursor(f);
    if (c) c->comparelen = mode <= ISCURR ? c->key->keylen : c->startlen;
    const int seekmode = turnedMode(f, mode, true);
    f->newlylocked = 0;
    if (!isseek(f, record, seekmode)) {
      ischange_check(f);
      if (mode == ISNEXT) f->stateflags |= ISS_PREVCURR;
      if (mode == ISPREV) f->stateflags |= ISS_NEXTCURR;
      ischange_finish(f, true);
      notFound(f, mode);
    }
    f->stateflags &= static_cast<uint16_t>(~(ISS_NEXTCURR | ISS_PREVCURR | ISS_NOCURR));
    copyOut(f, record);
    ischange_check(f);
  } catch (const isretry&) {
    *again = true;
    start.restore();
    ischange_finish(f, false);
    return false;
  } catch (...) {
    // A raise of the read itself (a damaged table): it stands.
    ischange_finish(f, false);
    throw;
  }
  ischange_finish(f, true);
  return true;
}

// One read without the filter.
void readOne(isfile* f, char* record, int fullmode) {
  // A change under way in another process is waited out a moment, a few
  // times, before the read queues for the header lock behind the writer.
  const bool plain = fullmode >= 0 && !(fullmode & 0xFF00) && (fullmode & 0xFF) <= ISGTEQ &&
                     !(f->openmode & ISAUTOLOCK);
  bool again = plain;
  for (int attempt = 0; again && attempt < 8; ++attempt) {
    if (readUnlocked(f, record, fullmode, &again)) return;
    if (again && !ischange_await(f)) break;
  }
  int lockbits = fullmode & 0xFF00;
  const int mode = fullmode & 0xFF;
  islock_hdrshared(f);
  isentry_refresh(f);
  if (fullmode < 0 || mode > ISGTEQ) isentry_raise(f, ISEBADARG, 0);
  if (lockbits && !isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
  if (f->openmode & ISAUTOLOCK) {
    islock_releaseall(f);
    lockbits = ISLOCK | ISWAIT;
  }
  iscursor* c = isrw_cursor(f);
  if (c) c->comparelen = mode <= ISCURR ? c->key->keylen : c->startlen;
  int seekmode = turnedMode(f, mode, true);
  bool lockfailed = false;
  f->newlylocked = 0;
  for (;;) {
    if (!isseek(f, record, seekmode)) {
      if (mode == ISNEXT) f->stateflags |= ISS_PREVCURR;
      if (mode == ISPREV) f->stateflags |= ISS_NEXTCURR;
      notFound(f, mode);
    }
    if (!lockbits) break;
    const int32_t n = f->recnum;
    // A lock the handle held before the read stays as it was.
    const bool heldBefore = islock_held(f, n);
    if (islock_record(f, n, false)) {
      if (!heldBefore) {
        if (lockbits & ISLOCK)
          f->newlylocked = n;
        else
          islock_unrecord(f, n);
      }
      break;
    }
    if (!(lockbits & ISWAIT)) {
      lockfailed = true;
      break;
    }
    // Wait for the holder without blocking writers, then look again: the
    // record may have changed or gone meanwhile.
    islock_hdrrelease(f);
    bool got = islock_record(f, n, true);
    if (got) islock_unrecord(f, n);
    islock_hdrshared(f);
    isentry_refresh(f);
    if (!got) lockbits &= ~ISWAIT;  // the wait ran out: one more try, then 107
    // Moves that went from the position go again from the record waited
    // for; in physical order greater moves as next does.
    if (seekmode == ISNEXT || seekmode == ISPREV || (!isrw_cursor(f) && seekmode == ISGREAT))
      seekmode = ISCURR;
  }
  f->stateflags &= static_cast<uint16_t>(~(ISS_NEXTCURR | ISS_PREVCURR | ISS_NOCURR));
  copyOut(f, record);
  if (lockfailed) isentry_raise(f, ISELOCKED, 0);
  islock_hdrrelease(f);
}

void startBody(isfile* f, const isamKey* key, int length, char* record, int mode) {
  islock_hdrshared(f);
  isentry_refresh(f);
  if (mode < 0 || mode > ISGTEQ) isentry_raise(f, ISEBADARG, 0);
  autoRelease(f);
  if (key) {
    int index = iskd_find(f, key);
    if (index < 0) isentry_raise(f, ISEBADKEY, 0);
    f->curindex = index;
    if (iscursor* c = isrw_cursor(f)) {
      if (length < 0 || length > c->key->keylen) isentry_raise(f, ISEBADARG, 0);
      c->startlen = length ? length : c->key->keylen;
    }
    if (mode == ISNEXT || mode == ISPREV || mode == ISCURR) {
      iscursor* c = isrw_cursor(f);
      int32_t n = c ? c->savedrec : f->physpos;
      isrw_trycurr(f, n);  // not found again: the position stays as it was
    }
  }
  iscursor* c = isrw_cursor(f);
  if (c) c->comparelen = mode <= ISCURR ? c->key->keylen : c->startlen;
  const int seekmode = turnedMode(f, mode, false);
  bool found = isseek(f, record, seekmode);
  if (c) c->comparelen = c->startlen;
  if (!found && mode > ISLAST) notFound(f, mode);
  // The read that follows returns the entry the start found, except after
  // a next start that stayed on an entry not yet read: the read moves on
  // from it. Either way it returns the entry after the one stood on.
  uint16_t s = f->stateflags & static_cast<uint16_t>(~(ISS_NEXTCURR | ISS_PREVCURR | ISS_NOCURR));
  if (mode != ISNEXT || seekmode == ISNEXT) s |= ISS_NEXTCURR;
  if (mode == ISLAST) s |= ISS_PREVCURR;
  if (mode == ISFIRST || mode == ISLAST) s |= ISS_NOCURR;
  f->stateflags = s;
  islock_hdrrelease(f);
}

void setcurrBody(isfile* f, int32_t n) {
  islock_hdrshared(f);
  isentry_refresh(f);
  autoRelease(f);
  isrw_setcurr(f, n);
  islock_hdrrelease(f);
}

}  // namespace

void isread_filtered(isfile* f, char* record, int mode,
                     void (*readone)(isfile* file, char* record, int mode)) {
  assert(f->opclass == ISC_READ && f->readfilter);
  int handle = f->handleslot - 1;
  readone(f, record, mode);
  for (;;) {
    iserror = 0;
    if (f->readfilter(handle, record, mode)) return;
    if (iserror != 0) isentry_raise(f, iserror, 0);
    // The filter may have called the engine, on other tables too: the lock
    // to give back is the one this handle's read took.
    if (f->newlylocked) islock_unrecord(f, f->newlylocked);
    const int lockbits = mode & 0xFF00;
    switch (mode & 0xFF) {
      case ISFIRST:
      case ISNEXT: mode = lockbits | ISNEXT; break;
      case ISLAST:
      case ISPREV: mode = lockbits | ISPREV; break;
      case ISGREAT:
      case ISGTEQ: mode = lockbits | ISGREAT; break;
      default: isentry_raise(f, ISENOREC, 0);
    }
    readone(f, record, mode);
  }
}

int isread(int h, char* record, int mode) noexcept {
  return isframed(h, ISC_READ, [&](isfile* f) {
    if (f->readfilter)
      isread_filtered(f, record, mode, readOne);
    else
      readOne(f, record, mode);
  });
}

int isstart(int h, const isamKey* key, int length, char* record, int mode) noexcept {
  return isframed(h, ISC_READ, [&](isfile* f) { startBody(f, key, length, record, mode); });
}

int issetcurr(int h, int32_t n) noexcept {
  return isframed(h, ISC_SETTING, [&](isfile* f) { setcurrBody(f, n); });
}

int isselect(int h, int index, int keep) noexcept {
  return isframed(h, ISC_READ, [&](isfile* f) {
    if (index < 0 || index > f->nindexes) isentry_raise(f, ISEBADKEY, 0);
    const int32_t n = f->recnum;
    f->curindex = index == 0 ? f->nindexes : index - 1;
    // Keep: the record of the record-number status (the last one read,
    // written or given with the call) becomes current in the new order.
    if (keep && n > 0) setcurrBody(f, n);
  });
}

int isselectcurr(int h, int index, int32_t recnum) noexcept {
  if (isselect(h, index, 0) != 0) return -1;
  return recnum != 0 ? issetcurr(h, recnum) : 0;
}

int isposition(int h, int* index, int32_t* recnum) noexcept {
  return isframed(h, ISC_SETTING, [&](isfile* f) {
    if (index) *index = f->curindex >= f->nindexes ? 0 : f->curindex + 1;
    if (recnum) *recnum = f->recnum;
  });
}

int isreadrec(int h, char* record, int32_t n) noexcept {
  return isframed(h, ISC_READ, [&](isfile* f) {
    if (!isrw_hasdata(f) || n < 1 || n > f->slotfree.highestnum) isentry_raise(f, ISEBADARG, 0);
    isdata_read(f, nullptr, n);
    if (!isrw_live(f)) isentry_raise(f, ISENOREC, 0);
    if (record) std::memcpy(record, f->recbuf.data(), static_cast<size_t>(f->reclen));
    if (f->masked()) f->exclmask = isrw_slotmask(f);
  });
}
