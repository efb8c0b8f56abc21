// Shared pieces of the record-level operations: the current record, finding
// a record's entry, and the write order at the end of a change (see
// isam/engine/isrw.h). The first header write of a change counts a new
// generation, so that other handles drop what they hold of lists and nodes
// even when the change goes no further; later ones in the same change keep
// that count.
#include "isam/engine/isrw.h"

#include "isam/engine/isfree.h"
#include "isam/engine/isheader.h"
#include "isam/engine/ispath.h"
#include "isam/engine/isseek.h"
#include "isam/file/isdata.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/isidxio.h"
#include "isam/file/islock.h"

#include <cassert>
#include <utility>
#include <vector>

namespace {

void writeHeader(isfile* f) {
  if (f->gencounted) f->generation = static_cast<int32_t>(static_cast<uint32_t>(f->generation) - 1u);
  isheader_write(f);
  f->gencounted = true;
}

// Writes the header with both free lists as they stand in memory when that
// changes any of their numbers.
void putLists(isfile* f) {
  const std::vector<uint8_t> before = f->hdrbuf;
  isheader_putfree(f, ISF_NODES);
  isheader_putfree(f, ISF_SLOTS);
  if (f->hdrbuf != before) writeHeader(f);
}

}  // namespace

void isrw_commitpops(isfile* f) {
  assert(f->opclass != 0);
  isfree_flush(f);
  putLists(f);
}

void isrw_putheader(isfile* f) {
  assert(f->opclass != 0);
  writeHeader(f);
}

void isrw_flushindexes(isfile* f) {
  assert(f->opclass != 0);
  isrw_commitpops(f);
  ispath_flush(f, f->nindexes);
}

void isrw_flushfree(isfile* f, int32_t freedslot) {
  assert(f->opclass == ISC_WRITE && islock_maychange(f));
  f->takennodes.clear();
  if (freedslot > 0) {
    const int32_t head = f->slotfree.headnode;
    isfree_push(f, ISF_SLOTS, freedslot);
    // A node the slot list took for a new head may have been the node
    // list's head itself: the node list and the header say it is taken
    // before it is written over as a slot-list node. The header keeps the
    // slot list as on disk until then.
    isfreelist& nodes = f->nodefree;
    if (nodes.bufstate == 2 && nodes.headnode != 0) {
      isidxio_write(f, nodes.nodebuf.data(), nodes.headnode);
      nodes.bufstate = 1;
    }
    if (f->slotfree.headnode != head) {
      const int32_t now = f->slotfree.headnode;
      f->slotfree.headnode = head;
      writeHeader(f);
      f->slotfree.headnode = now;
    }
  }
  // The list is taken before its nodes are pushed; its room is kept for
  // the next change.
  static thread_local std::vector<int32_t> freed;
  freed.swap(f->freednodes);
  f->freednodes.clear();
  for (int32_t n : freed) isfree_push(f, ISF_NODES, n);
  freed.clear();
  isfree_flush(f);
  writeHeader(f);
  f->gencounted = false;
}

// ---------------------------------------------------- current record
int32_t isrw_current(isfile* f) {
  iscursor* c = isrw_cursor(f);
  return c ? c->savedrec : f->physpos;
}

bool isrw_trycurr(isfile* f, int32_t n) {
  if (n < 1 || n > f->slotfree.highestnum || !isrw_hasdata(f)) return false;
  iscursor* c = isrw_cursor(f);
  if (!c) {
    int32_t before = f->recnum;
    f->recnum = n;
    if (isseek(f, nullptr, ISEQUAL)) return true;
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
      isseek_saveentry(f, c);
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
  isseek_saveentry(f, c);
  return c->path->pointer;
}

void isrw_changeable(isfile* f, int32_t n) {
  assert(f->opclass == ISC_WRITE && islock_maychange(f));
  if ((f->stateflags & ISS_STRICT) && !islock_held(f, n)) isentry_raise(f, ISENOCURR, 0);
  if (n < 1 || n > f->slotfree.highestnum) isentry_raise(f, ISENOCURR, 0);
  if (!islock_probe(f, n)) isentry_raise(f, ISELOCKED, 0);
  isdata_read(f, nullptr, n);
  if (!isrw_live(f)) isentry_raise(f, ISENOCURR, 0);
}
