// One index tree over an in-memory index file, with a checker that walks
// the tree as it stands on "disk".
#pragma once

#include "isam/isgrow.h"
#include "isam/ispath.h"
#include "isnode_memstore.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

struct leafentry {
  bytes key;
  uint32_t serial;
  int32_t rec;
};

class btree {
public:
  btree(const isamKey& k, int32_t nodesize) : st(nodesize) {
    iscursor_init(&c, new isamKey(k), 4);
    root = st.take();
    bytes empty(nodesize, 0);
    empty[1] = 2;
    st.write(root, empty.data());
    c.key->root = root;
    ispath_setroot(st, &c, root);
    st.writelog.clear();
  }

  int keylen() const { return c.key->keylen; }
  void insert(const bytes& key, int32_t rec) { isgrow_insert(st, &c, key.data(), rec); }
  bool remove(const bytes& key, int32_t rec) { return isshrink_delete(st, &c, key.data(), rec, true); }
  void flush() { ispath_flush(st, &c); }

  // The error an action raised, 0 when none.
  template <class F> int raised(F&& f) {
    try {
      f();
    } catch (const israised& r) {
      return r.error;
    }
    return 0;
  }

  // Reads node n from the disk image into a fresh buffer.
  std::unique_ptr<isnode> node(int32_t n) {
    std::unique_ptr<isnode> b(isnode_alloc(st, &c));
    b->node = n;
    st.read(n, b->bytes.data());
    isnode_parse(st, &c, b.get());
    return b;
  }

  // (key, serial) order of the tree.
  int order(const uint8_t* ka, uint32_t sa, const uint8_t* kb, uint32_t sb) const {
    int r = iskey_comparelen(&c, ka, kb, c.key->keylen);
    if (r != 0)
      return r;
    return sa < sb ? -1 : sa > sb ? 1 : 0;
  }

  // Walks the tree on disk: every node once, levels consistent, entries in
  // order, children within their separators, every number either used or
  // free. Returns the leaf entries in order.
  std::vector<leafentry> check() {
    std::vector<leafentry> out;
    std::set<int32_t> seen;
    auto r = node(root);
    walk(root, r->level, nullptr, 0, nullptr, 0, seen, out);
    std::set<int32_t> all(seen);
    for (int32_t f : st.freelist)
      EXPECT_TRUE(all.insert(f).second) << "node " << f << " both used and free";
    EXPECT_EQ(static_cast<int32_t>(all.size()), st.highest) << "lost nodes";
    return out;
  }

  memstore st;
  iscursor c;
  int32_t root = 0;

private:
  void walk(int32_t n, int level, const uint8_t* lo, uint32_t los, const uint8_t* hi, uint32_t his,
            std::set<int32_t>& seen, std::vector<leafentry>& out) {
    ASSERT_TRUE(seen.insert(n).second) << "node " << n << " reached twice";
    auto b = node(n);
    ASSERT_EQ(b->level, level) << "node " << n;
    const int kl = keylen();
    if (n != root) {
      ASSERT_GT(b->ents.count, 0) << "empty node " << n;
    }
    for (int i = 0; i < b->ents.count; i++) {
      const uint8_t* k = b->ents.keyat(kl, i);
      uint32_t s = b->ents.serials[i];
      if (i > 0) {
        int o = order(b->ents.keyat(kl, i - 1), b->ents.serials[i - 1], k, s);
        if (level == 0) {
          ASSERT_LT(o, 0) << "leaf " << n << " out of order at " << i;
        } else {
          ASSERT_LE(o, 0) << "node " << n << " out of order at " << i;
        }
      }
      if (level == 0) {
        if (lo) {
          ASSERT_GE(order(k, s, lo, los), 0) << "leaf " << n << " below its bound";
        }
        if (hi) {
          ASSERT_LE(order(k, s, hi, his), 0) << "leaf " << n << " above its bound";
        }
        out.push_back({bytes(k, k + kl), s, b->ents.pointers[i]});
      } else {
        const bool last = i == b->ents.count - 1;
        const uint8_t* chi = last ? hi : k;
        uint32_t chis = last ? his : s;
        const uint8_t* clo = i > 0 ? b->ents.keyat(kl, i - 1) : lo;
        uint32_t clos = i > 0 ? b->ents.serials[i - 1] : los;
        walk(b->ents.pointers[i], level - 1, clo, clos, chi, chis, seen, out);
      }
    }
  }
};

inline isamKey char_key(int16_t len, int16_t flags) {
  isamKey k{};
  k.flags = flags;
  k.nparts = 1;
  k.parts[0] = {0, len, ISKIND_CHAR};
  return k;
}

inline bytes be4(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

inline bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }
