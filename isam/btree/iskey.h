// Key descriptions, the per-index cursor and the small key algorithms that
// every index operation rests on: building a key from a record, putting it
// back, comparing two keys part by part, and the null-key test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

struct isnode;

// Flags of a key description.
enum : int16_t {
  ISKEY_DUPS = 0x01,      // duplicates allowed
  ISKEY_DUPCOMP = 0x02,   // an entry equal to its predecessor stores no key bytes
  ISKEY_LEADCOMP = 0x04,  // bytes shared with the previous key are counted
  ISKEY_TRAILCOMP = 0x08, // trailing pad bytes are counted
  ISKEY_ZEROPAD = 0x10,   // the pad byte is 0 instead of a blank
  ISKEY_NULLTEST = 0x20,  // null-key test, two-byte part kinds in the index file
  ISKEY_FLAGLIMIT = 0x40,
  ISKEY_COMPRESSED = ISKEY_DUPCOMP | ISKEY_LEADCOMP | ISKEY_TRAILCOMP,
};

// Part kinds (low six bits of the kind word).
enum : int16_t {
  ISKIND_CHAR = 0,
  ISKIND_INT = 1,     // big-endian 16-bit
  ISKIND_LONG = 2,    // big-endian 32-bit
  ISKIND_DOUBLE = 3,  // machine-order double
  ISKIND_FLOAT = 4,   // machine-order float
  ISKIND_MINT = 5,    // machine-order 16-bit
  ISKIND_MLONG = 6,   // machine-order 32-bit
  ISKIND_STRING = 7,  // text up to its first NUL, zero-filled
  ISKIND_MASK = 0x3F,
  ISKIND_DESC = 0x80, // descending part
};

constexpr int ISKEY_MAXPARTS = 8;
constexpr int ISKEY_MAXLEN = 256;
// Unmodified node buffers a cursor keeps for reuse (see isam/btree/ispath.h).
constexpr int ISCURSOR_CACHE = 2048;
constexpr int ISCURSOR_MAX = 16;

struct iskeypart {
  int16_t start;
  int16_t length;
  int16_t kind; // kind | descending bit | null fill character in the high byte
};

struct isamKey {
  int16_t flags;
  int16_t nparts;
  iskeypart parts[ISKEY_MAXPARTS];
  int16_t keylen; // set by the engine
  int32_t root;   // set by the engine
};

// One cursor per index of an open file.
struct iscursor {
  isamKey* key = nullptr;        // owned copy of the description
  isnode* path = nullptr;        // deepest node of the current path; parents up to the root
  std::list<isnode*> cache;      // released node buffers, oldest first (see ispath.h)
  // The newest buffer of each node number in the cache, and how many the
  // cache holds of that number.
  struct cacheentry {
    std::list<isnode*>::iterator newest;
    int count = 0;
  };
  std::unordered_map<int32_t, cacheentry> cacheindex;
  // Buffers released since the last flush, at the cache's end (at least):
  // every changed buffer is among them.
  size_t recent = 0;
  int32_t entrysize = 0;
  int32_t serialwidth = 0;
  int32_t startlen = 0;
  uint8_t savedkey[ISKEY_MAXLEN] = {};
  int32_t savedrec = 0;
  uint32_t savedserial = 0;
  int32_t comparelen = 0;

  iscursor() = default;
  iscursor(const iscursor&) = delete;
  iscursor& operator=(const iscursor&) = delete;
  ~iscursor(); // frees the node buffers and the description
};

// Unit size of a kind, 0 for an invalid kind.
int iskey_unit(int kind);

// Sum of the part lengths.
int16_t iskey_length(const isamKey* key);

// Sets a cursor up for a description it takes ownership of: key length,
// serial width (fileserial when duplicates are allowed), entry size, start
// and compare length.
void iskey_initcursor(iscursor* c, isamKey* key, int32_t fileserial);

// Builds the key of a record into keybuf (key length bytes).
void iskey_build(const iscursor* c, uint8_t* keybuf, const uint8_t* record);

// Copies a key's parts back into a record; key none takes the saved key.
void iskey_scatter(const iscursor* c, uint8_t* record, const uint8_t* key);

// Compares two keys over the compare length; only the sign counts.
int iskey_compare(const iscursor* c, const uint8_t* a, const uint8_t* b);

// The same over a given length (the whole key for ordering checks).
int iskey_comparelen(const iscursor* c, const uint8_t* a, const uint8_t* b, int len);

// The first compare-length bytes are equal; b none takes the current entry
// of the cursor's path node (false when it has none).
bool iskey_equal(const iscursor* c, const uint8_t* a, const uint8_t* b);

// Null-key test (only with the null-test flag).
bool iskey_isnull(const iscursor* c, const uint8_t* key);

// memcpy and memcmp for key bytes. A key may be empty (parts of length 0
// are allowed), and its buffers then have no bytes: a length of 0 touches
// neither pointer.
inline void iskey_copy(void* to, const void* from, size_t n) {
  if (n) std::memcpy(to, from, n);
}
inline int iskey_bytecmp(const void* a, const void* b, size_t n) {
  return n ? std::memcmp(a, b, n) : 0;
}
