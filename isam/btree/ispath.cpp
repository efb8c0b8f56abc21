/*
 * Keeps an index's path of node buffers from the root to the current node, a cache of released
 * buffers, and the writing of changes to the store. A buffer belongs to the path, to a path node
 * as its split partner, or to the cache; ispath_push takes it out of the cache or reads it, and
 * ispath_release puts it back. ispath_setroot must come first, since the other steps start from
 * the path. A finished change ends in ispath_flush, a failed one in ispath_drop. ispath_check
 * reads the tree from the store into buffers of its own, so it does not see unflushed changes.
 */
#include "isam/btree/ispath.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

isnode* root_of(iscursor* c) {
  isnode* n = c->path;
  while (n && n->parent)
    n = n->parent;
  return n;
}

void load(isnodestore& st, const iscursor* c, isnode* n) {
  st.read(n->node, n->bytes.data());
  n->state = ISNODE_LOADED;
  try {
    isnode_parse(st, c, n);
  } catch (...) {
    n->state = ISNODE_UNLOADED; // a damaged node is read again next time
    throw;
  }
}

using cacheit = std::list<isnode*>::iterator;

// The index can hold a list iterator because std::list keeps iterators valid while other elements
// come and go.
void cacheAdd(iscursor* c, isnode* n) {
  c->cache.push_back(n);
  ++c->recent;
  iscursor::cacheentry& e = c->cacheindex[n->node];
  e.newest = std::prev(c->cache.end());
  ++e.count;
}

// Takes a buffer out of the cache (not freed); the next one.
cacheit cacheRemove(iscursor* c, cacheit it) {
  // The number and the comparison with newest are taken before the erase, which invalidates the
  // iterator. recent is not lowered: a count that is too high makes ispath_flush look at some
  // older buffers as well, but miss none.
  const int32_t number = (*it)->node;
  auto e = c->cacheindex.find(number);
  const bool newest = e != c->cacheindex.end() && e->second.newest == it;
  cacheit next = c->cache.erase(it);
  if (e == c->cacheindex.end())
    return next;
  if (--e->second.count == 0) {
    c->cacheindex.erase(e);
  } else if (newest) {
    // Not expected (one buffer per node): the newest one left is found.
    for (auto r = c->cache.rbegin(); r != c->cache.rend(); ++r)
      if ((*r)->node == number) {
        // A reverse iterator's base lies one element further on, so stepping back from it gives
        // the element r refers to.
        e->second.newest = std::prev(r.base());
        break;
      }
  }
  return next;
}

// Frees the oldest buffers first but passes over modified ones, whose only copy of a change is
// here. The cache can therefore stay above its limit until a flush.
void evict(iscursor* c) {
  auto& cache = c->cache;
  while (cache.size() > static_cast<size_t>(ISCURSOR_CACHE)) {
    auto it = std::find_if(cache.begin(), cache.end(), [](const isnode* n) {
      return n->state != ISNODE_MODIFIED && !n->partner;
    });
    if (it == cache.end())
      return; // only changed buffers: they stay until the flush
    isnode* n = *it;
    cacheRemove(c, it);
    isnode_free(n);
  }
}

void write(isnodestore& st, isnode* n) {
  st.write(n->node, n->bytes.data());
  // From now on the node counts as an existing one: evict may free it, and the next flush writes
  // it only after a new change.
  n->state = ISNODE_LOADED;
  n->fresh = false;
}

} // namespace

void ispath_forget(iscursor* c, int32_t n) {
  auto e = c->cacheindex.find(n);
  if (e == c->cacheindex.end())
    return;
  auto& cache = c->cache;
  for (auto it = cache.begin(); it != cache.end();) {
    if ((*it)->node == n) {
      isnode* gone = *it;
      it = cacheRemove(c, it);
      isnode_free(gone);
    } else {
      ++it;
    }
  }
}

// The buffer may be freed right here: when the older ones are all modified, this one is the first
// that evict can take. Callers must not use it afterwards, and must have unhooked its partner
// before.
void ispath_release(iscursor* c, isnode* n) {
  n->parent = nullptr;
  isnode_setcur(c, n, -1);
  cacheAdd(c, n);
  evict(c);
}

// Loads the new root before touching the old path, so a failed read leaves the cursor as it was. A
// root of 0 gets a blank, unloaded buffer without a read.
void ispath_setroot(isnodestore& st, iscursor* c, int32_t root) {
  std::unique_ptr<isnode> n(isnode_alloc(st, c));
  n->node = root;
  if (root != 0)
    load(st, c, n.get());
  if (c->path) {
    if (c->path->parent)
      st.fatal("ISPATH", 53);
    isnode* old = root_of(c);
    while (c->path != old) { // not expected: keep nothing dangling
      isnode* p = c->path;
      c->path = p->parent;
      ispath_release(c, p);
    }
    // After a root split the old root and its new left node both move to the cache, where
    // ispath_flush finds their changes.
    if (old->partner) {
      ispath_release(c, old->partner);
      old->partner = nullptr;
    }
    ispath_release(c, old);
  }
  c->path = n.release();
}

isnode* ispath_top(isnodestore& st, iscursor* c) {
  while (ispath_pop(st, c)) {
  }
  isnode* r = c->path;
  // The root is unloaded after ispath_drop, and this is where it is read again.
  if (r->state == ISNODE_UNLOADED)
    load(st, c, r);
  return r;
}

// Makes child n the path's deepest node, with no current entry. Each push must go down exactly one
// level and isnode_parse refuses negative levels, so a descent from a level 2 root ends after two
// pushes at the latest. On any raise the path still ends at the parent.
void ispath_push(isnodestore& st, iscursor* c, int32_t n) {
  isnode* parent = c->path;
  if (n <= 0) {
    st.fatal("ISPATH", 79);
    st.raise(ISERR_CORRUPT);
  }
  std::unique_ptr<isnode> node;
  auto e = c->cacheindex.find(n);
  if (e != c->cacheindex.end()) {
    node.reset(*e->second.newest);
    // The iterator is passed by value, since cacheRemove may erase the index entry that holds it.
    cacheRemove(c, e->second.newest);
  }
  if (!node) {
    node.reset(isnode_alloc(st, c));
    node->node = n;
  }
  if (node->state == ISNODE_UNLOADED) {
    try {
      load(st, c, node.get());
    } catch (...) {
      ispath_release(c, node.release());
      throw;
    }
  }
  // A child sits one level below its parent and is never empty: anything
  // else is a damaged file (and could make a descent run in circles).
  if (node->level != parent->level - 1 || node->ents.count == 0) {
    ispath_release(c, node.release());
    st.raise(ISERR_CORRUPT);
  }
  node->parent = parent;
  isnode_setcur(c, node.get(), -1);
  c->path = node.release();
}

// Returns false at the root, which stays on the path.
bool ispath_pop(isnodestore& st, iscursor* c) {
  isnode* n = c->path;
  if (!n || !n->parent)
    return false;
  c->path = n->parent;
  n->parent = nullptr;
  if (n->partner) {
    ispath_release(c, n->partner);
    n->partner = nullptr;
  }
  // A node that lost its last entry goes back to the free list instead of the cache, so its buffer
  // is not written later. The path already ends at the parent here, which keeps it intact if give
  // raises.
  if (n->ents.count == 0) {
    std::unique_ptr<isnode> gone(n);
    st.give(gone->node);
  } else {
    ispath_release(c, n);
  }
  return true;
}

isnode* ispath_split(isnodestore& st, iscursor* c, int32_t n) {
  isnode* node = c->path;
  if (node->partner)
    st.fatal("ISPATH", 67);
  // A buffer left from an earlier use of this number would otherwise remain in the cache beside
  // the new one.
  ispath_forget(c, n);
  isnode* p = isnode_alloc(st, c);
  p->node = n;
  p->state = ISNODE_MODIFIED;
  // Marks the number as taken by this change, so that ispath_drop discards the buffer and
  // ispath_flush writes it ahead of existing nodes. It has no entries yet; the caller fills them
  // in.
  p->fresh = true;
  p->level = node->level;
  if (node->partner) // keep the earlier one reachable
    ispath_release(c, node->partner);
  node->partner = p;
  return p;
}

// Undoes a failed change without calling the store. Path buffers and partners first join the
// cache, so that the loops below treat them all alike; the root alone stays on the path.
void ispath_drop(iscursor* c, int kind) {
  while (c->path && c->path->parent) {
    isnode* n = c->path;
    c->path = n->parent;
    if (n->partner) {
      ispath_release(c, n->partner);
      n->partner = nullptr;
    }
    ispath_release(c, n);
  }
  isnode* root = c->path;
  if (!root)
    return;
  if (root->partner) {
    ispath_release(c, root->partner);
    root->partner = nullptr;
  }
  // After a failed change every cached buffer is read again: one written
  // before the failure may hold a node that the file no longer counts as
  // used, and a later change could take its number anew.
  (void)kind;
  auto forget = [&](isnode* n) {
    // Giving up the modified state abandons the change, and the next use reads the node from the
    // store.
    n->state = ISNODE_UNLOADED;
    n->fresh = false;
    isnode_setcur(c, n, -1);
  };
  // Buffers of nodes taken by the failed change never reached the file.
  auto& cache = c->cache;
  for (auto it = cache.begin(); it != cache.end();) {
    isnode* n = *it;
    if (n->state == ISNODE_MODIFIED && n->fresh) {
      it = cacheRemove(c, it);
      isnode_free(n);
    } else {
      ++it;
    }
  }
  for (isnode* n : cache)
    forget(n);
  forget(root); // loaded again by the next operation
  evict(c);
}

// Going to the root first moves the other path buffers and their partners into the cache, so that
// only the root has to be handled apart from it.
void ispath_flush(isnodestore& st, iscursor* c) {
  isnode* root = ispath_top(st, c);
  // Only buffers released since the last flush can have changed.
  auto from = c->cache.end();
  for (size_t i = 0; i < c->recent && from != c->cache.begin(); ++i)
    --from;
  std::vector<isnode*> order;
  for (auto it = from; it != c->cache.end(); ++it)
    if ((*it)->state == ISNODE_MODIFIED && (*it)->fresh)
      order.push_back(*it);
  std::vector<isnode*> changed;
  for (auto it = from; it != c->cache.end(); ++it)
    if ((*it)->state == ISNODE_MODIFIED && !(*it)->fresh)
      changed.push_back(*it);
  // New nodes come first, then existing ones from the leaves upwards, and the root last, so a
  // parent is not written before a new child it points to. If leaf 7 split off node 12, the order
  // is 12, 7, then their existing parent.
  std::stable_sort(changed.begin(), changed.end(),
                   [](const isnode* a, const isnode* b) { return a->level < b->level; });
  order.insert(order.end(), changed.begin(), changed.end());
  for (isnode* n : order) {
    if (n->partner)
      st.fatal("ISIDXIO", 40);
    write(st, n);
  }
  if (root->state == ISNODE_MODIFIED)
    write(st, root);
  // No modified buffer is left in the cache, so the next flush can start counting anew and evict
  // may now free what was just written.
  c->recent = 0;
  evict(c);
}

// Frees without writing, so changes that were not flushed are lost.
void ispath_free(iscursor* c) {
  isnode* n = c->path;
  while (n) {
    isnode* p = n->parent;
    if (n->partner)
      isnode_free(n->partner);
    isnode_free(n);
    n = p;
  }
  c->path = nullptr;
  for (isnode* m : c->cache)
    isnode_free(m);
  c->cache.clear();
  c->cacheindex.clear();
}

// ------------------------------------------------ consistency walk
namespace {

// A separator limiting a subtree. Its key points into an ancestor's entries, which stay alive
// because walk holds that node until the recursion returns.
struct bound {
  const uint8_t* key = nullptr; // none: unbounded
  uint32_t serial = 0;
};

class walker {
public:
  walker(isnodestore& st, iscursor* c, std::vector<int32_t>* nodes,
         const std::function<void(const uint8_t*, uint32_t, int32_t)>& leaf)
      : st_(st), c_(c), nodes_(nodes), leaf_(leaf), keylen_(c->key->keylen) {}

  // Returns an empty string for a sound tree, otherwise the first problem found. A node that
  // cannot be decoded raises from isnode_parse instead.
  std::string run() {
    const int32_t root = c_->key->root;
    auto r = load(root);
    walk(*r, root, r->level, bound{}, bound{});
    return error_;
  }

private:
  std::unique_ptr<isnode> load(int32_t n) {
    std::unique_ptr<isnode> b(isnode_alloc(st_, c_));
    b->node = n;
    st_.read(n, b->bytes.data());
    isnode_parse(st_, c_, b.get());
    return b;
  }

  // Compares the whole key, whatever the cursor's compare length is, and lets the serial decide
  // between equal keys.
  int order(const uint8_t* ka, uint32_t sa, const uint8_t* kb, uint32_t sb) const {
    int r = iskey_comparelen(c_, ka, kb, keylen_);
    if (r != 0)
      return r;
    return sa < sb ? -1 : sa > sb ? 1 : 0;
  }

  void fail(int32_t n, const char* what) {
    // Keeps the first problem; the loops in walk stop once one is set.
    if (error_.empty())
      error_ = "node " + std::to_string(n) + ": " + what;
  }

  void walk(const isnode& b, int32_t n, int level, bound lo, bound hi) {
    if (!seen_.insert(n).second)
      return fail(n, "reached twice");
    if (nodes_)
      nodes_->push_back(n);
    if (b.level != level)
      return fail(n, "level out of place");
    if (n != c_->key->root && b.ents.count == 0)
      return fail(n, "empty node below the root");
    for (int i = 0; i < b.ents.count && error_.empty(); i++) {
      const uint8_t* k = b.ents.keyat(keylen_, i);
      const uint32_t s = b.ents.serials[i];
      if (i > 0) {
        int o = order(b.ents.keyat(keylen_, i - 1), b.ents.serials[i - 1], k, s);
        // Equal neighbours are accepted in inner nodes but not in leaves, where key and serial
        // together must be unique.
        if (o > 0 || (level == 0 && o == 0))
          return fail(n, "entries out of order");
      }
      if (level == 0) {
        if ((lo.key && order(k, s, lo.key, lo.serial) < 0) || (hi.key && order(k, s, hi.key, hi.serial) > 0))
          return fail(n, "entry outside its separators");
        if (leaf_)
          leaf_(k, s, b.ents.pointers[i]);
        continue;
      }
      const bool last = i == b.ents.count - 1;
      // Child i lies between entries i - 1 and i, both included, and the outer children take the
      // bounds from above. Entries 10, 20, 30 give the ranges lo to 10, 10 to 20 and 20 to hi. The
      // last entry's own key is no limit, because a search for a greater key also goes into the
      // last child.
      bound clo = i > 0 ? bound{b.ents.keyat(keylen_, i - 1), b.ents.serials[i - 1]} : lo;
      bound chi = last ? hi : bound{k, s};
      const int32_t child = b.ents.pointers[i];
      if (child <= 0)
        return fail(n, "child pointer 0");
      // Tested before the load, so that a pointer back to a visited node is reported without
      // reading it again.
      if (seen_.count(child))
        return fail(child, "reached twice");
      auto cb = load(child);
      walk(*cb, child, level - 1, clo, chi);
    }
  }

  isnodestore& st_;
  iscursor* c_;
  std::vector<int32_t>* nodes_;
  const std::function<void(const uint8_t*, uint32_t, int32_t)>& leaf_;
  const int keylen_;
  std::set<int32_t> seen_;
  std::string error_;
};

} // namespace

std::string ispath_check(isnodestore& st, iscursor* c, std::vector<int32_t>* nodes,
                         const std::function<void(const uint8_t* key, uint32_t serial, int32_t rec)>& leaf) {
  return walker(st, c, nodes, leaf).run();
}
