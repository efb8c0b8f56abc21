// Questions about an open table for tools (isam/isquery.h).
#include "isam/isquery.h"

#include "isam/btree/iskey.h"
#include "isam/file/isfile.h"

int32_t isquery_reclen(int handle) noexcept {
  const isfile* f = ishandlefile(handle);
  return f ? f->reclen : -1;
}

int32_t isquery_slots(int handle) noexcept {
  const isfile* f = ishandlefile(handle);
  // The highest slot number, not a count of live records: deleted slots below it are included.
  return f ? f->slotfree.highestnum : -1;
}

int isquery_indexes(int handle) noexcept {
  const isfile* f = ishandlefile(handle);
  return f ? f->nindexes : -1;
}

bool isquery_key(int handle, int index, isamKey* key) noexcept {
  const isfile* f = ishandlefile(handle);
  // Indexes count from 0 here, while isselect counts from 1. On false, *key is left untouched.
  if (!f || index < 0 || index >= f->nindexes || !f->cursors[index]) return false;
  *key = *f->cursors[index]->key;
  return true;
}
