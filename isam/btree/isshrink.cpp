// Deletion from an index tree: the entry goes, and a node left empty goes
// with it, up to the root.
#include "isam/btree/isshrink.h"

#include "isam/btree/isnav.h"

bool isshrink_delete(isnodestore& st, iscursor* c, const uint8_t* key, int32_t record, bool hasdata) {
  const int keylen = c->key->keylen;
  c->comparelen = keylen;
  if (c->path->state == ISNODE_UNLOADED)
    ispath_top(st, c);
  if (c->path->ents.count == 0)
    return false;
  isnode* n = c->path;
  if (hasdata) {
    bool at = n->level == 0 && n->cur >= 0 && n->pointer == record && iskey_equal(c, key, nullptr);
    if (!at) {
      bool found = isnav_findge(st, c, key) && iskey_equal(c, key, nullptr);
      while (found && c->path->pointer != record)
        found = (c->key->flags & ISKEY_DUPS) && isnav_next(st, c) && iskey_equal(c, key, nullptr);
      if (!found)
        st.raise(ISERR_NOTFOUND);
    }
  } else if (n->level != 0 || n->cur < 0) {
    st.raise(ISERR_NOTFOUND);
  }
  for (;;) {
    n = c->path;
    if (n->cur < 0)
      st.raise(ISERR_CORRUPT);
    isentries e = n->ents;
    e.remove(keylen, n->cur);
    const int32_t level = (e.count == 0 && !n->parent) ? 0 : n->level;
    if (!isnode_setentries(c, n, std::move(e), level))
      st.raise(ISERR_CORRUPT);
    if (n->ents.count > 0 || !n->parent)
      return true;
    ispath_pop(st, c); // frees the empty node; its parent's entry goes next
  }
}
