// Descents and neighbours over an index's path.
#include "isam/btree/isnav.h"

#include <cstring>

namespace {

// From the path's last node and its current entry down to a leaf, taking
// the first (or last) entry of every node on the way.
void descend(isnodestore& st, iscursor* c, bool last) {
  while (c->path->level > 0) {
    ispath_push(st, c, c->path->pointer);
    isnode_step(c, last ? 1 : 0);
  }
}

bool edge(isnodestore& st, iscursor* c, bool last) {
  ispath_top(st, c);
  if (!isnode_step(c, last ? 1 : 0))
    return false;
  descend(st, c, last);
  return true;
}

bool neighbour(isnodestore& st, iscursor* c, bool forward) {
  const int how = forward ? 2 : 3;
  if (c->path->cur >= 0 && isnode_step(c, how))
    return true;
  while (ispath_pop(st, c)) {
    if (c->path->cur >= 0 && isnode_step(c, how)) {
      descend(st, c, !forward);
      return true;
    }
  }
  // Past the end: stay on the entry at that end.
  edge(st, c, forward);
  return false;
}

bool find(isnodestore& st, iscursor* c, const uint8_t* key, bool greater) {
  isnode* root = ispath_top(st, c);
  if (root->ents.count == 0) {
    isnode_setcur(c, root, -1);
    return false;
  }
  for (;;) {
    bool found = greater ? isnode_findgt(c, key) : isnode_findge(c, key);
    if (c->path->level == 0)
      return found || neighbour(st, c, true);
    ispath_push(st, c, c->path->pointer);
  }
}

} // namespace

bool isnav_isempty(isnodestore& st, iscursor* c) { return ispath_top(st, c)->ents.count == 0; }
bool isnav_first(isnodestore& st, iscursor* c) { return edge(st, c, false); }
bool isnav_last(isnodestore& st, iscursor* c) { return edge(st, c, true); }
bool isnav_next(isnodestore& st, iscursor* c) { return neighbour(st, c, true); }
bool isnav_prev(isnodestore& st, iscursor* c) { return neighbour(st, c, false); }
bool isnav_findge(isnodestore& st, iscursor* c, const uint8_t* key) { return find(st, c, key, false); }
bool isnav_findgt(isnodestore& st, iscursor* c, const uint8_t* key) { return find(st, c, key, true); }

bool isnav_relocate(isnodestore& st, iscursor* c) {
  isnode* n = c->path;
  if (n->state != ISNODE_UNLOADED && n->level == 0 && n->cur >= 0 && n->pointer == c->savedrec &&
      n->serial == c->savedserial)
    return true;
  isnode* root = ispath_top(st, c);
  if (root->ents.count == 0) {
    isnode_setcur(c, root, -1);
    return false;
  }
  const uint8_t* saved = c->savedkey;
  // An entry qualifies when it is past the saved key, or equal to it with a
  // serial not below the saved one.
  auto before = [&]() {
    isnode* p = c->path;
    return iskey_equal(c, saved, p->key) && p->serial < c->savedserial;
  };
  bool qualified;
  for (;;) {
    qualified = isnode_findge(c, saved);
    while (qualified && before() && c->path->cur + 1 < c->path->ents.count)
      isnode_step(c, 2);
    if (c->path->level == 0)
      break;
    ispath_push(st, c, c->path->pointer);
  }
  if (!qualified || before()) {
    if (!isnav_next(st, c))
      return false;
  }
  if (!(c->key->flags & ISKEY_DUPS))
    return true;
  while ((c->path->pointer != c->savedrec || c->path->serial != c->savedserial) && before())
    if (!isnav_next(st, c))
      return false;
  return true;
}
