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
// missing from an index, never filed under a key it does not hold. A write
// that fails after taking its slot gives the slot back when no index holds
// it.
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

// Index i files record n under the key the record gives it.
bool indexedUnder(isfile* f, int i, const char* record, int32_t n) {
  iscursor* c = f->cursors[i];
  c->comparelen = c->key->keylen;
  uint8_t key[ISKEY_MAXLEN];
  iskey_build(c, key, bytes(record));
  if (iskey_isnull(c, key)) return false;
  isfilestore st(f);
  bool at = isnav_findge(st, c, key) && iskey_equal(c, key, nullptr);
  while (at && c->path->pointer != n)
    at = (c->key->flags & ISKEY_DUPS) && isnav_next(st, c) && iskey_equal(c, key, nullptr);
  return at;
}

// Runs a write; when it fails after taking a slot, the undo runs in a frame
// of its own and the call still reports the write's failure.
template <class Body>
int writing(int h, const char* record, Body&& body) {
  iswrite_taken taken;
  int rc = isframed(h, ISC_WRITE, [&](isfile* f) { body(f, &taken); });
  if (rc == 0 || taken.slot <= 0) return rc;
  const int32_t rec = isrecord, len = islength, err = iserror, io = isioerror;
  isframed(h, ISC_WRITE, [&](isfile* f) { iswrite_undo(f, record, taken); });
  isrecord = rec;
  islength = len;
  iserror = err;
  isioerror = io;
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

void writeBody(isfile* f, const char* record, iswrite_taken* taken) {
  if (!record) isentry_raise(f, ISEBADARG, 0);
  islock_hdrexcl(f);
  isentry_refresh(f);
  isfree_preload(f);
  if (isrw_hasdata(f))
    iswrite_data(f, record, taken);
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

void iswrite_data(isfile* f, const char* record, iswrite_taken* taken) {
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
  if ((f->stateflags & ISS_KEEPLOCK) && !islock_record(f, n, true))
    isentry_raise(f, ISELOCKED, 0);
  // A slot past the end is written before the header counts it, so that
  // the header never counts a slot the data file does not hold; a slot
  // from the free list leaves the list first.
  if (pastEnd) isdata_write(f, record, n);
  isrw_commitpops(f);
  taken->slot = n;
  taken->nodes = f->takennodes;
  taken->freed = f->freednodes;
  if (!pastEnd) isdata_write(f, record, n);
  ispath_flush(f, f->nindexes);
  // From here the emptied slot-list nodes may reach the node list on disk
  // before a failure: an undo must not give them back a second time.
  taken->freed.clear();
  isrw_flushfree(f);
  *taken = iswrite_taken{};
  f->recnum = n;
}

// After a write failed past taking its slot and nodes, gives back what no
// index on disk reaches: the slot, marked deleted, when no index holds the
// record (else it stays, a live record missing from some index), the nodes
// no tree reaches, taken anew or let go of by the write. Only when no
// other writer came in between, so that the files still stand as the
// failed write left them.
void iswrite_undo(isfile* f, const char* record, const iswrite_taken& taken) {
  const int32_t left = f->generation;
  islock_hdrexcl(f);
  isentry_refresh(f);
  if (f->generation != left || taken.slot > f->slotfree.highestnum) {
    islock_hdrrelease(f);
    return;
  }
  bool held = false;
  std::vector<int32_t> reached;
  isfilestore st(f);
  for (int i = 0; i < f->nindexes; ++i) {
    if (!excluded(f->exclmask, i) && indexedUnder(f, i, record, taken.slot)) held = true;
    if (!ispath_check(st, f->cursors[i], &reached, [](const uint8_t*, uint32_t, int32_t) {}).empty()) {
      islock_hdrrelease(f);
      return;  // a tree the failure left unsound: nothing is given back
    }
  }
  for (const std::vector<int32_t>* list : {&taken.nodes, &taken.freed})
    for (int32_t n : *list)
      if (std::find(reached.begin(), reached.end(), n) == reached.end()) f->freednodes.push_back(n);
  if (!held) {
    isdata_clear(f, taken.slot);
    if (islock_held(f, taken.slot)) islock_unrecord(f, taken.slot);
  }
  isrw_flushfree(f, held ? 0 : taken.slot);
  islock_hdrrelease(f);
}


int iswrite(int h, const char* record) noexcept {
  return writing(h, record, [&](isfile* f, iswrite_taken* taken) { writeBody(f, record, taken); });
}

int iswritelock(int h, const char* record) noexcept {
  return writing(h, record, [&](isfile* f, iswrite_taken* taken) {
    if (!isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
    f->stateflags |= ISS_KEEPLOCK;
    try {
      writeBody(f, record, taken);
    } catch (...) {
      f->stateflags &= static_cast<uint16_t>(~ISS_KEEPLOCK);
      throw;
    }
    f->stateflags &= static_cast<uint16_t>(~ISS_KEEPLOCK);
  });
}

int iswrcurr(int h, const char* record) noexcept {
  return writing(h, record, [&](isfile* f, iswrite_taken* taken) {
    if (!isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
    writeBody(f, record, taken);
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
