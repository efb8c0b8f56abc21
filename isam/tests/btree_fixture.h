// One index tree over an in-memory index file, with a checker that walks
// the tree as it stands on "disk".
#pragma once

#include "isam/btree/isgrow.h"
#include "isam/btree/isnav.h"
#include "isam/btree/isshrink.h"
#include "isam/btree/ispath.h"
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
    iskey_initcursor(&c, new isamKey(k), 4);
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

  // Walks the tree on disk (ordered, balanced, every node once) and checks
  // that every node number is either used or free. Returns the leaf entries.
  std::vector<leafentry> check() {
    std::vector<leafentry> out;
    std::vector<int32_t> nodes;
    std::string error = ispath_check(st, &c, &nodes, [&](const uint8_t* k, uint32_t s, int32_t r) {
      out.push_back({bytes(k, k + keylen()), s, r});
    });
    EXPECT_EQ(error, "");
    std::set<int32_t> all(nodes.begin(), nodes.end());
    for (int32_t f : st.freelist)
      EXPECT_TRUE(all.insert(f).second) << "node " << f << " both used and free";
    EXPECT_EQ(static_cast<int32_t>(all.size()), st.highest) << "lost nodes";
    return out;
  }

  memstore st;
  iscursor c;
  int32_t root = 0;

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
