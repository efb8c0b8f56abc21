// Positioning: on an index through the tree's navigation, or in physical
// order over the data file's slots.
#pragma once

#include "isam/btree/iskey.h"
#include "isam/file/isfile.h"

// Positions on the current index or in physical order by a read mode
// (0-7). False when nothing is found; the current entry, the current
// record and the physical position change only on success. Physical order
// leaves the slot found in the record buffer.
// REQUIRES: inside a frame, with the header lock held (shared will do).
bool isseek(isfile* f, const char* record, int mode);

// Saves the cursor's current leaf entry as the index's current entry and
// its record as the current record.
void isseek_saveentry(isfile* f, iscursor* c);
