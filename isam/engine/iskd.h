// Key descriptions: their check, and their entries as stored in the index
// file.
//
// Key-description node: bytes 0-1 used length (6 when empty), 2-5 next
// node of the chain (0 ends it), entries from byte 6, markers 0xFF 0xFE at
// size-3 and size-2. Entry: 0-1 its length (7 + 5 per part, 6 per part with
// the null-test flag), 2-5 root node, 6 flags >> 1, then per part: length
// (bit 15 of the first part's length is the duplicates flag), start, kind
// (one byte, the whole word with the null-test flag).
#pragma once

#include "isam/btree/iskey.h"

#include <vector>

struct isfile;

// Validates a description; reclen 0 means an index-only file (no bound on
// the part ends).
bool iskd_check(int32_t reclen, const isamKey* key);

// Length of a description's stored entry.
int iskd_entrylen(const isamKey* key);
// Writes the entry of a description; returns its length.
int iskd_encode(uint8_t* out, const isamKey* key);
// Reads the entry at in (avail bytes up to the node's used length) into key;
// returns the entry length, -1 when the entry is malformed.
int iskd_decode(const uint8_t* in, int avail, isamKey* key);

// Reads the chain of descriptions into keys, in order (a description
// without parts included), touching no index tree.
void iskd_list(isfile* file, std::vector<isamKey>* keys);
// Reads the chain of descriptions at open and installs a cursor per index.
void iskd_load(isfile* file);
// The index described by key; the cursor count for a description without
// parts; -1 when none matches.
int iskd_find(isfile* file, const isamKey* key);
// Appends a description to the chain, makes the index's empty root and
// installs its cursor (the header buffer gets the new counts).
void iskd_store(isfile* file, const isamKey* key);
// The two steps of adding an index to a table in use, so that nothing on
// disk names the new index before its tree is complete. iskd_newroot takes
// and writes an empty root for a description with parts (the free list
// gives it up on disk first) and installs the index's cursor; it returns
// the root. iskd_append then appends the description with that root to the
// chain: the nodes it takes leave the free list first, and its last write
// (the entry, or the link to a new chain node) makes the index the table's.
// A description without parts sets ISS_NOPRIMARY at once (a caller that
// fails restores it).
// Each sets *taken to the node it takes (0: none) as soon as it has it,
// for an undo after a failure.
// REQUIRES: inside a write frame, the table held alone.
int32_t iskd_newroot(isfile* file, const isamKey* key, int32_t* taken);
void iskd_append(isfile* file, const isamKey* key, int32_t* taken);
// Removes the description of an index from the chain (one node write).
void iskd_remove(isfile* file, int index);
