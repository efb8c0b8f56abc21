// The steps of a deletion, inside a write frame with the header lock held
// exclusively.
#pragma once


#include <cstdint>

struct isfile;

// Deletes live record n: its entries in every index it is in, its slot's
// marker, its lock, and gives the slot to the free list.
void isdel_record(isfile* file, int32_t n);
// Deletes an entry of an index-only file's first index: its saved current
// entry (current, 112 when it has gone), else the entry a primary-key
// search has just made current.
void isdel_keyonly(isfile* file, bool current);
