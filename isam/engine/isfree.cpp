// The two free lists of the index file: free index nodes (list 1) and free
// data slots (list 2). Each list is a chain of nodes; the head node's bytes
// are kept in the file structure.
//
// Free-list node: bytes 0-1 used length (6 + 4 x entries), 2-5 next node
// (0 = last), entries of 4 bytes from byte 6, markers 0xFF 0x7F at
// nodesize - 3 and nodesize - 2.
#include "isam/engine/isfree.h"

#include "isam/btree/isbe.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/isidxio.h"
#include "isam/file/issystem.h"

#include <climits>
#include <cstring>

namespace {

constexpr int kNextAt = 2;
constexpr int kEntriesAt = 6;
// Entries end at most at nodesize - 4: a 1024-byte node holds 253.
static_assert((IS_NODESIZE - 4 - kEntriesAt) / 4 == 253, "free-list node capacity");

isfreelist& listOf(isfile* f, int list) {
  if (list == ISF_NODES) return f->nodefree;
  if (list == ISF_SLOTS) return f->slotfree;
  isentry_raise(f, ISEBADARG, 0);
}

bool validNode(const isfile* f, int32_t n) { return n >= 2 && n <= f->nodefree.highestnum; }

// Checks a free-list node just read: markers, used length and next link.
// The slot list never keeps a head without entries.
void checkNode(isfile* f, const uint8_t* b, int list, int* usedlen) {
  int used = static_cast<int>(isbe_get2(b));
  int32_t next = isbe_get4(b + kNextAt);
  int least = list == ISF_SLOTS ? kEntriesAt + 4 : kEntriesAt;
  if (b[f->nodesize - 3] != 0xFF || b[f->nodesize - 2] != 0x7F || used < least ||
      used > f->nodesize - 4 || (used - kEntriesAt) % 4 != 0 || (next != 0 && !validNode(f, next)))
    isentry_corrupt(f, "ISFREE", 210);
  *usedlen = used;
}

void freshBuffer(isfile* f, isfreelist& l) {
  l.nodebuf.assign(static_cast<size_t>(f->nodesize), 0);
  l.nodebuf[f->nodesize - 3] = 0xFF;
  l.nodebuf[f->nodesize - 2] = 0x7F;
  isbe_put2(kEntriesAt, l.nodebuf.data());
  isbe_put4(0, l.nodebuf.data() + kNextAt);
  l.usedlen = kEntriesAt;
  l.bufstate = 2;
}

// The most nodes a list can chain: a longer walk loops on itself. The
// header's highest node number may be damaged too, so the nodes the index
// file holds bound it as well.
int64_t chainBound(isfile* f) {
  int64_t held = issystem_size(f, ISK_IDX) / f->nodesize;
  return held < f->nodefree.highestnum ? held : f->nodefree.highestnum;
}

int32_t pastHighest(isfile* f, isfreelist& l) {
  if (l.highestnum >= INT32_MAX - 1) isentry_corrupt(f, "ISFREE", 211);
  return ++l.highestnum;
}

}  // namespace

void isfree_load(isfile* f, isfreelist* l) {
  if (!validNode(f, l->headnode)) isentry_corrupt(f, "ISFREE", 212);
  if (l->nodebuf.size() != static_cast<size_t>(f->nodesize))
    l->nodebuf.assign(static_cast<size_t>(f->nodesize), 0);
  isidxio_read(f, l->nodebuf.data(), l->headnode);
  checkNode(f, l->nodebuf.data(), l == &f->slotfree ? ISF_SLOTS : ISF_NODES, &l->usedlen);
  l->bufstate = 1;
}

void isfree_preload(isfile* f) {
  for (isfreelist* l : {&f->nodefree, &f->slotfree})
    if (l->headnode != 0 && l->bufstate == 0) isfree_load(f, l);
}

int32_t isfree_pop(isfile* f, int list) {
  isfreelist& l = listOf(f, list);
  if ((list == ISF_SLOTS && (f->stateflags & ISS_APPEND)) || l.headnode == 0)
    return pastHighest(f, l);
  if (l.bufstate == 0) isfree_load(f, &l);
  uint8_t* b = l.nodebuf.data();
  int32_t result;
  if (l.usedlen < kEntriesAt + 1) {
    result = l.headnode;   // a node-list node without entries hands out itself
  } else {
    result = isbe_get4(b + l.usedlen - 4);
    bool ok = list == ISF_NODES ? validNode(f, result)
                                : (result >= 1 && result <= f->slotfree.highestnum);
    if (!ok) isentry_corrupt(f, "ISFREE", 213);
  }
  l.usedlen -= 4;
  if (l.usedlen > (list == ISF_NODES ? 2 : kEntriesAt)) {
    isbe_put2(static_cast<uint32_t>(l.usedlen), b);
    l.bufstate = 2;
  } else {
    int32_t used = l.headnode;
    int32_t next = isbe_get4(b + kNextAt);
    l.bufstate = 0;
    l.headnode = next;
    // The emptied head stays a slot-list node on disk until the header no
    // longer names it: it is freed with the change's other nodes.
    if (list == ISF_SLOTS) f->freednodes.push_back(used);
  }
  return result;
}

void isfree_push(isfile* f, int list, int32_t n) {
  isfreelist& l = listOf(f, list);
  if (list == ISF_SLOTS && (f->stateflags & ISS_APPEND)) return;
  bool ok = list == ISF_NODES ? validNode(f, n) : (n >= 1 && n <= f->slotfree.highestnum);
  if (!ok) isentry_fail(f, "ISFREE", 214);
  if (l.headnode == 0) {
    int32_t head = list == ISF_NODES ? n : isfree_pop(f, ISF_NODES);
    freshBuffer(f, l);
    l.headnode = head;
    if (list == ISF_NODES) return;   // n itself is now an empty list node
  }
  if (l.bufstate == 0) isfree_load(f, &l);
  uint8_t* b = l.nodebuf.data();
  if (l.usedlen + 4 > f->nodesize - 4) {
    if (l.bufstate == 2) isidxio_write(f, b, l.headnode);
    int32_t newHead = list == ISF_NODES ? n : isfree_pop(f, ISF_NODES);
    isbe_put4(static_cast<uint32_t>(l.headnode), b + kNextAt);
    l.headnode = newHead;
    l.usedlen = kEntriesAt;
    if (list == ISF_SLOTS) {
      isbe_put4(static_cast<uint32_t>(n), b + kEntriesAt);
      l.usedlen += 4;
    }
  } else {
    isbe_put4(static_cast<uint32_t>(n), b + l.usedlen);
    l.usedlen += 4;
  }
  isbe_put2(static_cast<uint32_t>(l.usedlen), b);
  l.bufstate = 2;
}

void isfree_flush(isfile* f) {
  for (isfreelist* l : {&f->nodefree, &f->slotfree}) {
    if (l->bufstate != 2) continue;
    if (l->headnode == 0) {
      l->bufstate = 0;
      continue;
    }
    isidxio_write(f, l->nodebuf.data(), l->headnode);
    l->bufstate = 1;
  }
}

void isfree_drop(isfile* f, int opclass) {
  f->freednodes.clear();
  f->takennodes.clear();
  f->gencounted = false;
  for (isfreelist* l : {&f->nodefree, &f->slotfree})
    if (opclass == ISC_READ || l->bufstate == 2) l->bufstate = 0;
}

void isfree_release(isfile* f) {
  const int checks[2] = {197, 198};
  int i = 0;
  for (isfreelist* l : {&f->nodefree, &f->slotfree}) {
    if (l->bufstate == 2) isentry_fatal("fatal isam error %s(%d)", "ISFREE", checks[i]);
    l->nodebuf.clear();
    l->nodebuf.shrink_to_fit();
    l->bufstate = 0;
    ++i;
  }
}

void isfree_clearslots(isfile* f, int list) {
  if (list != ISF_SLOTS) isentry_raise(f, ISEBADARG, 0);
  isfreelist& l = f->slotfree;
  const int64_t bound = chainBound(f);
  for (int64_t steps = 0; l.headnode != 0; ++steps) {
    if (steps > bound) isentry_corrupt(f, "ISFREE", 215);
    if (l.bufstate == 0) isfree_load(f, &l);
    int32_t node = l.headnode;
    int32_t next = isbe_get4(l.nodebuf.data() + kNextAt);
    l.bufstate = 0;
    l.headnode = next;
    isfree_push(f, ISF_NODES, node);
  }
  int64_t size = issystem_size(f, ISK_DAT);
  int64_t slots = f->slotlen > 0 ? size / f->slotlen : 0;
  if (slots > INT32_MAX - 1) isentry_corrupt(f, "ISFREE", 216);
  l.highestnum = static_cast<int32_t>(slots);
}

int32_t isfree_count(isfile* f, int list, void (*fn)(const uint8_t* node)) {
  isfreelist& l = listOf(f, list);
  if (l.bufstate == 2) isentry_fail(f, "ISFREE", 147);
  std::vector<uint8_t> b(static_cast<size_t>(f->nodesize));
  int32_t count = 0;
  int32_t node = l.headnode;
  const int64_t bound = chainBound(f);
  for (int64_t steps = 0; node != 0; ++steps) {
    if (steps > bound || !validNode(f, node)) isentry_corrupt(f, "ISFREE", 217);
    isidxio_read(f, b.data(), node);
    int used;
    checkNode(f, b.data(), list, &used);
    if (fn) fn(b.data());
    count += (used - kEntriesAt) / 4;
    node = isbe_get4(b.data() + kNextAt);
  }
  return count;
}
