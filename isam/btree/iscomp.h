// Packing of keys against their predecessor inside compressed index nodes.
//
// A packed key part is: the number of leading bytes shared with the previous
// key (with leading compression), the number of trailing pad bytes (with
// trailing compression), then the bytes between them. With duplicate
// compression a key equal to the previous one stores nothing at all. Both
// counts are single bytes below 128.
#pragma once

#include <cstdint>

constexpr int ISCOMP_MAXCOUNT = 127;

// Packs key against prev (none for the first entry of a node) into out
// (at most key length + 2 bytes). Returns the number of bytes written.
int iscomp_pack(uint8_t* out, const uint8_t* prev, const uint8_t* key, int flags, int keylen);

// Decodes the compressed entry at off of a node's bytes. key holds the
// previous entry's key and receives this one's; keypart is false when the
// previous entry's repeat flag says this one stores no key bytes. On
// success returns the offset past the entry (key part, serial, 4-byte
// pointer) and sets *repeat to the entry's repeat flag; returns -1 when the
// entry is malformed or would end past limit.
int32_t iscomp_unpack(const uint8_t* bytes, int32_t limit, int32_t off, bool keypart, int flags,
                      int keylen, int serialwidth, uint8_t* key, bool* repeat);

// Walks the entries from offset from to offset to, decoding into key when
// one is given; prevflag is the repeat flag of the entry before from.
// Returns the number of bytes passed, or -1 when an entry is malformed or
// the walk does not end exactly at to.
int32_t iscomp_skip(const uint8_t* bytes, uint8_t* key, int32_t from, int32_t to, bool prevflag,
                    int flags, int keylen, int serialwidth);
