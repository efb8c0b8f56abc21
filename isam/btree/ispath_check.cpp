// Consistency walk of one index tree.
#include "isam/btree/ispath.h"

#include <memory>
#include <set>

namespace {

// One side of the key range a subtree may hold. The key points into the entries of an ancestor
// node and is not copied, so that node's buffer has to stay alive while the bound is in use.
struct bound {
  const uint8_t* key = nullptr; // none: unbounded
  uint32_t serial = 0;
};

class walker {
public:
  walker(isnodestore& st, iscursor* c, std::vector<int32_t>* nodes,
         const std::function<void(const uint8_t*, uint32_t, int32_t)>& leaf)
      : st_(st), c_(c), nodes_(nodes), leaf_(leaf), keylen_(c->key->keylen) {}

  std::string run() {
    // The root's own level sets the expected depth, and each step down expects one less. An empty
    // root passes, as the entry loop then has nothing to test.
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

  int order(const uint8_t* ka, uint32_t sa, const uint8_t* kb, uint32_t sb) const {
    int r = iskey_comparelen(c_, ka, kb, keylen_);
    if (r != 0)
      return r;
    return sa < sb ? -1 : sa > sb ? 1 : 0;
  }

  // Keeps the first error only. A non-empty error_ also ends the entry loop of every enclosing
  // walk, so the whole recursion unwinds.
  void fail(int32_t n, const char* what) {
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
        // Inner nodes may repeat a (key, serial) pair in neighbouring entries; in a leaf a repeat
        // is an error.
        if (o > 0 || (level == 0 && o == 0))
          return fail(n, "entries out of order");
      }
      if (level == 0) {
        // Both bounds are inclusive: an entry equal to a separator passes.
        if ((lo.key && order(k, s, lo.key, lo.serial) < 0) || (hi.key && order(k, s, hi.key, hi.serial) > 0))
          return fail(n, "entry outside its separators");
        if (leaf_)
          leaf_(k, s, b.ents.pointers[i]);
        continue;
      }
      const bool last = i == b.ents.count - 1;
      // An entry's key is the upper bound of its child, and the key before it the lower. With keys
      // 10, 20, 30 in an unbounded node, the children get none..10, 10..20 and 20..none: the last
      // child inherits the node's own upper bound, not 30.
      bound clo = i > 0 ? bound{b.ents.keyat(keylen_, i - 1), b.ents.serials[i - 1]} : lo;
      bound chi = last ? hi : bound{k, s};
      const int32_t child = b.ents.pointers[i];
      if (child <= 0)
        return fail(n, "child pointer 0");
      // Tested before the load, so a pointer back to an ancestor ends the walk instead of leading
      // round a cycle.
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
