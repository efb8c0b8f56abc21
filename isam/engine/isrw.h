// Shared pieces of the record-level operations: the current entry of a
// cursor, finding a record by its primary key, and the end of every change.
#pragma once

#include "isam/btree/isbe.h"
#include "isam/btree/iskey.h"
#include "isam/file/isfile.h"

constexpr uint8_t ISSLOT_LIVE = 0x0A;

// The cursor of the current index; none in physical order.
inline iscursor* isrw_cursor(isfile* f) {
  return f->curindex < f->nindexes ? f->cursors[f->curindex] : nullptr;
}
inline bool isrw_hasdata(const isfile* f) { return f->reclen != 0; }
// The slot in the record buffer is live.
inline bool isrw_live(const isfile* f) {
  return f->recbuf[static_cast<size_t>(f->reclen)] == ISSLOT_LIVE;
}
// The exclusion mask stored in the slot in the record buffer.
inline int32_t isrw_slotmask(const isfile* f) {
  return isbe_get4(f->recbuf.data() + f->slotlen - 4);
}
// The record number the handle stands on: the current index's saved
// record, or the physical position.
int32_t isrw_current(isfile* f);

// Makes the entry of record n current in the current index (in physical
// order: slot n); false (nothing changed) when there is none.
bool isrw_trycurr(isfile* f, int32_t n);
// The same, raising 111 when there is none.
void isrw_setcurr(isfile* f, int32_t n);

// Finds the entry of index 0 whose whole key equals the key of the record
// and makes it index 0's current entry; its record number (index-only
// files: the entry's pointer). Raises 127 without a unique first index and
// 111 when there is no such entry.
int32_t isrw_findprimary(isfile* f, const char* record);

// Reads live record n into the record buffer for a rewrite or deletion:
// 112 when strict locking wants it locked by this handle first, when it is
// out of range or deleted; 107 when another holder has it locked.
// REQUIRES: inside a write frame, header lock held exclusively.
void isrw_changeable(isfile* f, int32_t n);

// The end of every change, in the order that keeps a change cut short from
// leaving anything a later change would build damage on: what the change
// takes off the free lists leaves them on disk before anything points at
// it, and what it gives back goes on them only after nothing points at it.
// The worst a cut leaves is a leak: a node neither reachable nor free, a
// live record missing from an index.
//
// Writes the free lists without the nodes and slots taken so far, then the
// header when its lists or highest numbers changed.
// REQUIRES: inside a frame (a table being built has no other user yet).
void isrw_commitpops(isfile* f);
// Writes the header as it stands in memory, counting the change's
// generation once.
// REQUIRES: inside a frame (a table being built has no other user yet).
void isrw_putheader(isfile* f);
// isrw_commitpops, then every changed index node (new nodes first, the
// roots last).
void isrw_flushindexes(isfile* f);
// Gives back a deleted slot (0: none) and the nodes the change freed, then
// writes the free lists and the header.
// REQUIRES: inside a write frame, header lock held exclusively.
void isrw_flushfree(isfile* f, int32_t freedslot = 0);
