// The B-tree core's operations on an open file's index, for tests that
// drive a table's trees directly.
#pragma once

#include "isam/engine/ispath.h"
#include "isam/file/isfile.h"

inline bool isnav_isempty(isfile* file, iscursor* c) { isfilestore st(file); return isnav_isempty(st, c); }
inline bool isnav_first(isfile* file, iscursor* c) { isfilestore st(file); return isnav_first(st, c); }
inline bool isnav_last(isfile* file, iscursor* c) { isfilestore st(file); return isnav_last(st, c); }
inline bool isnav_next(isfile* file, iscursor* c) { isfilestore st(file); return isnav_next(st, c); }
inline bool isnav_prev(isfile* file, iscursor* c) { isfilestore st(file); return isnav_prev(st, c); }
inline bool isnav_findge(isfile* file, iscursor* c, const uint8_t* key) {
  isfilestore st(file);
  return isnav_findge(st, c, key);
}
inline bool isnav_findgt(isfile* file, iscursor* c, const uint8_t* key) {
  isfilestore st(file);
  return isnav_findgt(st, c, key);
}
inline bool isnav_relocate(isfile* file, iscursor* c) { isfilestore st(file); return isnav_relocate(st, c); }
inline void isgrow_insert(isfile* file, iscursor* c, const uint8_t* key, int32_t pointer) {
  isfilestore st(file);
  isgrow_insert(st, c, key, pointer);
}
// With a data file the entry of key and record; an index-only file deletes
// the current entry.
inline bool isshrink_delete(isfile* file, iscursor* c, const uint8_t* key, int32_t record) {
  isfilestore st(file);
  return isshrink_delete(st, c, key, record, file->reclen > 0);
}
