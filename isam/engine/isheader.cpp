// The header node (node 1 of the index file).
#include "isam/engine/isheader.h"

#include "isam/btree/isbe.h"
#include "isam/engine/isentry.h"
#include "isam/file/ischange.h"
#include "isam/file/islock.h"
#include "isam/file/issystem.h"

#include <climits>
#include <cstring>

namespace {

// Byte offsets of the header node; the last three fields count from the
// node's end.
constexpr int kNodeSizeAt = 6;      // 2: node size - 1
constexpr int kIndexCountAt = 8;    // 2
constexpr int kSerialAt = 11;       // 1
constexpr int kRecLenAt = 13;       // 2
constexpr int kKdNodeAt = 15;       // 4
constexpr int kSlotHeadAt = 25;     // 4
constexpr int kNodeHeadAt = 29;     // 4
constexpr int kHighRecAt = 33;      // 4
constexpr int kHighNodeAt = 37;     // 4
constexpr int kGenerationAt = 41;   // 4
constexpr int kUniqueAt = 45;       // 4
constexpr int kMaxLenAt = 59;       // 2
constexpr int kFixedEnd = 61;       // zero bytes from here to the user area
constexpr int kUserFromEnd = 16;    // 10 bytes
constexpr int kFlagsFromEnd = 6;    // 2
constexpr int kTagFromEnd = 4;      // "wqpv"
static_assert(kFixedEnd + (IS_NODESIZE - 77) == IS_NODESIZE - kUserFromEnd,
              "947 zero bytes lie between the fixed fields and the user area");
static_assert(kUserFromEnd - 10 == kFlagsFromEnd && kFlagsFromEnd - 2 == kTagFromEnd,
              "user area, flags and tag fill the node's end");

// Header flags.
enum : uint32_t { kFlagMasks = 1, kFlagAppend = 2, kFlagVarBits = 4 };

// The smallest and largest node sizes a table may declare: a node must hold
// a few of the largest entries, and the size is a 2-byte field.
constexpr int kMinNodeSize = 512;
constexpr int kMaxNodeSize = 65536;

bool validNode(const isfile* f, int32_t n) { return n >= 2 && n <= f->nodefree.highestnum; }

}  // namespace

void isheader_init(isfile* f) {
  f->hdrbuf.assign(static_cast<size_t>(f->nodesize), 0);
  uint8_t* h = f->hdrbuf.data();
  const uint8_t lead[6] = {0xFE, 0x53, 2, 2, 4, 4};
  std::memcpy(h, lead, sizeof lead);
  h[10] = 7;
  h[54] = 8;
  isbe_put2(static_cast<uint32_t>(f->nodesize - 1), h + kNodeSizeAt);
  h[kSerialAt] = static_cast<uint8_t>(f->serialwidth);
  isbe_put2(static_cast<uint32_t>(f->reclen), h + kRecLenAt);
  isbe_put2(static_cast<uint32_t>(f->maxlen), h + kMaxLenAt);
  f->nodefree = isfreelist{};
  f->slotfree = isfreelist{};
  f->nodefree.highestnum = 1;   // the header itself
  f->uniqueid = 1;
  f->generation = 0;
  isheader_putflags(f);
  std::memcpy(h + f->nodesize - kTagFromEnd, "wqpv", 4);
}

int isheader_nodesize(isfile* f) {
  uint8_t b[2];
  issystem_read(f, ISK_IDX, b, 2, kNodeSizeAt);
  return static_cast<int>(isbe_get2(b)) + 1;
}

namespace {

// The highest numbers against what the files hold, before anything uses
// them as offsets, counts or sizes. The data file holds every slot the
// header counts (a slot past the end is written before the header counts
// it), and the index file every node (isheader_write makes room for the
// nodes it names).
void checkCounts(isfile* f, int32_t highNode, int32_t highRec) {
  const int64_t nodes = issystem_size(f, ISK_IDX) / f->nodesize;
  if (highNode > nodes) isentry_corrupt(f, "ISIDXIO", 204);
  if (f->reclen == 0 || f->datfd < 0) return;
  const int64_t slotlen =
      f->slotlen > 0 ? f->slotlen : f->reclen + 1 + ((f->openmode & ISMASKED) ? 4 : 0);
  if (highRec > issystem_size(f, ISK_DAT) / slotlen) isentry_corrupt(f, "ISIDXIO", 205);
}

}  // namespace

void isheader_read(isfile* f) {
  bool first = f->hdrbuf.empty();
  if (first) {
    int size = isheader_nodesize(f);
    if (size < kMinNodeSize || size > kMaxNodeSize) isentry_corrupt(f, "ISIDXIO", 201);
    f->nodesize = size;
    f->hdrbuf.assign(static_cast<size_t>(size), 0);
  }
  uint8_t* h = f->hdrbuf.data();
  issystem_read(f, ISK_IDX, h, static_cast<size_t>(f->nodesize), 0);
  ischange_check(f);

  int32_t slotHead = isbe_get4(h + kSlotHeadAt);
  int32_t highRec = isbe_get4(h + kHighRecAt);
  int32_t nodeHead = isbe_get4(h + kNodeHeadAt);
  int32_t highNode = isbe_get4(h + kHighNodeAt);
  // Numbers that later become file offsets and list walks: a damaged
  // header must stop here rather than send reads anywhere.
  if (highNode < 1 || highRec < 0 || (slotHead != 0 && (slotHead < 2 || slotHead > highNode)) ||
      (nodeHead != 0 && (nodeHead < 2 || nodeHead > highNode)))
    isentry_corrupt(f, "ISIDXIO", 202);
  if (f->slotfree.headnode != slotHead || f->nodefree.headnode != nodeHead) {
    // A list whose head moved is no longer the one in the buffer.
    if (f->slotfree.bufstate != 2) f->slotfree.bufstate = 0;
    if (f->nodefree.bufstate != 2) f->nodefree.bufstate = 0;
  }
  // Read once at open, again whenever another handle has grown the table.
  const bool grown = highNode > f->nodefree.highestnum || highRec > f->slotfree.highestnum;
  f->slotfree.headnode = slotHead;
  f->slotfree.highestnum = highRec;
  f->nodefree.headnode = nodeHead;
  f->nodefree.highestnum = highNode;
  f->uniqueid = isbe_get4(h + kUniqueAt);
  f->generation = isbe_get4(h + kGenerationAt);
  // Append-only is the table's, switched by any handle: a handle opened
  // before the switch must neither reuse slots nor write the flag back.
  if (isbe_get2(h + f->nodesize - kFlagsFromEnd) & kFlagAppend)
    f->stateflags |= ISS_APPEND;
  else
    f->stateflags &= static_cast<uint16_t>(~ISS_APPEND);

  if (first) {
    // The index count (bytes 8-9) is not taken: it would stand as the
    // cursor count of a structure freed after a failed check.
    f->serialwidth = static_cast<int8_t>(h[kSerialAt]);
    f->kdnode = isbe_get4(h + kKdNodeAt);
    f->reclen = static_cast<int>(isbe_get2(h + kRecLenAt));
    f->maxlen = static_cast<int>(isbe_get2(h + kMaxLenAt));
    if (f->serialwidth < 0 || f->serialwidth > 4 || !validNode(f, f->kdnode))
      isentry_corrupt(f, "ISIDXIO", 203);
    f->nindexes = 0;   // counted again when the key descriptions are loaded
    isheader_getflags(f);
  }
  if (first || grown) checkCounts(f, highNode, highRec);
}

void isheader_readlayout(isfile* f) {
  const int size = isheader_nodesize(f);
  if (size < kMinNodeSize || size > kMaxNodeSize) isentry_corrupt(f, "ISIDXIO", 201);
  f->nodesize = size;
  f->hdrbuf.assign(static_cast<size_t>(size), 0);
  uint8_t* h = f->hdrbuf.data();
  issystem_read(f, ISK_IDX, h, static_cast<size_t>(size), 0);
  const int64_t nodes = issystem_size(f, ISK_IDX) / size;
  f->nodefree = isfreelist{};
  f->slotfree = isfreelist{};
  f->nodefree.highestnum = static_cast<int32_t>(nodes < INT32_MAX ? nodes : INT32_MAX);
  f->serialwidth = static_cast<int8_t>(h[kSerialAt]);
  f->kdnode = isbe_get4(h + kKdNodeAt);
  f->reclen = static_cast<int>(isbe_get2(h + kRecLenAt));
  f->maxlen = static_cast<int>(isbe_get2(h + kMaxLenAt));
  f->uniqueid = isbe_get4(h + kUniqueAt);
  if (f->serialwidth < 0 || f->serialwidth > 4 || !validNode(f, f->kdnode))
    isentry_corrupt(f, "ISIDXIO", 204);
  f->nindexes = 0;
  isheader_getflags(f);
}

void isheader_putfree(isfile* f, int list) {
  uint8_t* h = f->hdrbuf.data();
  if (list == ISF_NODES) {
    isbe_put4(static_cast<uint32_t>(f->nodefree.headnode), h + kNodeHeadAt);
    isbe_put4(static_cast<uint32_t>(f->nodefree.highestnum), h + kHighNodeAt);
  } else {
    isbe_put4(static_cast<uint32_t>(f->slotfree.headnode), h + kSlotHeadAt);
    isbe_put4(static_cast<uint32_t>(f->slotfree.highestnum), h + kHighRecAt);
  }
}

void isheader_write(isfile* f) {
  uint8_t* h = f->hdrbuf.data();
  isheader_putfree(f, ISF_NODES);
  isheader_putfree(f, ISF_SLOTS);
  isbe_put4(static_cast<uint32_t>(f->uniqueid), h + kUniqueAt);
  // The generation runs round through all 32 bits.
  const uint32_t next = static_cast<uint32_t>(f->generation) + 1u;
  isbe_put4(next, h + kGenerationAt);
  isheader_putflags(f);
  // Room for every node the header names, before it names them: a change
  // writes its new nodes after the header, and one cut short between
  // leaves them as zero nodes (unused) rather than past the file's end.
  issystem_extend(f, ISK_IDX, int64_t(f->nodefree.highestnum) * f->nodesize);
  issystem_write(f, ISK_IDX, h, static_cast<size_t>(f->nodesize), 0);
  f->generation = static_cast<int32_t>(next);
}

void isheader_putcounts(isfile* f) {
  uint8_t* h = f->hdrbuf.data();
  int count = f->nindexes + ((f->stateflags & ISS_NOPRIMARY) ? 1 : 0);
  isbe_put2(static_cast<uint32_t>(count), h + kIndexCountAt);
  isbe_put4(static_cast<uint32_t>(f->kdnode), h + kKdNodeAt);
}

void isheader_getflags(isfile* f) {
  uint32_t flags = isbe_get2(f->hdrbuf.data() + f->nodesize - kFlagsFromEnd);
  if (flags & kFlagMasks) f->openmode |= ISMASKED;
  if (flags & kFlagVarBits) f->openmode |= ISVARLEN | ISVARFLAG;
  if (flags & kFlagAppend) f->stateflags |= ISS_APPEND;
}

void isheader_putflags(isfile* f) {
  uint32_t flags = 0;
  if (f->openmode & ISMASKED) flags |= kFlagMasks;
  if (f->stateflags & ISS_APPEND) flags |= kFlagAppend;
  if ((f->openmode & (ISVARLEN | ISVARFLAG)) == (ISVARLEN | ISVARFLAG)) flags |= kFlagVarBits;
  isbe_put2(flags, f->hdrbuf.data() + f->nodesize - kFlagsFromEnd);
}

bool isheader_userarea(isfile* f, int direction, uint8_t* area10) {
  return isentry_run(f, ISC_SETTING, [&] {
    if (direction != 0 && direction != 1) isentry_raise(f, ISEBADARG, 0);
    if (direction == 0)
      islock_hdrshared(f);
    else
      islock_hdrexcl(f);
    isentry_refresh(f);
    uint8_t* area = f->hdrbuf.data() + f->nodesize - kUserFromEnd;
    if (direction == 0) {
      std::memcpy(area10, area, 10);
    } else {
      std::memcpy(area, area10, 10);
      isheader_write(f);
    }
    islock_hdrrelease(f);
  });
}
