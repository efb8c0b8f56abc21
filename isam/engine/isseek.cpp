// Positioning: on an index through the tree's navigation, or in physical
// order over the data file's slots.
#include "isam/engine/isrw.h"

#include <cstring>

namespace {

void saveEntry(isfile* f, iscursor* c) {
  const isnode* n = c->path;
  std::memcpy(c->savedkey, n->key, static_cast<size_t>(c->key->keylen));
  c->savedrec = n->pointer;
  c->savedserial = n->serial;
  f->recnum = n->pointer;
}

enum class Found { none, same, other };

// Finds the saved entry again after changes by this or another handle.
Found relocate(isfile* f, isnodestore& st, iscursor* c) {
  if (!isnav_relocate(st, c)) return Found::none;
  const isnode* n = c->path;
  if (n->level != 0 || n->cur < 0) return Found::none;
  bool same = isrw_hasdata(f)
                  ? n->pointer == c->savedrec && n->serial == c->savedserial
                  : iskey_equal(c, c->savedkey, nullptr) && n->serial == c->savedserial;
  return same ? Found::same : Found::other;
}

bool seekIndex(isfile* f, iscursor* c, const char* record, int mode) {
  isfilestore st(f);
  if (ispath_top(st, c)->ents.count == 0) return false;
  bool found = false;
  switch (mode) {
    case ISFIRST: found = isnav_first(st, c); break;
    case ISLAST: found = isnav_last(st, c); break;
    case ISNEXT:
    case ISPREV:
    case ISCURR: {
      if (isrw_hasdata(f) && c->savedrec == 0) return false;
      Found at = relocate(f, st, c);
      if (mode == ISNEXT)
        found = at == Found::same ? isnav_next(st, c) : at == Found::other;
      else if (mode == ISPREV)
        found = at == Found::none ? isnav_last(st, c) : isnav_prev(st, c);
      else
        found = at != Found::none;
      break;
    }
    default: {
      if (!record) isentry_raise(f, ISEBADARG, 0);
      iskey_build(c, c->savedkey, reinterpret_cast<const uint8_t*>(record));
      found = mode == ISGREAT ? isnav_findgt(st, c, c->savedkey) : isnav_findge(st, c, c->savedkey);
      if (found && mode == ISEQUAL) found = iskey_equal(c, c->savedkey, nullptr);
      break;
    }
  }
  if (found && (c->path->level != 0 || c->path->cur < 0)) isentry_fail(f, "ISSEEK", 40);
  if (found) saveEntry(f, c);
  return found;
}

bool seekPhysical(isfile* f, int mode) {
  const int32_t highest = f->slotfree.highestnum;
  if (highest == 0) return false;
  int32_t n = 0;
  int step = 1;
  switch (mode) {
    case ISFIRST: n = 1; break;
    case ISLAST: n = highest; step = -1; break;
    case ISNEXT:
    case ISGREAT: n = f->physpos + 1; break;
    case ISPREV: n = f->physpos - 1; step = -1; break;
    case ISEQUAL: n = f->recnum; step = 0; break;
    default: n = f->physpos; break;  // current, greater or equal
  }
  for (;; n += step) {
    if (n < 1 || n > highest) return false;
    isdata_read(f, nullptr, n);
    if (isrw_live(f)) break;
    if (step == 0) return false;
  }
  f->physpos = n;
  f->recnum = n;
  return true;
}

}  // namespace

int32_t isrw_current(isfile* f) {
  iscursor* c = isrw_cursor(f);
  return c ? c->savedrec : f->physpos;
}

bool isseek(isfile* f, const char* record, int mode) {
  iscursor* c = isrw_cursor(f);
  return c ? seekIndex(f, c, record, mode) : seekPhysical(f, mode);
}

bool isrw_trycurr(isfile* f, int32_t n) {
  if (n < 1 || n > f->slotfree.highestnum || !isrw_hasdata(f)) return false;
  iscursor* c = isrw_cursor(f);
  if (!c) {
    int32_t before = f->recnum;
    f->recnum = n;
    if (seekPhysical(f, ISEQUAL)) return true;
    f->recnum = before;
    return false;
  }
  isdata_read(f, nullptr, n);
  if (!isrw_live(f)) return false;
  isfilestore st(f);
  uint8_t key[ISKEY_MAXLEN];
  c->comparelen = c->key->keylen;
  iskey_build(c, key, f->recbuf.data());
  bool found = isnav_findge(st, c, key);
  while (found && iskey_equal(c, key, nullptr)) {
    if (c->path->pointer == n) {
      saveEntry(f, c);
      return true;
    }
    found = (c->key->flags & ISKEY_DUPS) && isnav_next(st, c);
  }
  return false;
}

void isrw_setcurr(isfile* f, int32_t n) {
  if (!isrw_trycurr(f, n)) isentry_raise(f, ISENOREC, 0);
}

int32_t isrw_findprimary(isfile* f, const char* record) {
  if (f->nindexes == 0 || (f->cursors[0]->key->flags & ISKEY_DUPS)) isentry_raise(f, ISENOPRIM, 0);
  iscursor* c = f->cursors[0];
  // The whole key: a partial length left by a start must not pick a
  // neighbour that only shares a prefix.
  c->comparelen = c->key->keylen;
  isfilestore st(f);
  if (ispath_top(st, c)->ents.count == 0) isentry_raise(f, ISENOREC, 0);
  uint8_t key[ISKEY_MAXLEN];
  iskey_build(c, key, reinterpret_cast<const uint8_t*>(record));
  if (!isnav_findge(st, c, key) || !iskey_equal(c, key, nullptr)) isentry_raise(f, ISENOREC, 0);
  saveEntry(f, c);
  return c->path->pointer;
}

void isrw_changeable(isfile* f, int32_t n) {
  if ((f->stateflags & ISS_STRICT) && !islock_held(f, n)) isentry_raise(f, ISENOCURR, 0);
  if (n < 1 || n > f->slotfree.highestnum) isentry_raise(f, ISENOCURR, 0);
  if (!islock_probe(f, n)) isentry_raise(f, ISELOCKED, 0);
  isdata_read(f, nullptr, n);
  if (!isrw_live(f)) isentry_raise(f, ISENOCURR, 0);
}
