// The steps of a deletion. The index entries go first, the slot's marker
// after them and the free lists last: a deletion cut short leaves at worst a
// live record missing from an index or a deleted slot off the free list,
// never an index entry pointing at a slot that a later write may reuse.
#include "isam/engine/isdel.h"

#include "isam/engine/isfree.h"
#include "isam/engine/ispath.h"
#include "isam/engine/isrw.h"
#include "isam/file/isdata.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/islock.h"

#include <cassert>

void isdel_record(isfile* f, int32_t n) {
  assert(f->opclass == ISC_WRITE && islock_maychange(f));
  isrw_changeable(f, n);
  isfree_preload(f);
  const int32_t mask = f->masked() ? isrw_slotmask(f) : 0;
  isfilestore st(f);
  uint8_t key[ISKEY_MAXLEN];
  for (int i = 0; i < f->nindexes; ++i) {
    if (i < 32 && ((mask >> i) & 1)) continue;
    iscursor* c = f->cursors[i];
    c->comparelen = c->key->keylen;
    iskey_build(c, key, f->recbuf.data());
    if (iskey_isnull(c, key)) continue;
    if (!isshrink_delete(st, c, key, n, true)) isentry_raise(f, ISENOREC, 0);
  }
  isrw_flushindexes(f);
  isdata_clear(f, n);
  islock_unrecord(f, n);
  isrw_flushfree(f, n);
}

void isdel_keyonly(isfile* f, bool current) {
  assert(f->opclass == ISC_WRITE && islock_maychange(f));
  if (f->nindexes == 0) isentry_raise(f, ISENOCURR, 0);
  isfree_preload(f);
  iscursor* c = f->cursors[0];
  c->comparelen = c->key->keylen;
  isfilestore st(f);
  if (current &&
      (!isnav_relocate(st, c) || c->path->cur < 0 || !iskey_equal(c, c->savedkey, nullptr)))
    isentry_raise(f, ISENOCURR, 0);
  if (!isshrink_delete(st, c, nullptr, 0, false)) isentry_raise(f, ISENOREC, 0);
  isrw_flushindexes(f);
  isrw_flushfree(f);
}
