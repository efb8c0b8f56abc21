// The body of a new record's write, shared by the write calls and the copy
// of records between tables, with its undo after a failure.
#pragma once

#include "isam/file/isfile.h"

#include <vector>

// What a write took off the free lists, known once the lists on disk no
// longer hold it.
struct iswrite_taken {
  int32_t slot = 0;
  std::vector<int32_t> nodes;
  std::vector<int32_t> freed;  // nodes let go of: emptied slot-list nodes, moved tree nodes
};

// Writes record into a slot of the free list (or past the end), entered
// into every index the handle's exclusion mask leaves it in, in the order
// of isam/engine/isrw.h; the handle's record number becomes the slot.
// taken says what a failure part of the way leaves for iswrite_undo.
// REQUIRES: inside a write frame, header lock held exclusively.
void iswrite_data(isfile* file, const char* record, iswrite_taken* taken);
// After iswrite_data failed past taking its slot: gives back what no index
// on disk reaches (the slot when no index holds the record, the nodes no
// tree reaches), unless another writer came in between.
// REQUIRES: inside a write frame of its own.
void iswrite_undo(isfile* file, const char* record, const iswrite_taken& taken);
