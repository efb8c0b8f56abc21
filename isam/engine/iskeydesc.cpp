/*
 * Turns a key description into the byte entry kept in an index file and back, doing no file access
 * itself. The null-test flag sets the width of a part, so both directions settle it before they
 * walk the parts. The duplicates flag travels in the top bit of the first part's length, and
 * decoding puts it back among the flags.
 */
#include "isam/engine/iskeydesc.h"

#include "isam/btree/isbe.h"

namespace {

int part_bytes(int flags) { return (flags & ISKEY_NULLTEST) ? 6 : 5; }

} // namespace

// Three parts take 7 + 3 * 5 = 22 bytes, or 25 with the null-test flag.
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
  // Bytes after the last whole part are ignored, though the returned length covers them: length 14
  // at 5 bytes a part gives one part.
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
