// Adding an index to a table: the description is stored beside the others
// and every live record is entered into the new tree, all in one change of
// the journal (isam/file/isjournal.h): cut short or failed, the table keeps
// the indexes it had.
#include "isam/btree/iskey.h"
#include "isam/engine/isapi.h"
#include "isam/engine/iscursor.h"
#include "isam/engine/iskd.h"
#include "isam/engine/ispath.h"
#include "isam/engine/isrw.h"
#include "isam/file/isdata.h"
#include "isam/file/islock.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr int kMaxIndexes = 15;

// A repeated key among the live records would end the insertion half-way,
// after the description is already on disk; it is looked for first, with
// a cursor of the new description that never reaches the file. Records
// their mask keeps out of the new index (number i) are not looked at.
void refuseRepeatedKeys(isfile* f, const isamKey* key, int i) {
  if (key->flags & ISKEY_DUPS) return;
  iscursor probe;
  isamKey* k = new isamKey(*key);
  k->keylen = iskey_length(key);
  iskey_initcursor(&probe, k, f->serialwidth);
  probe.comparelen = k->keylen;
  std::set<std::string> seen;
  uint8_t built[ISKEY_MAXLEN];
  for (int32_t n = 1; n <= f->slotfree.highestnum; ++n) {
    isdata_read(f, nullptr, n);
    if (!isrw_live(f)) continue;
    if (f->masked() && i < 32 && ((isrw_slotmask(f) >> i) & 1)) continue;
    iskey_build(&probe, built, f->recbuf.data());
    if (iskey_isnull(&probe, built)) continue;
    if (!seen.insert(std::string(reinterpret_cast<char*>(built), k->keylen)).second)
      isentry_raise(f, ISEDUPL, 0);
  }
}

// Enters every live record (not excluded by its mask) into index i.
void indexAll(isfile* f, int i) {
  iscursor* c = f->cursors[i];
  c->comparelen = c->key->keylen;
  isfilestore st(f);
  uint8_t built[ISKEY_MAXLEN];
  for (int32_t n = 1; n <= f->slotfree.highestnum; ++n) {
    isdata_read(f, nullptr, n);
    if (!isrw_live(f)) continue;
    if (f->masked() && i < 32 && ((isrw_slotmask(f) >> i) & 1)) continue;
    iskey_build(c, built, f->recbuf.data());
    if (!iskey_isnull(c, built)) isgrow_insert(st, c, built, n);
  }
  isrw_flushindexes(f);
}

void addIndex(isfile* f, const isamKey* key) {
  if (!key) isentry_raise(f, ISEBADARG, 0);
  if (f->nindexes > 0 || (f->stateflags & ISS_NOPRIMARY)) {
    if (key->nparts == 0) isentry_raise(f, ISEPRIMKEY, 0);
    if (f->reclen == 0) isentry_raise(f, ISEBADARG, 0);
    if (f->nindexes >= kMaxIndexes) isentry_raise(f, ISEBADKEY, 0);
    if (!f->masked() && iskd_find(f, key) >= 0) isentry_raise(f, ISEKEXISTS, 0);
  }
  if (!iskd_check(f->reclen, key)) isentry_raise(f, ISEBADKEY, 0);
  const bool exclusive = f->exclusive();
  if (!exclusive) islock_openexcl(f);
  const int indexes = f->nindexes;
  const uint16_t flags = f->stateflags;
  const int current = f->curindex;
  try {
    if (!exclusive) isentry_refresh(f);
    if (key->nparts > 0 && f->reclen != 0) refuseRepeatedKeys(f, key, f->nindexes);
    iskd_store(f, key);
    if (key->nparts > 0 && f->reclen != 0) indexAll(f, f->nindexes - 1);
    isrw_flushfree(f);
    isentry_commit(f);
  } catch (...) {
    // The journal took the new description and tree off the files again;
    // the handle forgets them too.
    while (f->nindexes > indexes) iscursor_drop(f, f->nindexes - 1);
    f->stateflags = flags;
    f->curindex = current;
    if (!exclusive) islock_opendown(f);
    throw;
  }
  if (!exclusive) islock_opendown(f);
}

}  // namespace

int isaddindex(int h, const isamKey* key) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) { addIndex(f, key); });
}
