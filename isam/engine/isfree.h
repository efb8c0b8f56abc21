// The two free lists of a table: index nodes (list 1) and data slots
// (list 2), each a chain of nodes of numbers with its head in the header.
#pragma once

#include "isam/file/isfile.h"

// The first number of a list, taken off it (a list that is empty gives the
// number after the highest). REQUIRES: the header lock held exclusively
// (or a table being built).
int32_t isfree_pop(isfile* file, int list);
void isfree_push(isfile* file, int list, int32_t number);
void isfree_flush(isfile* file);
void isfree_drop(isfile* file, int opclass);
void isfree_release(isfile* file);
void isfree_clearslots(isfile* file, int list);
int32_t isfree_count(isfile* file, int list, void (*fn)(const uint8_t* node));
void isfree_load(isfile* file, isfreelist* list);
// Loads both head nodes not loaded yet. A change that may take from or
// give to the lists calls it before it writes anything: a read that failed
// once the change had begun to write would leave it half done.
void isfree_preload(isfile* file);
