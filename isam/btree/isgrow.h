// Changes to an index tree: insertion with node splits and root growth,
// and deletion. Changes stay in the node buffers until ispath_flush.
#pragma once

#include "isam/btree/ispath.h"

// Inserts key with pointer (a record number). A key already present in an
// index without duplicates raises "illegal duplicate" before anything changes.
void isgrow_insert(isnodestore& st, iscursor* c, const uint8_t* key, int32_t pointer);

// Deletes the entry of key and record. With a data file the entry is the
// current leaf entry when it carries the record, else it is searched; a
// missing entry raises "record not found". An index-only file (hasdata
// false) deletes the current entry. False when the index is empty.
bool isshrink_delete(isnodestore& st, iscursor* c, const uint8_t* key, int32_t record, bool hasdata);
