#include "isam/btree/isgrow.h"

#include "isam/btree/isnav.h"

#include <cstring>
#include <memory>

namespace {

struct newentry {
  std::vector<uint8_t> key;
  uint32_t serial;
  int32_t pointer;
};

// Serial of a new leaf entry at index i of the path's last node: one more
// than the entry before it when that holds the same key, else 0. At the
// front of a node the entry before lies in a left neighbour, bounded by the
// nearest ancestor entry left of the path.
uint32_t new_serial(const iscursor* c, int i, const uint8_t* key) {
  const isnode* n = c->path;
  const int keylen = c->key->keylen;
  if (i > 0) {
    const uint8_t* prev = n->ents.keyat(keylen, i - 1);
    return iskey_bytecmp(prev, key, keylen) == 0 ? n->ents.serials[i - 1] + 1 : 0;
  }
  for (const isnode* p = n->parent; p; p = p->parent)
    if (p->cur > 0)
      return p->ents.serials[p->cur - 1] + 1;
  return 0;
}

// Adds an entry at i. Above the leaves, an entry put just before the
// node's last entry also lifts that last entry's key and serial when they
// were smaller, so that the node stays in (key, serial) order.
void add(const iscursor* c, isentries& e, int i, const newentry& ne, bool inner) {
  const int keylen = c->key->keylen;
  int order = inner && i == e.count - 1
                  ? iskey_comparelen(c, e.keyat(keylen, i), ne.key.data(), keylen)
                  : 1;
  if (order < 0 || (order == 0 && e.serials[i] < ne.serial)) {
    iskey_copy(e.keys.data() + static_cast<size_t>(i) * keylen, ne.key.data(), keylen);
    e.serials[i] = ne.serial;
  }
  e.insert(keylen, i, ne.key.data(), ne.serial, ne.pointer);
}

struct splitplan {
  isentries left, right;
  std::vector<uint8_t> sepkey;
  uint32_t sepserial = 0;
};

bool fits(const iscursor* c, const isentries& e, int32_t level, int32_t nodesize) {
  std::vector<uint8_t> out;
  return isnode_encode(c, e, level, nodesize, out, nullptr) >= 0;
}

// Divides the node's entries and the new one at split index k (the left
// node receives the old entries before k). False when a half does not fit.
bool plan_split(const iscursor* c, const isnode* n, int i, const newentry& ne, int k, bool append,
                splitplan& p) {
  const int keylen = c->key->keylen;
  const int count = n->ents.count;
  const bool inner = n->level > 0;
  const int32_t size = static_cast<int32_t>(n->bytes.size());
  if (k < 0 || k > count || (!append && k == count))
    return false;
  p.left.assign_range(keylen, n->ents, 0, k);
  p.right.assign_range(keylen, n->ents, k, count);
  if (!append && i <= k)
    add(c, p.left, i, ne, inner);
  else
    add(c, p.right, i - k, ne, inner);
  if (p.left.count == 0 || p.right.count == 0)
    return false;
  if (!fits(c, p.left, n->level, size) || !fits(c, p.right, n->level, size))
    return false;
  if (append && isnode_compressed(c)) {
    p.sepkey = ne.key;
    p.sepserial = ne.serial;
  } else {
    const uint8_t* last = p.left.keyat(keylen, p.left.count - 1);
    p.sepkey.assign(last, last + keylen);
    p.sepserial = p.left.serials[p.left.count - 1];
  }
  return true;
}

// The split index of the node: half its entries (plain) or the first entry
// at or past half its bytes (compressed); all of them when appending.
int split_index(const iscursor* c, const isnode* n, bool append) {
  const int count = n->ents.count;
  if (append)
    return count;
  if (!isnode_compressed(c))
    return count / 2;
  int k = 0;
  while (k < count && n->offsets[k] < n->used / 2)
    k++;
  return k;
}

void make_plan(isnodestore& st, const iscursor* c, const isnode* n, int i, const newentry& ne,
               splitplan& p) {
  const int count = n->ents.count;
  const bool append = i == count && n->level == 0;
  const int k = split_index(c, n, append);
  if (plan_split(c, n, i, ne, k, append, p))
    return;
  // Entries of very different sizes: the nearest index that works.
  for (int d = 1; d <= count; d++)
    if (plan_split(c, n, i, ne, k - d, false, p) || plan_split(c, n, i, ne, k + d, false, p))
      return;
  st.fatal("ISGROW", 218);
  st.raise(ISERR_CORRUPT);
}

void copy_content(isnode* to, const isnode* from) {
  to->bytes = from->bytes;
  to->ents = from->ents;
  to->offsets = from->offsets;
  to->used = from->used;
  to->level = from->level;
  to->state = ISNODE_MODIFIED;
}

} // namespace

void isgrow_insert(isnodestore& st, iscursor* c, const uint8_t* key, int32_t pointer) {
  const int keylen = c->key->keylen;
  c->comparelen = keylen;
  isnode* root = ispath_top(st, c);
  int i = 0;
  if (root->ents.count > 0) {
    if (!(c->key->flags & ISKEY_DUPS) && isnav_findge(st, c, key) && iskey_equal(c, key, nullptr))
      st.raise(ISERR_DUPLICATE);
    ispath_top(st, c);
    for (;;) {
      bool found = isnode_findgt(c, key);
      if (c->path->level == 0) {
        i = found ? c->path->cur : c->path->ents.count;
        break;
      }
      ispath_push(st, c, c->path->pointer);
    }
  }
  newentry ne{std::vector<uint8_t>(key, key + keylen), 0, pointer};
  if (c->serialwidth > 0)
    ne.serial = new_serial(c, i, key);

  for (;;) {
    isnode* n = c->path;
    const bool inner = n->level > 0;
    // An empty root is a leaf, whatever level it was left with.
    const int32_t level = (n->ents.count == 0 && !n->parent) ? 0 : n->level;
    if (i < 0 || i > n->ents.count) {
      st.fatal("ISGROW", 218);
      st.raise(ISERR_CORRUPT);
    }
    isentries e = n->ents;
    add(c, e, i, ne, inner && level > 0);
    if (isnode_setentries(c, n, std::move(e), level))
      return;

    splitplan plan;
    make_plan(st, c, n, i, ne, plan);
    const int32_t leftnum = st.take();
    isnode* left = ispath_split(st, c, leftnum);
    if (!isnode_setentries(c, left, std::move(plan.left), n->level) ||
        !isnode_setentries(c, n, std::move(plan.right), n->level))
      st.raise(ISERR_CORRUPT); // checked by the plan
    left->fresh = true;

    if (n->parent) {
      // A node the file holds moves its right half to a node taken anew
      // as well and is freed once nothing on disk points at it: the tree
      // on disk then changes only with the parent's write, and a change
      // cut short before it leaves the old node holding every entry. A
      // node this change took is on no disk tree yet and splits in place.
      const int32_t rightnum = n->fresh ? n->node : st.take();
      if (!n->fresh) {
        ispath_forget(c, rightnum);
        st.give(n->node);
        n->node = rightnum;
        n->fresh = true;
      }
      ispath_pop(st, c); // the parent's current entry points to n
      isnode* p = c->path;
      const int at = p->cur;
      isentries moved = p->ents;
      moved.pointers[static_cast<size_t>(at)] = rightnum;
      if (!isnode_setentries(c, p, std::move(moved), p->level))
        st.raise(ISERR_CORRUPT);
      isnode_setcur(c, p, at);
      i = at;
      ne = newentry{plan.sepkey, plan.sepserial, leftnum};
      continue;
    }

    // Root split: the root keeps its number and rises a level; its entries
    // move to a new node that follows the left one.
    const int32_t rightnum = st.take();
    ispath_forget(c, rightnum);
    std::unique_ptr<isnode> right(isnode_alloc(st, c));
    right->node = rightnum;
    right->fresh = true;
    copy_content(right.get(), n);
    isentries top;
    top.insert(keylen, 0, plan.sepkey.data(), plan.sepserial, leftnum);
    top.insert(keylen, 1, plan.sepkey.data(), plan.sepserial, rightnum);
    n->partner = nullptr;
    ispath_release(c, left);
    ispath_release(c, right.release());
    if (!isnode_setentries(c, n, std::move(top), n->level + 1))
      st.raise(ISERR_CORRUPT);
    return;
  }
}
