// The body of a new record's write, shared by the write calls and the copy
// of records between tables.
#pragma once

#include "isam/file/isfile.h"

// Writes record into a slot of the free list (or past the end), entered
// into every index the handle's exclusion mask leaves it in, in the order
// of isam/engine/isrw.h; the handle's record number becomes the slot. Its
// writes are part of the change under way: a raise later in that change
// takes them back with the rest (isam/file/isjournal.h).
// REQUIRES: inside a write frame, header lock held exclusively.
void iswrite_data(isfile* file, const char* record);
