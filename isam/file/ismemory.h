// Memory blocks of the engine.
#pragma once

#include <cstddef>

// Zero-filled blocks. Running out throws std::bad_alloc, which the frame
// reports (ISMEMORY 30) and ends the operation with 116.
void* ismemory_alloc(size_t n);
void* ismemory_resize(void* block, size_t oldsize, size_t newsize);
void* ismemory_free(void* block);
void ismemory_fill(void* buffer, int byte, size_t n);
