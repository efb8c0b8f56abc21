// The tree operations on an open file: the index file as the node store
// of the B-tree core, and the drop and flush of every index.
#include "isam/engine/ispath.h"

#include "isam/engine/isfree.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/isidxio.h"

int32_t isfilestore::nodesize() const { return file_->nodesize; }
void isfilestore::read(int32_t node, uint8_t* buf) { isidxio_read(file_, buf, node); }
void isfilestore::write(int32_t node, const uint8_t* buf) { isidxio_write(file_, buf, node); }
int32_t isfilestore::take() {
  const int32_t n = isfree_pop(file_, ISF_NODES);
  file_->takennodes.push_back(n);
  return n;
}
void isfilestore::give(int32_t node) { file_->freednodes.push_back(node); }
void isfilestore::raise(int error) { isentry_raise(file_, error, 0); }
void isfilestore::fatal(const char* unit, int line) { isentry_fail(file_, unit, line); }

void ispath_drop(isfile* file, int kind) {
  for (int i = 0; i < file->nindexes; i++)
    ispath_drop(file->cursors[i], kind);
  if (kind != ISDROP_ALL)
    return; // roots are read again by the next operation
  isfilestore st(file);
  for (int i = 0; i < file->nindexes; i++)
    ispath_top(st, file->cursors[i]);
}

void ispath_flush(isfile* file, int index) {
  isfilestore st(file);
  if (index >= 0 && index < file->nindexes) {
    ispath_flush(st, file->cursors[index]);
    return;
  }
  for (int i = 0; i < file->nindexes; i++)
    ispath_flush(st, file->cursors[i]);
}
