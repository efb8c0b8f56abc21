// Deletion from an index tree. Changes stay in the node buffers until
// ispath_flush.
#pragma once

#include "isam/btree/ispath.h"

// Deletes the entry of key and record. With a data file the entry is the
// current leaf entry when it carries the record, else it is searched; a
// missing entry raises "record not found". An index-only file (hasdata
// false) deletes the current entry. False when the index is empty.
bool isshrink_delete(isnodestore& st, iscursor* c, const uint8_t* key, int32_t record, bool hasdata);
