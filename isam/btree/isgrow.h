// Insertion into an index tree, with node splits and root growth. Changes
// stay in the node buffers until ispath_flush.
#pragma once

#include "isam/btree/ispath.h"

// Inserts key with pointer (a record number). A key already present in an
// index without duplicates raises "illegal duplicate" before anything changes.
void isgrow_insert(isnodestore& st, iscursor* c, const uint8_t* key, int32_t pointer);
