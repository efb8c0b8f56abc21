// Writes and rewrites: iswrite, iswritelock, iswrcurr, isrewrite,
// isrewcurr, isrewrec, isrewcurrnext.
//
// Every change builds its index changes in node buffers first and writes
// nothing before its last check; then it ends in the order of isam/engine/isrw.h.
// A write: the slot and nodes it takes leave the free lists, then the
// record goes to its slot (a slot past the end first, before the header
// counts it), then the index nodes (new, changed, roots), then the header.
// A rewrite that changes keys takes the old entries out before the record
// changes and puts the new ones in after: cut short, it leaves the record
// missing from an index, never filed under a key it does not hold. All of
// these writes are staged in the table's journal and reach the files only
// when the change is complete (isam/file/isjournal.h): a change that fails
// or is cut short leaves the table as it was.
#include "isam/engine/iswrite.h"

#include "isam/engine/isapi.h"
#include "isam/engine/isfree.h"
#include "isam/engine/ispath.h"
#include "isam/engine/isrw.h"
#include "isam/engine/isseek.h"
#include "isam/file/isdata.h"
#include "isam/file/islock.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint8_t* bytes(const char* record) { return reinterpret_cast<const uint8_t*>(record); }

// A cursor's saved entry.
struct Entry {
  uint8_t key[ISKEY_MAXLEN] = {};
  int32_t rec = 0;
  uint32_t serial = 0;

  static Entry of(const iscursor* c) {
    Entry e;
    std::memcpy(e.key, c->savedkey, sizeof e.key);
    e.rec = c->savedrec;
    e.serial = c->savedserial;
    return e;
  }
  void put(iscursor* c) const {
    std::memcpy(c->savedkey, key, sizeof key);
    c->savedrec = rec;
    c->savedserial = serial;
  }
};

bool excluded(int32_t mask, int index) { return index < 32 && ((mask >> index) & 1); }

// The slot whose lock the write under way took for iswritelock (0: none).
int32_t keptLock = 0;

// Runs a write. One that fails leaves nothing: its writes are still staged
// in the journal and go (isam/file/isjournal.h), and a record lock the
// write with the keep bit took for its slot goes with them.
template <class Body>
int writing(int h, Body&& body) {
  keptLock = 0;
  int rc = isframed(h, ISC_WRITE, [&](isfile* f) { body(f); });
  if (rc != 0 && keptLock != 0) {
    const int32_t rec = isrecord, len = islength, err = iserror, io = isioerror;
    const int32_t slot = keptLock;
    isframed(h, ISC_WRITE, [&](isfile* f) { islock_unrecord(f, slot); });
    isrecord = rec;
    islength = len;
    iserror = err;
    isioerror = io;
  }
  keptLock = 0;
  return rc;
}

void writeKeyOnly(isfile* f, const char* record) {
  if (f->nindexes == 0) isentry_raise(f, ISENOPRIM, 0);
  isfilestore st(f);
  iscursor* c = f->cursors[0];
  c->comparelen = c->key->keylen;
  uint8_t key[ISKEY_MAXLEN];
  iskey_build(c, key, bytes(record));
  isgrow_insert(st, c, key, f->recnum);
  isrw_flushindexes(f);
  isrw_flushfree(f);
}

void writeBody(isfile* f, const char* record) {
  if (!record) isentry_raise(f, ISEBADARG, 0);
  islock_hdrexcl(f);
  isentry_refresh(f);
  isfree_preload(f);
  if (isrw_hasdata(f))
    iswrite_data(f, record);
  else
    writeKeyOnly(f, record);
  islock_hdrrelease(f);
}

// Rewrites record n of a data file.
void rewriteData(isfile* f, int32_t n, const char* record) {
  if (!record) isentry_raise(f, ISEBADARG, 0);
  isrw_changeable(f, n);
  isfree_preload(f);
  const int32_t oldmask = f->masked() ? isrw_slotmask(f) : 0;
  const std::vector<uint8_t> old(f->recbuf.begin(), f->recbuf.begin() + f->reclen);
  isfilestore st(f);
  uint8_t newkey[ISKEY_MAXLEN], oldkey[ISKEY_MAXLEN];
  std::vector<int> inserts;
  for (int i = 0; i < f->nindexes; ++i) {
    iscursor* c = f->cursors[i];
    const int keylen = c->key->keylen;
    c->comparelen = keylen;
    iskey_build(c, newkey, bytes(record));
    iskey_build(c, oldkey, old.data());
    bool wasIn = !iskey_isnull(c, oldkey) && !(f->masked() && excluded(oldmask, i));
    bool willBe = !iskey_isnull(c, newkey) && !(f->masked() && excluded(f->exclmask, i));
    if (!wasIn && !willBe) continue;
    if (wasIn && willBe && iskey_bytecmp(oldkey, newkey, static_cast<size_t>(keylen)) == 0) continue;
    if (wasIn && !isshrink_delete(st, c, oldkey, n, true)) isentry_raise(f, ISENOREC, 0);
    if (!willBe) continue;
    // A duplicate is refused now, while nothing has reached the disk; the
    // search also reads the nodes the insertion will change, so that no
    // read is left for after the first write.
    const bool at = isnav_findge(st, c, newkey);
    if (!(c->key->flags & ISKEY_DUPS) && at && iskey_equal(c, newkey, nullptr))
      isentry_raise(f, ISEDUPL, 0);
    inserts.push_back(i);
  }
  isrw_flushindexes(f);
  isdata_write(f, record, n);
  for (int i : inserts) {
    iscursor* c = f->cursors[i];
    iskey_build(c, newkey, bytes(record));
    isgrow_insert(st, c, newkey, n);
  }
  if (!inserts.empty()) isrw_flushindexes(f);
  isrw_flushfree(f);
  f->recnum = n;
}

// Rewrites the current entry of an index-only file.
void rewriteKeyOnly(isfile* f, const char* record) {
  if (!record) isentry_raise(f, ISEBADARG, 0);
  if (f->nindexes == 0) isentry_raise(f, ISENOCURR, 0);
  isfree_preload(f);
  iscursor* c = f->cursors[0];
  isfilestore st(f);
  c->comparelen = c->key->keylen;
  if (!isnav_relocate(st, c) || c->path->cur < 0 || !iskey_equal(c, c->savedkey, nullptr))
    isentry_raise(f, ISENOCURR, 0);
  uint8_t key[ISKEY_MAXLEN];
  iskey_build(c, key, bytes(record));
  if (iskey_bytecmp(key, c->path->key, static_cast<size_t>(c->key->keylen)) != 0 ||
      c->savedrec != f->recnum) {
    isshrink_delete(st, c, nullptr, 0, false);
    isgrow_insert(st, c, key, f->recnum);
    isrw_flushindexes(f);
  }
  isrw_flushfree(f);
}

void rewriteCurrent(isfile* f, const char* record) {
  if (isrw_hasdata(f))
    rewriteData(f, isrw_current(f), record);
  else
    rewriteKeyOnly(f, record);
}

void exclusiveBegin(isfile* f) {
  islock_hdrexcl(f);
  isentry_refresh(f);
}

}  // namespace

void iswrite_data(isfile* f, const char* record) {
  isfilestore st(f);
  const int32_t highest = f->slotfree.highestnum;
  const int32_t n = isfree_pop(f, ISF_SLOTS);
  if (n <= 0) isentry_fail(f, "ISWRITE", 30);
  const bool pastEnd = n > highest;
  uint8_t key[ISKEY_MAXLEN];
  for (int i = 0; i < f->nindexes; ++i) {
    if (excluded(f->exclmask, i)) continue;
    iscursor* c = f->cursors[i];
    c->comparelen = c->key->keylen;
    iskey_build(c, key, bytes(record));
    if (!iskey_isnull(c, key)) isgrow_insert(st, c, key, n);
  }
  // The lock of iswritelock is taken before anything reaches the disk, so
  // that failing to get it leaves the table as it was.
  if ((f->stateflags & ISS_KEEPLOCK) && !islock_held(f, n)) {
    if (!islock_record(f, n, true)) isentry_raise(f, ISELOCKED, 0);
    keptLock = n;
  }
  // A slot past the end is written before the header counts it, so that
  // the header never counts a slot the data file does not hold; a slot
  // from the free list leaves the list first.
  if (pastEnd) isdata_write(f, record, n);
  isrw_commitpops(f);
  if (!pastEnd) isdata_write(f, record, n);
  ispath_flush(f, f->nindexes);
  isrw_flushfree(f);
  f->recnum = n;
}

int iswrite(int h, const char* record) noexcept {
  return writing(h, [&](isfile* f) { writeBody(f, record); });
}

int iswritelock(int h, const char* record) noexcept {
  return writing(h, [&](isfile* f) {
    if (!isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
    f->stateflags |= ISS_KEEPLOCK;
    try {
      writeBody(f, record);
    } catch (...) {
      f->stateflags &= static_cast<uint16_t>(~ISS_KEEPLOCK);
      throw;
    }
    f->stateflags &= static_cast<uint16_t>(~ISS_KEEPLOCK);
  });
}

int iswrcurr(int h, const char* record) noexcept {
  return writing(h, [&](isfile* f) {
    if (!isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
    writeBody(f, record);
    islock_hdrshared(f);
    isrw_setcurr(f, f->recnum);
    islock_hdrrelease(f);
  });
}

int isrewrite(int h, const char* record) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    exclusiveBegin(f);
    if (!isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
    if (!record) isentry_raise(f, ISEBADARG, 0);
    rewriteData(f, isrw_findprimary(f, record), record);
    islock_hdrrelease(f);
  });
}

int isrewcurr(int h, const char* record) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    exclusiveBegin(f);
    rewriteCurrent(f, record);
    islock_hdrrelease(f);
  });
}

int isrewrec(int h, int32_t n, const char* record) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    exclusiveBegin(f);
    if (!isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
    rewriteData(f, n, record);
    islock_hdrrelease(f);
  });
}

int isrewcurrnext(int h, const char* record) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    // The record to rewrite is the one the handle stands on before it
    // moves on; the move finding no next entry is no error.
    iscursor* c = isrw_cursor(f);
    const int32_t given = f->recnum;
    const int32_t n = isrw_current(f);
    Entry before, moved;
    if (c) before = Entry::of(c);
    islock_hdrshared(f);
    isentry_refresh(f);
    if (c) c->comparelen = c->key->keylen;
    isseek(f, nullptr, ISNEXT);
    const int32_t after = f->recnum;
    if (c) moved = Entry::of(c);
    islock_hdrrelease(f);
    exclusiveBegin(f);
    if (isrw_hasdata(f)) {
      // The record number status names the record rewritten; the cursor
      // has moved on past it.
      rewriteData(f, n, record);
    } else {
      if (!c) isentry_raise(f, ISENOCURR, 0);
      before.put(c);
      f->recnum = given;
      rewriteKeyOnly(f, record);
      moved.put(c);
      f->recnum = after;
    }
    islock_hdrrelease(f);
  });
}
