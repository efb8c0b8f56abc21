/*
 * Packs one key against its predecessor and reverses that entry by entry. Unpacking rebuilds each
 * key in the buffer that still holds the previous one, so entries must be decoded in order, with
 * key and repeat flag carried along.
 */
#include "isam/btree/iscomp.h"

#include "isam/btree/iskey.h"

#include <cstring>
#include <vector>

int iscomp_pack(uint8_t* out, const uint8_t* prev, const uint8_t* key, int flags, int keylen) {
  if (prev && (flags & ISKEY_DUPCOMP) && iskey_bytecmp(prev, key, keylen) == 0)
    return 0;
  int lead = 0;
  if ((flags & ISKEY_LEADCOMP) && prev)
    while (lead < keylen && lead < ISCOMP_MAXCOUNT && prev[lead] == key[lead])
      lead++;
  int trail = 0;
  // Trailing pads are counted only in what the lead left over, so the counts never overlap. With
  // both compressions and space padding, "SMYTH   " after "SMITH   " gives lead 2, trail 3 and the
  // bytes "YTH".
  if (flags & ISKEY_TRAILCOMP) {
    uint8_t pad = (flags & ISKEY_ZEROPAD) ? 0x00 : 0x20;
    while (trail < keylen - lead && trail < ISCOMP_MAXCOUNT && key[keylen - 1 - trail] == pad)
      trail++;
  }
  int n = 0;
  if (flags & ISKEY_LEADCOMP)
    out[n++] = static_cast<uint8_t>(lead);
  if (flags & ISKEY_TRAILCOMP)
    out[n++] = static_cast<uint8_t>(trail);
  int mid = keylen - lead - trail;
  iskey_copy(out + n, key + lead, mid);
  return n + mid;
}

int32_t iscomp_unpack(const uint8_t* bytes, int32_t limit, int32_t off, bool keypart, int flags,
                      int keylen, int serialwidth, uint8_t* key, bool* repeat) {
  if (off < 2 || off >= limit)
    return -1;
  if (keypart) {
    int lead = 0, trail = 0;
    if (flags & ISKEY_LEADCOMP) {
      if (off >= limit)
        return -1;
      lead = bytes[off++];
    }
    if (flags & ISKEY_TRAILCOMP) {
      if (off >= limit)
        return -1;
      trail = bytes[off++];
    }
    // Checked before copying, so that bad counts cannot write outside key.
    if (lead > ISCOMP_MAXCOUNT || trail > ISCOMP_MAXCOUNT || lead + trail > keylen)
      return -1;
    int mid = keylen - lead - trail;
    if (off + mid > limit)
      return -1;
    iskey_copy(key + lead, bytes + off, mid);
    std::memset(key + keylen - trail, (flags & ISKEY_ZEROPAD) ? 0x00 : 0x20, trail);
    off += mid;
  }
  // The repeat flag is the top bit of the pointer's first byte, and it describes the next entry.
  int32_t end = off + serialwidth + 4;
  if (end > limit)
    return -1;
  *repeat = (bytes[end - 4] & 0x80) != 0;
  return end;
}

int32_t iscomp_skip(const uint8_t* bytes, uint8_t* key, int32_t from, int32_t to, bool prevflag,
                    int flags, int keylen, int serialwidth) {
  // Entry lengths don't depend on the key's contents, so a zeroed buffer serves when only the walk
  // matters.
  std::vector<uint8_t> scratch;
  if (!key) {
    scratch.assign(keylen > 0 ? keylen : 1, 0);
    key = scratch.data();
  }
  int32_t off = from;
  bool flag = prevflag;
  while (off < to) {
    off = iscomp_unpack(bytes, to, off, !flag, flags, keylen, serialwidth, key, &flag);
    if (off < 0)
      return -1;
  }
  return off == to ? to - from : -1;
}
