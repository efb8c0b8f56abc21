// Positioning: on an index through the tree's navigation, or in physical
// order over the data file's slots.
#include "isam/engine/isseek.h"

#include "isam/engine/ispath.h"
#include "isam/engine/isrw.h"
#include "isam/file/isdata.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/islock.h"

#include <cassert>
#include <cstring>

namespace {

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

// A move from the saved entry lands past it in its direction; after the
// saved entry went, the entry found in its place may equal it (a record of
// the same key and serial). An index whose nodes say otherwise is damaged,
// and a walk over it would go back on itself without end.
void checkMove(isfile* f, const iscursor* c, bool forward, bool strict) {
  const isnode* n = c->path;
  int order = iskey_comparelen(c, n->key, c->savedkey, c->key->keylen);
  if (order == 0) order = n->serial < c->savedserial ? -1 : n->serial > c->savedserial ? 1 : 0;
  if (!forward) order = -order;
  if (order < 0 || (strict && order == 0)) isentry_corrupt(f, "ISSEEK", 41);
}

// The path still stands on the saved entry in a leaf read under the
// table's current generation (another writer's change drops the path): a
// move from the saved entry goes on from that leaf instead of from the root.
bool onSavedEntry(const isfile* f, const iscursor* c) {
  const isnode* n = c->path;
  if (!n || n->state == ISNODE_UNLOADED || n->level != 0 || n->cur < 0 || n->partner) return false;
  return isrw_hasdata(f) ? n->pointer == c->savedrec && n->serial == c->savedserial
                         : n->serial == c->savedserial && iskey_equal(c, c->savedkey, nullptr);
}

bool seekIndex(isfile* f, iscursor* c, const char* record, int mode) {
  isfilestore st(f);
  const bool moving = mode == ISNEXT || mode == ISPREV || mode == ISCURR;
  if (!(moving && onSavedEntry(f, c)) && ispath_top(st, c)->ents.count == 0) return false;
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
      if (found && mode != ISCURR && c->path->level == 0 && c->path->cur >= 0)
        checkMove(f, c, mode == ISNEXT, mode == ISPREV || at == Found::same);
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
  if (found) isseek_saveentry(f, c);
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

void isseek_saveentry(isfile* f, iscursor* c) {
  const isnode* n = c->path;
  iskey_copy(c->savedkey, n->key, static_cast<size_t>(c->key->keylen));
  c->savedrec = n->pointer;
  c->savedserial = n->serial;
  f->recnum = n->pointer;
}

bool isseek(isfile* f, const char* record, int mode) {
  assert(f->opclass != 0 && islock_mayread(f));
  iscursor* c = isrw_cursor(f);
  return c ? seekIndex(f, c, record, mode) : seekPhysical(f, mode);
}

