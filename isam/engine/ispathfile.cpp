/*
 * Connects the B-tree core to an open table. The core reads, writes, takes and gives nodes through
 * a store object that forwards to the index file and its free list. The store holds nothing but
 * the isfile pointer: node numbers taken and given collect on the isfile, so each call can build
 * its own store on the stack.
 */
#include "isam/engine/ispathfile.h"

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
// Only queued: isrw_flushfree pushes it onto the free list later, and until then isfree_pop cannot
// hand the number out again.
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
  // With 3 indexes, 1 writes one tree; 3 or -1 falls through and writes all of them.
  if (index >= 0 && index < file->nindexes) {
    ispath_flush(st, file->cursors[index]);
    return;
  }
  for (int i = 0; i < file->nindexes; i++)
    ispath_flush(st, file->cursors[i]);
}

// The store as first argument picks the core's overload, so a wrapper does not call itself. The
// wrapper's isfile parameter must be named file.
#define ISPATH_ON_FILE(call)                                                                       \
  isfilestore st(file);                                                                            \
  return call

bool isnav_isempty(isfile* file, iscursor* c) { ISPATH_ON_FILE(isnav_isempty(st, c)); }
bool isnav_first(isfile* file, iscursor* c) { ISPATH_ON_FILE(isnav_first(st, c)); }
bool isnav_last(isfile* file, iscursor* c) { ISPATH_ON_FILE(isnav_last(st, c)); }
bool isnav_next(isfile* file, iscursor* c) { ISPATH_ON_FILE(isnav_next(st, c)); }
bool isnav_prev(isfile* file, iscursor* c) { ISPATH_ON_FILE(isnav_prev(st, c)); }
bool isnav_findge(isfile* file, iscursor* c, const uint8_t* key) { ISPATH_ON_FILE(isnav_findge(st, c, key)); }
bool isnav_findgt(isfile* file, iscursor* c, const uint8_t* key) { ISPATH_ON_FILE(isnav_findgt(st, c, key)); }
bool isnav_relocate(isfile* file, iscursor* c) { ISPATH_ON_FILE(isnav_relocate(st, c)); }
void isgrow_insert(isfile* file, iscursor* c, const uint8_t* key, int32_t pointer) {
  ISPATH_ON_FILE(isgrow_insert(st, c, key, pointer));
}
bool isshrink_delete(isfile* file, iscursor* c, const uint8_t* key, int32_t record) {
  // The last argument is false for an index-only table, whose record length is 0.
  ISPATH_ON_FILE(isshrink_delete(st, c, key, record, file->reclen > 0));
}
