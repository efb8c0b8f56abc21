// The cursors of an open file, one per index, in the order of the key
// descriptions.
#pragma once

#include "isam/btree/iskey.h"

struct isfile;

// Installs a cursor for a description it takes ownership of and loads its
// root; a seventeenth index raises "illegal key description".
// rootbytes: the root node's bytes when the caller has just written them
// (none: read from the file).
iscursor* iscursor_add(isfile* file, isamKey* key, const uint8_t* rootbytes = nullptr);
// Removes cursor k (every cursor when k is the cursor count).
void iscursor_drop(isfile* file, int index);
// Frees cursor k and its node buffers.
void iscursor_free(isfile* file, int index);
