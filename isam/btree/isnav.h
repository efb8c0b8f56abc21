// Navigation over an index's tree: the first and last entries, the
// neighbours of the current entry, searches by key, and finding a saved
// entry again. Each begins at the root or at the cursor's path.
#pragma once

#include "isam/btree/ispath.h"

// The index holds no entry (its root, read again when a drop left it
// unloaded, is empty). Pops the path to the root.
bool isnav_isempty(isnodestore& st, iscursor* c);

// Navigation (each begins at the root).
bool isnav_first(isnodestore& st, iscursor* c);
bool isnav_last(isnodestore& st, iscursor* c);
bool isnav_next(isnodestore& st, iscursor* c);
bool isnav_prev(isnodestore& st, iscursor* c);
bool isnav_findge(isnodestore& st, iscursor* c, const uint8_t* key);
bool isnav_findgt(isnodestore& st, iscursor* c, const uint8_t* key);
// Finds the cursor's saved entry again, or the one that now follows it.
bool isnav_relocate(isnodestore& st, iscursor* c);
