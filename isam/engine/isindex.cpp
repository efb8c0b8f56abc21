// Adding an index to a table: the description is stored beside the others
// and every live record is entered into the new tree.
#include "isam/btree/iskey.h"
#include "isam/engine/isapi.h"
#include "isam/engine/iscursor.h"
#include "isam/engine/iskd.h"
#include "isam/engine/isfree.h"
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

// The keys of the new index (number i), read before anything is written:
// a read that failed after the description reached the disk would leave
// the index half made, and so would a repeated key among the live records.
// They are built with a cursor of the new description that never reaches
// the file. Records their mask keeps out of the index are passed over.
struct entry {
  int32_t record;
  std::string key;
};
std::vector<entry> keysOf(isfile* f, const isamKey* key, int i) {
  std::vector<entry> out;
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
    std::string bytes(reinterpret_cast<char*>(built), static_cast<size_t>(k->keylen));
    if (!(key->flags & ISKEY_DUPS) && !seen.insert(bytes).second) isentry_raise(f, ISEDUPL, 0);
    out.push_back(entry{n, std::move(bytes)});
  }
  return out;
}

// Enters the keys into index i.
void indexAll(isfile* f, int i, const std::vector<entry>& keys) {
  iscursor* c = f->cursors[i];
  c->comparelen = c->key->keylen;
  isfilestore st(f);
  for (const entry& e : keys)
    isgrow_insert(st, c, reinterpret_cast<const uint8_t*>(e.key.data()), e.record);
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
  if (!exclusive) {
    islock_openexcl(f);
    isentry_refresh(f);
  }
  try {
    isfree_preload(f);
    const bool entered = key->nparts > 0 && f->reclen != 0;
    const std::vector<entry> keys = entered ? keysOf(f, key, f->nindexes) : std::vector<entry>{};
    iskd_store(f, key);
    if (entered) indexAll(f, f->nindexes - 1, keys);
    isrw_flushfree(f);
  } catch (...) {
    if (!exclusive) islock_opendown(f);
    throw;
  }
  if (!exclusive) islock_opendown(f);
}

}  // namespace

int isaddindex(int h, const isamKey* key) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) { addIndex(f, key); });
}
