// Stand-in for the key and B-tree units: stores and loads key-description
// entries (5 bytes a part) and empty roots, and keeps no cursors.
#include "isam/stub/iskeystub.h"

#include "isam/isinternal.h"

// Appends key descriptions to one index node and counts them back from it on load. The node starts
// with its used length, and entries follow from offset 6, each led by its own length. An entry is
// 7 bytes plus 5 a part, so a first key of two parts takes 17 bytes and moves the used length from
// 6 to 23. A key without parts only marks the table as having no primary key.
void iskd_store(isfile* f, const isamKey* key) {
  std::vector<uint8_t> node(static_cast<size_t>(f->nodesize), 0);
  if (f->kdnode == 0) {
    f->kdnode = isfree_pop(f, ISF_NODES);
    isbe_put2(6, node.data());
    isidxio_mark(f, node.data(), 0xFF, 0xFE);
  } else {
    isidxio_read(f, node.data(), f->kdnode);
  }
  int at = static_cast<int>(isbe_get2(node.data()));
  int len = 7 + 5 * key->nparts;
  uint8_t* e = node.data() + at;
  isbe_put2(static_cast<uint32_t>(len), e);
  if (key->nparts) {
    int32_t root = isfree_pop(f, ISF_NODES);
    isbe_put4(static_cast<uint32_t>(root), e + 2);
    e[6] = static_cast<uint8_t>(key->flags >> 1);
    for (int i = 0; i < key->nparts; ++i) {
      uint8_t* p = e + 7 + 5 * i;
      isbe_put2(static_cast<uint32_t>(key->parts[i].length), p);
      // The lowest flag travels in the top bit of the first part's length, since e[6] holds the
      // flags shifted past it.
      if (i == 0 && (key->flags & 1)) p[0] |= 0x80;
      isbe_put2(static_cast<uint32_t>(key->parts[i].start), p + 2);
      p[4] = static_cast<uint8_t>(key->parts[i].kind);
    }
    std::vector<uint8_t> leaf(static_cast<size_t>(f->nodesize), 0);
    // A used length of 2 covers just the length field itself: an empty root.
    isbe_put2(2, leaf.data());
    isidxio_write(f, leaf.data(), root);
    ++f->nindexes;
  } else {
    f->stateflags |= ISS_NOPRIMARY;
  }
  isbe_put2(static_cast<uint32_t>(at + len), node.data());
  isidxio_write(f, node.data(), f->kdnode);
  isheader_putcounts(f);
}

void iskd_load(isfile* f) {
  std::vector<uint8_t> node(static_cast<size_t>(f->nodesize), 0);
  isidxio_read(f, node.data(), f->kdnode);
  int used = static_cast<int>(isbe_get2(node.data()));
  if (used < 6 || used > f->nodesize - 4) isentry_corrupt(f, "ISKEY", 300);
  for (int at = 6; at < used;) {
    int len = static_cast<int>(isbe_get2(node.data() + at));
    // The minimum of 7 also guarantees that the walk advances.
    if (len < 7 || at + len > used) isentry_corrupt(f, "ISKEY", 301);
    if (len == 7)
      f->stateflags |= ISS_NOPRIMARY;
    else
      ++f->nindexes;
    at += len;
  }
}

