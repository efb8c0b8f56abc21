// The write order at the end of a change (see isam/isrw.h). The first
// header write of a change counts a new generation, so that other handles
// drop what they hold of lists and nodes even when the change goes no
// further; later ones in the same change keep that count.
#include "isam/engine/isrw.h"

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
  isfree_flush(f);
  putLists(f);
}

void isrw_flushindexes(isfile* f) {
  isrw_commitpops(f);
  ispath_flush(f, f->nindexes);
}

void isrw_flushfree(isfile* f, int32_t freedslot) {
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
  for (int32_t n : std::exchange(f->freednodes, {})) isfree_push(f, ISF_NODES, n);
  isfree_flush(f);
  writeHeader(f);
  f->gencounted = false;
}
