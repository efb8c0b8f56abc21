// B-tree node buffers and the search inside one node.
//
// Node layout (node size bytes, big-endian numbers):
//   0-1        used length (offset of the first free byte; 2 when empty)
//   2..used-1  entries in key order
//   size-3     0
//   size-2     level (0 for a leaf, a signed byte)
//   size-1     0
// Plain entry: key, serial (serial width bytes), 4-byte pointer.
// Compressed entry: packed key part (absent after an entry whose repeat
// flag is set), serial, pointer whose high bit is the repeat flag.
//
// A buffer keeps its entries decoded beside the bytes, so that both layouts
// are searched by binary search and changed by re-encoding the node.
#pragma once

#include "isam/btree/iskey.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the tree needs of the index file: node transfers, the node free
// list and the raise of an engine error. The engine's file implements it
// over its index file; tests use an in-memory store.
class isnodestore {
public:
  virtual ~isnodestore() = default;
  virtual int32_t nodesize() const = 0;
  virtual void read(int32_t node, uint8_t* buf) = 0;
  virtual void write(int32_t node, const uint8_t* buf) = 0;
  virtual int32_t take() = 0;          // a free node number
  virtual void give(int32_t node) = 0; // records a node as free
  [[noreturn]] virtual void raise(int error) = 0;
  // Internal consistency report (unit, check number); the operation goes on.
  virtual void fatal(const char* unit, int line) { (void)unit, (void)line; }
};

constexpr int ISERR_DUPLICATE = 100;
constexpr int ISERR_NOTFOUND = 111;
constexpr int ISERR_CORRUPT = 105;

enum : uint8_t { ISNODE_UNLOADED = 0, ISNODE_LOADED = 1, ISNODE_MODIFIED = 2 };

constexpr int ISNODE_MAXLEVEL = 63;

// The decoded entries of one node.
struct isentries {
  int32_t count = 0;
  std::vector<uint8_t> keys; // count x key length
  std::vector<uint32_t> serials;
  std::vector<int32_t> pointers;

  void insert(int keylen, int i, const uint8_t* key, uint32_t serial, int32_t pointer);
  void remove(int keylen, int i);
  void assign_range(int keylen, const isentries& from, int first, int last);
  const uint8_t* keyat(int keylen, int i) const { return keys.data() + static_cast<size_t>(i) * keylen; }
};

struct isnode {
  isnode* parent = nullptr;  // next node up the path; none for the root
  isnode* partner = nullptr; // new left node made by a split of this node
  int32_t node = 0;
  std::vector<uint8_t> bytes;
  uint8_t state = ISNODE_UNLOADED;
  bool fresh = false; // taken from the free list by the change under way
  int32_t used = 2;
  int32_t level = 0;
  int32_t current = 0; // offset of the current entry, 0 for none
  int32_t next = 0;    // offset just past the current entry
  int32_t pointer = 0; // of the current entry, without the repeat flag
  uint32_t serial = 0;
  const uint8_t* key = nullptr; // key of the current entry
  int32_t cur = -1;             // index of the current entry, -1 for none
  isentries ents;
  std::vector<int32_t> offsets; // entry offsets, count + 1 (the last is used)
};

bool isnode_compressed(const iscursor* c);

isnode* isnode_alloc(isnodestore& st, const iscursor* c);
void isnode_free(isnode* n);

// Decodes the node bytes (used, level, entries); a malformed node raises
// "isam file is corrupt". The current entry is cleared.
void isnode_parse(isnodestore& st, const iscursor* c, isnode* n);

// Encodes entries into a node-sized buffer; returns the used length, or -1
// when they do not fit (the used length must stay below node size - 4).
int32_t isnode_encode(const iscursor* c, const isentries& e, int32_t level, int32_t nodesize,
                      std::vector<uint8_t>& out, std::vector<int32_t>* offsets);

// Replaces a node's entries when they fit; marks it modified. False when
// they do not fit (the node is unchanged).
bool isnode_setentries(const iscursor* c, isnode* n, isentries&& e, int32_t level);

void isnode_setcur(const iscursor* c, isnode* n, int i);

// In the cursor's path node: how 0 first, 1 last, 2 next, 3 previous.
bool isnode_step(iscursor* c, int how);
// First entry not less than (greater than) key; when there is none the last
// entry becomes current and the result is false. An empty node finds nothing.
bool isnode_findge(iscursor* c, const uint8_t* key);
bool isnode_findgt(iscursor* c, const uint8_t* key);
