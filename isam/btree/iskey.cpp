/*
 * Turns records into byte keys and back, and orders those keys. iskey_initcursor has to run first,
 * because it sets the lengths that comparing and node decoding read from the cursor. A comparison
 * looks for the first differing byte, then lets the key part that holds it decide by its kind and
 * direction. The binary search inside a node and the consistency walk both depend on that order.
 */
#include "isam/btree/iskey.h"

#include "isam/btree/isnode.h"
#include "isam/btree/ispath.h"

#include <cstring>

int iskey_unit(int kind) {
  switch (kind & ISKIND_MASK) {
  case ISKIND_CHAR:
  case ISKIND_STRING:
    return 1;
  case ISKIND_INT:
  case ISKIND_MINT:
    return 2;
  case ISKIND_LONG:
  case ISKIND_FLOAT:
  case ISKIND_MLONG:
    return 4;
  case ISKIND_DOUBLE:
    return 8;
  default:
    return 0;
  }
}

int16_t iskey_length(const isamKey* key) {
  int total = 0;
  for (int i = 0; i < key->nparts && i < ISKEY_MAXPARTS; i++)
    total += key->parts[i].length;
  return static_cast<int16_t>(total);
}

// Adds up key, serial, 4-byte pointer and one byte for each of two compressions: a 10-byte key
// with a 4-byte serial and ISKEY_LEADCOMP gives 10 + 4 + 4 + 1 = 19.
void iskey_initcursor(iscursor* c, isamKey* key, int32_t fileserial) {
  c->key = key;
  key->keylen = iskey_length(key);
  c->serialwidth = (key->flags & ISKEY_DUPS) ? fileserial : 0;
  c->entrysize = key->keylen + c->serialwidth + 4;
  if (key->flags & ISKEY_LEADCOMP)
    c->entrysize++;
  if (key->flags & ISKEY_TRAILCOMP)
    c->entrysize++;
  c->startlen = key->keylen;
  c->comparelen = key->keylen;
}

iscursor::~iscursor() {
  ispath_free(this);
  delete key;
}

void iskey_build(const iscursor* c, uint8_t* keybuf, const uint8_t* record) {
  const isamKey* k = c->key;
  uint8_t* out = keybuf;
  for (int i = 0; i < k->nparts; i++) {
    const iskeypart& p = k->parts[i];
    const uint8_t* src = record + p.start;
    // Whatever follows the NUL in the record must not reach the key, or equal texts would get
    // different keys: a, b, NUL, x in a 4-byte part becomes a, b, 0, 0.
    if ((p.kind & ISKIND_MASK) == ISKIND_STRING) {
      std::memset(out, 0, p.length);
      const void* nul = std::memchr(src, 0, p.length);
      size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - src) : p.length;
      iskey_copy(out, src, n);
    } else {
      iskey_copy(out, src, p.length);
    }
    out += p.length;
  }
}

void iskey_scatter(const iscursor* c, uint8_t* record, const uint8_t* key) {
  const isamKey* k = c->key;
  const uint8_t* in = key ? key : c->savedkey;
  for (int i = 0; i < k->nparts; i++) {
    const iskeypart& p = k->parts[i];
    iskey_copy(record + p.start, in, p.length);
    in += p.length;
  }
}

namespace {

// Maps the bits of an IEEE value to an unsigned number whose order is the
// value order, -0 just below +0 and NaNs outside the infinities, so that
// keys whose values are equal but whose bytes differ still sort one way.
template <typename Bits> Bits ordered_bits(Bits b) {
  const Bits sign = Bits(1) << (sizeof(Bits) * 8 - 1);
  // As floats, 1.0 (0x3F800000) maps to 0xBF800000 and -1.0 (0xBF800000) to 0x407FFFFF, which is
  // lower.
  return (b & sign) ? Bits(~b) : Bits(b | sign);
}

// Called only for units that differ in some byte, so there is no result for equality.
int compare_unit(int kind, const uint8_t* a, const uint8_t* b) {
  switch (kind) {
  case ISKIND_DOUBLE: {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return ordered_bits(x) > ordered_bits(y) ? 1 : -1;
  }
  case ISKIND_FLOAT: {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return ordered_bits(x) > ordered_bits(y) ? 1 : -1;
  }
  case ISKIND_MINT: {
    int16_t x, y;
    std::memcpy(&x, a, 2);
    std::memcpy(&y, b, 2);
    return x > y ? 1 : -1;
  }
  default: {
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x > y ? 1 : -1;
  }
  }
}

} // namespace

int iskey_comparelen(const iscursor* c, const uint8_t* a, const uint8_t* b, int len) {
  int p = 0;
  while (p < len && a[p] == b[p])
    p++;
  if (p >= len)
    return 0;
  const isamKey* k = c->key;
  int s = 0;
  for (int i = 0; i < k->nparts; i++) {
    const iskeypart& part = k->parts[i];
    if (p >= s + part.length) {
      s += part.length;
      continue;
    }
    int kind = part.kind & ISKIND_MASK;
    int r;
    if (kind >= ISKIND_DOUBLE && kind <= ISKIND_MLONG) {
      int unit = iskey_unit(kind);
      // With a part of doubles at s = 4 and a difference at p = 17, u is 4 + 13 / 8 * 8 = 12.
      int u = s + (p - s) / unit * unit; // the unit holding the difference
      r = compare_unit(kind, a + u, b + u);
    } else if ((kind == ISKIND_INT || kind == ISKIND_LONG) && p == s) {
      // The first byte of a big-endian number carries its sign: 0xFF against 0x01 gives -1 - 1 =
      // -2, so the negative number sorts first.
      r = static_cast<int8_t>(a[p]) - static_cast<int8_t>(b[p]);
    } else {
      r = a[p] - b[p];
    }
    return (part.kind & ISKIND_DESC) ? -r : r;
  }
  // The difference lies beyond the parts: plain bytes decide.
  return a[p] - b[p];
}

int iskey_compare(const iscursor* c, const uint8_t* a, const uint8_t* b) {
  return iskey_comparelen(c, a, b, c->comparelen);
}

bool iskey_equal(const iscursor* c, const uint8_t* a, const uint8_t* b) {
  if (!b) {
    if (!c->path || c->path->cur < 0)
      return false;
    b = c->path->key;
  }
  return iskey_bytecmp(a, b, c->comparelen) == 0;
}

bool iskey_isnull(const iscursor* c, const uint8_t* key) {
  const isamKey* k = c->key;
  if (!(k->flags & ISKEY_NULLTEST))
    return false;
  for (int i = 0; i < k->nparts; i++) {
    const iskeypart& p = k->parts[i];
    // A kind word of 0x2007 makes 0x20 the fill, so that part is null when it holds only blanks.
    // One other byte in any part makes the whole key not null.
    uint8_t fill = static_cast<uint8_t>((static_cast<uint16_t>(p.kind) >> 8) & 0xFF);
    for (int j = 0; j < p.length; j++)
      if (key[j] != fill)
        return false;
    key += p.length;
  }
  return true;
}
