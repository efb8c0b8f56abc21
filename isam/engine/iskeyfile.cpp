// Key descriptions in an open file's index file, and its cursors.
#include "isam/engine/iskeydesc.h"

#include "isam/engine/isinternal.h"
#include "isam/engine/ispathfile.h"
#include "isam/engine/isrw.h"

#include <cstring>
#include <memory>
#include <set>

namespace {

int32_t next_of(const std::vector<uint8_t>& node) { return isbe_get4(node.data() + 2); }

// Reads key-description node n, checking its used length. seen guards the
// chain against a loop.
int read_kdnode(isfile* f, int32_t n, std::vector<uint8_t>& node, std::set<int32_t>& seen) {
  if (!seen.insert(n).second)
    isentry_raise(f, ISEBADFILE, 0);
  node.assign(static_cast<size_t>(f->nodesize), 0);
  isidxio_read(f, node.data(), n);
  int used = static_cast<int>(isbe_get2(node.data()));
  if (used < 6 || used > f->nodesize - 4)
    isentry_raise(f, ISEBADFILE, 0);
  return used;
}

bool same_parts(const isamKey* a, const isamKey* b) {
  // Without the null-test flag only the kind's low byte is kept in the
  // file, so only that byte can tell two descriptions apart.
  const int16_t mask = (a->flags & ISKEY_NULLTEST) ? int16_t(-1) : int16_t(0xFF);
  for (int i = 0; i < a->nparts; i++) {
    const iskeypart &p = a->parts[i], &q = b->parts[i];
    if (p.start != q.start || p.length != q.length || (p.kind & mask) != (q.kind & mask))
      return false;
  }
  return true;
}

} // namespace

iscursor* iscursor_add(isfile* f, isamKey* key) {
  std::unique_ptr<isamKey> owned(key);
  if (f->nindexes >= ISCURSOR_MAX)
    isentry_raise(f, ISEBADKEY, 0);
  const bool dups = (key->flags & ISKEY_DUPS) != 0;
  if (dups && (f->serialwidth < 1 || f->serialwidth > 4))
    isentry_raise(f, ISEBADFILE, 0);
  auto c = std::make_unique<iscursor>();
  iscursor_init(c.get(), owned.release(), f->serialwidth);
  // A node must hold a few entries for a split to leave both halves filled.
  if (f->nodesize - 6 < 3 * c->entrysize || key->root <= 0)
    isentry_raise(f, ISEBADFILE, 0);
  const int saved = f->curindex;
  f->curindex = f->nindexes;
  isfilestore st(f);
  ispath_setroot(st, c.get(), key->root);
  f->cursors[f->nindexes++] = c.release();
  f->curindex = saved;
  return f->cursors[f->nindexes - 1];
}

void iscursor_free(isfile* f, int index) {
  delete f->cursors[index];
  f->cursors[index] = nullptr;
}

void iscursor_drop(isfile* f, int index) {
  if (index == f->nindexes) {
    for (int i = 0; i < f->nindexes; i++)
      iscursor_free(f, i);
    f->nindexes = 0;
    return;
  }
  if (index < 0 || index > f->nindexes)
    return;
  iscursor_free(f, index);
  for (int i = index; i + 1 < f->nindexes; i++)
    f->cursors[i] = f->cursors[i + 1];
  f->nindexes--;
  f->cursors[f->nindexes] = nullptr;
  if ((f->curindex > index || f->curindex == f->nindexes) && f->curindex > 0)
    f->curindex--;
}

void iskd_load(isfile* f) {
  f->nindexes = 0;
  std::vector<uint8_t> node;
  std::set<int32_t> seen;
  for (int32_t n = f->kdnode; n != 0; n = next_of(node)) {
    const int used = read_kdnode(f, n, node, seen);
    for (int off = 6; off < used;) {
      isamKey k;
      int len = iskd_decode(node.data() + off, used - off, &k);
      if (len < 0)
        isentry_raise(f, ISEBADFILE, 0);
      if (!iskd_check(f->reclen, &k))
        isentry_raise(f, ISEBADKEY, 0);
      if (k.nparts == 0)
        f->stateflags |= ISS_NOPRIMARY;
      else
        iscursor_add(f, new isamKey(k));
      off += len;
    }
  }
}

int iskd_find(isfile* f, const isamKey* key) {
  if (key->nparts == 0)
    return f->nindexes;
  for (int i = f->nindexes - 1; i >= 0; i--) {
    const isamKey* k = f->cursors[i]->key;
    if (k->nparts == key->nparts && (k->flags & ISKEY_NULLTEST) == (key->flags & ISKEY_NULLTEST) &&
        same_parts(k, key))
      return i;
  }
  return -1;
}

void iskd_store(isfile* f, const isamKey* key) {
  const int esize = iskd_entrylen(key);
  std::vector<uint8_t> node;
  std::set<int32_t> seen;
  int32_t at = 0; // node that receives the entry
  int used = 0;
  const bool building = f->kdnode == 0;
  for (int32_t n = f->kdnode; n != 0; n = next_of(node)) {
    used = read_kdnode(f, n, node, seen);
    at = n;
  }
  int32_t linkfrom = 0; // the old last node, once it names a new one
  std::vector<uint8_t> linked;
  if (at == 0 || used + esize > f->nodesize - 4) {
    const int32_t fresh = isfree_pop(f, ISF_NODES);
    if (at != 0) {
      linked = node;
      isbe_put4(static_cast<uint32_t>(fresh), linked.data() + 2);
      linkfrom = at;
    } else {
      f->kdnode = fresh;
    }
    node.assign(static_cast<size_t>(f->nodesize), 0);
    isidxio_mark(f, node.data(), 0xFF, 0xFE);
    used = 6;
    at = fresh;
  }
  isamKey k = *key;
  k.keylen = iskey_length(key);
  k.root = k.nparts > 0 ? isfree_pop(f, ISF_NODES) : 0;
  iskd_encode(node.data() + used, &k);
  isbe_put2(static_cast<uint32_t>(used + esize), node.data());
  // The nodes taken leave the free list on disk first (a table being built
  // has no other user yet); then new nodes before the nodes that name them:
  // the empty root, then the description, then the link from the old end
  // of the chain.
  if (!building) isrw_commitpops(f);
  if (k.nparts > 0) {
    std::vector<uint8_t> root(static_cast<size_t>(f->nodesize), 0);
    isbe_put2(2, root.data());
    isidxio_write(f, root.data(), k.root);
  }
  isidxio_write(f, node.data(), at);
  if (linkfrom != 0)
    isidxio_write(f, linked.data(), linkfrom);
  if (k.nparts > 0) {
    const int saved = f->curindex;
    iscursor_add(f, new isamKey(k));
    f->curindex = saved;
  } else {
    f->stateflags |= ISS_NOPRIMARY;
  }
  isheader_putcounts(f);
}

void iskd_remove(isfile* f, int index) {
  int pos = index + ((f->stateflags & ISS_NOPRIMARY) ? 1 : 0);
  std::vector<uint8_t> node;
  std::set<int32_t> seen;
  for (int32_t n = f->kdnode; n != 0; n = next_of(node)) {
    int used = read_kdnode(f, n, node, seen);
    for (int off = 6; off < used;) {
      isamKey k;
      int len = iskd_decode(node.data() + off, used - off, &k);
      if (len < 0)
        isentry_raise(f, ISEBADFILE, 0);
      if (pos-- == 0) {
        uint8_t* e = node.data() + off;
        std::memmove(e, e + len, static_cast<size_t>(used - off - len));
        std::memset(node.data() + used - len, 0, static_cast<size_t>(len));
        isbe_put2(static_cast<uint32_t>(used - len), node.data());
        isidxio_write(f, node.data(), n);
        return;
      }
      off += len;
    }
  }
  isentry_raise(f, ISEBADKEY, 0);
}
