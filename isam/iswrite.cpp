// Writes and rewrites: iswrite, iswritelock, iswrcurr, isrewrite,
// isrewcurr, isrewrec, isrewcurrnext.
//
// Every change builds its index changes in node buffers first and writes
// nothing before its last check. Then, so that a change cut short leaves
// nothing a later operation would damage further: a new record's slot
// before the index entries that point at it, the index nodes (new, changed,
// roots), then the free lists and the header.
#include "isam/isapi.h"
#include "isam/isrw.h"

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

void writeData(isfile* f, const char* record) {
  isfilestore st(f);
  const int32_t n = isfree_pop(f, ISF_SLOTS);
  if (n <= 0) isentry_fail(f, "ISWRITE", 30);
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
  isdata_write(f, record, n);
  isrw_flushindexes(f);
  isrw_flushfree(f);
  f->recnum = n;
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
  if (isrw_hasdata(f))
    writeData(f, record);
  else
    writeKeyOnly(f, record);
  islock_hdrrelease(f);
}

// Rewrites record n of a data file.
void rewriteData(isfile* f, int32_t n, const char* record) {
  if (!record) isentry_raise(f, ISEBADARG, 0);
  if ((f->stateflags & ISS_STRICT) && !islock_held(f, n)) isentry_raise(f, ISENOCURR, 0);
  if (n < 1 || n > f->slotfree.highestnum) isentry_raise(f, ISENOCURR, 0);
  if (!islock_probe(f, n)) isentry_raise(f, ISELOCKED, 0);
  isdata_read(f, nullptr, n);
  if (!isrw_live(f)) isentry_raise(f, ISENOCURR, 0);
  const int32_t oldmask = f->masked() ? isrw_slotmask(f) : 0;
  const std::vector<uint8_t> old(f->recbuf.begin(), f->recbuf.begin() + f->reclen);
  isfilestore st(f);
  uint8_t newkey[ISKEY_MAXLEN], oldkey[ISKEY_MAXLEN];
  for (int i = 0; i < f->nindexes; ++i) {
    iscursor* c = f->cursors[i];
    const int keylen = c->key->keylen;
    c->comparelen = keylen;
    iskey_build(c, newkey, bytes(record));
    iskey_build(c, oldkey, old.data());
    bool wasIn = !iskey_isnull(c, oldkey) && !(f->masked() && excluded(oldmask, i));
    bool willBe = !iskey_isnull(c, newkey) && !(f->masked() && excluded(f->exclmask, i));
    if (!wasIn && !willBe) continue;
    if (wasIn && willBe && std::memcmp(oldkey, newkey, static_cast<size_t>(keylen)) == 0) continue;
    if (wasIn && !isshrink_delete(st, c, oldkey, n, true)) isentry_raise(f, ISENOREC, 0);
    if (willBe) isgrow_insert(st, c, newkey, n);
  }
  // Only now, with every index changed in memory, does anything reach the
  // disk: a duplicate in a later index leaves the earlier ones untouched.
  isrw_flushindexes(f);
  isdata_write(f, record, n);
  isrw_flushfree(f);
  f->recnum = n;
}

// Rewrites the current entry of an index-only file.
void rewriteKeyOnly(isfile* f, const char* record) {
  if (!record) isentry_raise(f, ISEBADARG, 0);
  if (f->nindexes == 0) isentry_raise(f, ISENOCURR, 0);
  iscursor* c = f->cursors[0];
  isfilestore st(f);
  c->comparelen = c->key->keylen;
  if (!isnav_relocate(st, c) || c->path->cur < 0 || !iskey_equal(c, c->savedkey, nullptr))
    isentry_raise(f, ISENOCURR, 0);
  uint8_t key[ISKEY_MAXLEN];
  iskey_build(c, key, bytes(record));
  if (std::memcmp(key, c->path->key, static_cast<size_t>(c->key->keylen)) != 0 ||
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

int iswrite(int h, const char* record) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) { writeBody(f, record); });
}

int iswritelock(int h, const char* record) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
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
  return isframed(h, ISC_WRITE, [&](isfile* f) {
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
      rewriteData(f, n, record);
    } else {
      if (!c) isentry_raise(f, ISENOCURR, 0);
      before.put(c);
      f->recnum = given;
      rewriteKeyOnly(f, record);
      moved.put(c);
    }
    f->recnum = after;
    islock_hdrrelease(f);
  });
}
