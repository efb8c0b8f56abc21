// Memory blocks of the engine: zero-filled, and running out ends the
// operation under way (the frame reports it and turns std::bad_alloc into
// 116, the same as for every other allocation of the engine).
#include "isam/file/ismemory.h"

#include <cstdlib>
#include <new>
#include <cstring>

void* ismemory_alloc(size_t n) {
  void* p = std::calloc(n ? n : 1, 1);
  if (!p) throw std::bad_alloc();   // reported by the frame that catches it
  return p;
}

void* ismemory_resize(void* block, size_t oldsize, size_t newsize) {
  if (!block || oldsize == 0) {
    std::free(block);
    return ismemory_alloc(newsize);
  }
  void* p = std::realloc(block, newsize ? newsize : 1);
  if (!p) throw std::bad_alloc();   // the old block stays with its owner
  if (newsize > oldsize) std::memset(static_cast<char*>(p) + oldsize, 0, newsize - oldsize);
  return p;
}

void* ismemory_free(void* block) {
  std::free(block);
  return nullptr;
}

void ismemory_fill(void* buffer, int byte, size_t n) { std::memset(buffer, byte, n); }
