// Key descriptions: their check, their entries in key-description nodes,
// and the chain of those nodes in an open file's index file.
#include "isam/engine/iskd.h"

#include "isam/btree/isbe.h"
#include "isam/engine/iscursor.h"
#include "isam/engine/isfree.h"
#include "isam/engine/isheader.h"
#include "isam/engine/isrw.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/isidxio.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

int part_bytes(int flags) { return (flags & ISKEY_NULLTEST) ? 6 : 5; }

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

int iskd_entrylen(const isamKey* key) { return 7 + part_bytes(key->flags) * key->nparts; }

int iskd_encode(uint8_t* out, const isamKey* key) {
  const int per = part_bytes(key->flags);
  const int len = iskd_entrylen(key);
  isbe_put2(static_cast<uint32_t>(len), out);
  isbe_put4(static_cast<uint32_t>(key->root), out + 2);
  out[6] = static_cast<uint8_t>((key->flags >> 1) & 0x7F);
  for (int i = 0; i < key->nparts; i++) {
    const iskeypart& p = key->parts[i];
    uint8_t* q = out + 7 + per * i;
    uint32_t length = static_cast<uint16_t>(p.length);
    if (i == 0 && (key->flags & ISKEY_DUPS))
      length |= 0x8000;
    isbe_put2(length, q);
    isbe_put2(static_cast<uint16_t>(p.start), q + 2);
    if (per == 6)
      isbe_put2(static_cast<uint16_t>(p.kind), q + 4);
    else
      q[4] = static_cast<uint8_t>(p.kind);
  }
  return len;
}

int iskd_decode(const uint8_t* in, int avail, isamKey* key) {
  if (avail < 7)
    return -1;
  const int len = static_cast<int>(isbe_get2(in));
  if (len < 7 || len > avail)
    return -1;
  *key = isamKey{};
  key->root = isbe_get4(in + 2);
  int flags = static_cast<int8_t>(in[6]) * 2;
  const int per = part_bytes(flags);
  const int nparts = (len - 7) / per;
  key->nparts = static_cast<int16_t>(nparts);
  for (int i = 0; i < nparts && i < ISKEY_MAXPARTS; i++) {
    const uint8_t* q = in + 7 + per * i;
    uint32_t length = isbe_get2(q);
    if (i == 0 && (length & 0x8000)) {
      length &= 0x7FFF;
      flags |= ISKEY_DUPS;
    }
    iskeypart& p = key->parts[i];
    p.length = static_cast<int16_t>(length);
    p.start = static_cast<int16_t>(isbe_get2(q + 2));
    p.kind = static_cast<int16_t>(per == 6 ? isbe_get2(q + 4) : q[4]);
  }
  key->flags = static_cast<int16_t>(flags);
  key->keylen = iskey_length(key);
  return len;
}

bool iskd_check(int32_t reclen, const isamKey* key) {
  if (key->nparts == 0)
    return true;
  if (key->nparts < 0 || key->nparts > ISKEY_MAXPARTS)
    return false;
  if (key->flags < 0 || key->flags >= ISKEY_FLAGLIMIT)
    return false;
  int total = 0;
  for (int i = 0; i < key->nparts; i++) {
    const iskeypart& p = key->parts[i];
    int unit = iskey_unit(p.kind);
    if (p.start < 0 || p.length < 0 || unit == 0 || p.length % unit != 0)
      return false;
    if ((p.kind & ISKIND_MASK) > ISKIND_STRING)
      return false;
    if (reclen > 0 && p.start + p.length > reclen)
      return false;
    total += p.length;
  }
  return total <= ISKEY_MAXLEN;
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

void iskd_list(isfile* f, std::vector<isamKey>* keys) {
  keys->clear();
  std::vector<uint8_t> node;
  std::set<int32_t> seen;
  for (int32_t n = f->kdnode; n != 0; n = next_of(node)) {
    const int used = read_kdnode(f, n, node, seen);
    for (int off = 6; off < used;) {
      isamKey k;
      const int len = iskd_decode(node.data() + off, used - off, &k);
      if (len < 0 || k.nparts > ISKEY_MAXPARTS)
        isentry_raise(f, ISEBADFILE, 0);
      if (!iskd_check(f->reclen, &k))
        isentry_raise(f, ISEBADKEY, 0);
      keys->push_back(k);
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

namespace {

// Where a new entry goes: the chain's last node when it has room, else a
// fresh node (taken here) that the old last node will name.
struct placement {
  int32_t at = 0;                 // node that receives the entry
  int used = 0;
  std::vector<uint8_t> node;
  int32_t linkfrom = 0;           // the old last node, once it names a new one
  std::vector<uint8_t> linked;
  int32_t fresh = 0;              // the node taken for the entry (0: none)
};

placement place(isfile* f, int esize) {
  placement p;
  std::set<int32_t> seen;
  for (int32_t n = f->kdnode; n != 0; n = next_of(p.node)) {
    p.used = read_kdnode(f, n, p.node, seen);
    p.at = n;
  }
  if (p.at == 0 || p.used + esize > f->nodesize - 4) {
    const int32_t fresh = isfree_pop(f, ISF_NODES);
    if (p.at != 0) {
      p.linked = p.node;
      isbe_put4(static_cast<uint32_t>(fresh), p.linked.data() + 2);
      p.linkfrom = p.at;
    } else {
      f->kdnode = fresh;
    }
    p.node.assign(static_cast<size_t>(f->nodesize), 0);
    isidxio_mark(f, p.node.data(), 0xFF, 0xFE);
    p.used = 6;
    p.at = fresh;
    p.fresh = fresh;
  }
  return p;
}

// Writes the entry: the node that receives it, then the link from the old
// end of the chain (new nodes before the nodes that name them).
void writeEntry(isfile* f, placement& p, const isamKey& k) {
  const int esize = iskd_entrylen(&k);
  iskd_encode(p.node.data() + p.used, &k);
  isbe_put2(static_cast<uint32_t>(p.used + esize), p.node.data());
  isidxio_write(f, p.node.data(), p.at);
  if (p.linkfrom != 0)
    isidxio_write(f, p.linked.data(), p.linkfrom);
}

void writeEmptyRoot(isfile* f, int32_t root) {
  std::vector<uint8_t> node(static_cast<size_t>(f->nodesize), 0);
  isbe_put2(2, node.data());
  isidxio_write(f, node.data(), root);
}

// The handle stays on its index; with physical, a handle in physical
// order stays so (at a build the first index becomes current).
void installCursor(isfile* f, const isamKey& k, bool physical = false) {
  const int saved = f->curindex;
  physical = physical && saved >= f->nindexes;
  iscursor_add(f, new isamKey(k));
  f->curindex = physical ? f->nindexes : saved;
}

} // namespace

void iskd_store(isfile* f, const isamKey* key) {
  const bool building = f->kdnode == 0;
  placement p = place(f, iskd_entrylen(key));
  isamKey k = *key;
  k.keylen = iskey_length(key);
  k.root = k.nparts > 0 ? isfree_pop(f, ISF_NODES) : 0;
  // The nodes taken leave the free list on disk first (a table being built
  // has no other user yet); then new nodes before the nodes that name them:
  // the empty root, then the description, then the link from the old end
  // of the chain.
  if (!building) isrw_commitpops(f);
  if (k.nparts > 0) writeEmptyRoot(f, k.root);
  writeEntry(f, p, k);
  if (k.nparts > 0)
    installCursor(f, k);
  else
    f->stateflags |= ISS_NOPRIMARY;
  isheader_putcounts(f);
}

int32_t iskd_newroot(isfile* f, const isamKey* key, int32_t* taken) {
  isamKey k = *key;
  k.keylen = iskey_length(key);
  k.root = isfree_pop(f, ISF_NODES);
  *taken = k.root;
  isrw_commitpops(f);
  writeEmptyRoot(f, k.root);
  installCursor(f, k, true);
  return k.root;
}

void iskd_append(isfile* f, const isamKey* key, int32_t* taken) {
  isamKey k = *key;
  k.keylen = iskey_length(key);
  placement p = place(f, iskd_entrylen(&k));
  *taken = p.fresh;
  // A description without parts has no cursor: the flag counts it.
  if (k.nparts == 0) f->stateflags |= ISS_NOPRIMARY;
  isheader_putcounts(f);
  isrw_commitpops(f);
  // The header counts the index a write before the chain holds it.
  isrw_putheader(f);
  writeEntry(f, p, k);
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
