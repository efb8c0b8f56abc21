// The path from an index's root to its current leaf, the cache of released
// node buffers, and the tree operations built on them.
//
// The root buffer lives as long as the cursor. Other buffers move between
// the path and the cache; the cache keeps the most recently released
// unmodified buffers (up to ISCURSOR_CACHE, so that a table's upper levels
// and much of its leaves stay parsed while no other writer changes the
// table) and never gives up a modified one, so nothing changed is lost
// before the operation's flush.
#pragma once

#include "isam/btree/isnode.h"

#include <functional>
#include <string>

enum { ISDROP_ALL = 64, ISDROP_MODIFIED = 80 };

// Installs a new root buffer for node number root (loaded when root is not
// 0). An old root must be the only node of the path; it goes to the cache.
void ispath_setroot(isnodestore& st, iscursor* c, int32_t root);
// Pushes node n under the path's last node.
void ispath_push(isnodestore& st, iscursor* c, int32_t n);
// Pops the path's last node; false at the root. An empty node is freed and
// its number given to the free list.
bool ispath_pop(isnodestore& st, iscursor* c);
// Pops to the root and loads it when it is not loaded; returns it.
isnode* ispath_top(isnodestore& st, iscursor* c);
// Attaches a fresh partner buffer (node number n) to the path's last node.
isnode* ispath_split(isnodestore& st, iscursor* c, int32_t n);
// Releases a buffer to the cache.
void ispath_release(iscursor* c, isnode* n);
// Frees a cached buffer of node n (a number taken anew).
void ispath_forget(iscursor* c, int32_t n);
// Forgets buffers after another writer changed the file (ISDROP_ALL) or a
// change failed (ISDROP_MODIFIED): the path goes back to the root, buffers
// of nodes the change took are freed and every other buffer is read again
// when next used. Touches neither the file nor the free list.
void ispath_drop(iscursor* c, int kind);
// Writes the modified buffers of an index: nodes new in this change first,
// then the changed ones from the leaves up, the root last.
void ispath_flush(isnodestore& st, iscursor* c);
// Frees every buffer of the cursor.
void ispath_free(iscursor* c);

// Walks an index's tree as it stands in the file (after a flush): every
// node reached once, each child one level below its parent and not empty,
// entries in (key, serial) order, leaf entries within their separators.
// nodes (when given) receives every node number reached; leaf is called for
// every leaf entry in order. Returns what is wrong, empty when the tree is
// sound; a node that cannot be decoded raises "isam file is corrupt".
std::string ispath_check(isnodestore& st, iscursor* c, std::vector<int32_t>* nodes,
                         const std::function<void(const uint8_t* key, uint32_t serial, int32_t rec)>& leaf);
