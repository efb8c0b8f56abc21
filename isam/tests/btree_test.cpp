// The tree against std::multimap: random inserts, deletes and stepping over
// the key flags that change the node layout, and the edge cases of
// duplicates, emptying and relocation.
#include "btree_fixture.h"
#include "isam/btree/isnav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>

namespace {

// Keys: three characters from a small alphabet with blanks (so that both
// compressions have something to do), then a descending big-endian int.
isamKey mixed_key(int16_t flags) {
  isamKey k{};
  k.flags = flags;
  k.nparts = 2;
  k.parts[0] = {0, 3, ISKIND_CHAR};
  k.parts[1] = {3, 2, ISKIND_INT | ISKIND_DESC};
  return k;
}

// Keys of a floating-point part over values whose bytes differ but whose
// values compare equal (-0 and +0) or not at all (NaN), then a descending
// machine-order long.
isamKey float_key(int16_t flags) {
  isamKey k{};
  k.flags = flags;
  k.nparts = 2;
  k.parts[0] = {0, 8, ISKIND_DOUBLE};
  k.parts[1] = {8, 4, ISKIND_MLONG | ISKIND_DESC};
  return k;
}

struct keyless {
  const iscursor* c;
  bool operator()(const bytes& a, const bytes& b) const {
    return iskey_comparelen(c, a.data(), b.data(), c->key->keylen) < 0;
  }
};

using model = std::multimap<bytes, int32_t, keyless>;
using position = std::pair<bytes, int32_t>;

struct config {
  const char* name;
  int16_t flags;
  int32_t nodesize;
  bool floats = false;
};

const config configs[] = {
    {"plain", 0, 128},
    {"duplicates", ISKEY_DUPS, 128},
    {"leading", ISKEY_LEADCOMP, 96},
    {"trailing", ISKEY_TRAILCOMP | ISKEY_ZEROPAD, 96},
    {"duplicate compression", ISKEY_DUPS | ISKEY_DUPCOMP, 128},
    {"all compressions", ISKEY_DUPS | ISKEY_DUPCOMP | ISKEY_LEADCOMP | ISKEY_TRAILCOMP, 128},
    {"all, large nodes", ISKEY_DUPS | ISKEY_DUPCOMP | ISKEY_LEADCOMP | ISKEY_TRAILCOMP, 1024},
    {"floating point", ISKEY_DUPS, 160, true},
    {"floating point, compressed", ISKEY_DUPCOMP | ISKEY_LEADCOMP, 160, true},
};

class randomtree {
public:
  randomtree(const config& cfg, uint32_t seed)
      : t(cfg.floats ? float_key(cfg.flags) : mixed_key(cfg.flags), cfg.nodesize), m(keyless{&t.c}),
        rng(seed), dups((cfg.flags & ISKEY_DUPS) != 0), floats(cfg.floats) {}

  bytes random_key() {
    if (floats) {
      static const double values[] = {-0.0, 0.0, 1.5, -1.5, 1e300, -HUGE_VAL, HUGE_VAL,
                                      std::numeric_limits<double>::quiet_NaN()};
      bytes k(12);
      double d = values[rng() % 8];
      int32_t l = static_cast<int32_t>(rng() % 5) - 2;
      std::memcpy(k.data(), &d, 8);
      std::memcpy(k.data() + 8, &l, 4);
      return k;
    }
    static const char alphabet[] = {'a', 'b', ' ', '\0'};
    bytes k(5);
    for (int i = 0; i < 3; i++)
      k[i] = static_cast<uint8_t>(alphabet[rng() % 4]);
    uint16_t v = static_cast<uint16_t>(rng() % 7) - 3;
    k[3] = static_cast<uint8_t>(v >> 8);
    k[4] = static_cast<uint8_t>(v);
    return k;
  }

  // Inserts a random key (other than avoid, when given).
  void insert(const bytes* avoid = nullptr) {
    bytes k = random_key();
    while (avoid && k == *avoid)
      k = random_key();
    int32_t rec = next++;
    bool present = m.count(k) > 0;
    if (!dups && present)
      t.flush(); // the failure drops the changes not yet written
    int err = t.raised([&] { t.insert(k, rec); });
    if (!dups && present) {
      ASSERT_EQ(err, ISERR_DUPLICATE);
      ispath_drop(&t.c, ISDROP_MODIFIED); // what the raise does
      return;
    }
    ASSERT_EQ(err, 0);
    m.emplace(k, rec);
  }

  void remove() {
    if (m.empty() || rng() % 10 == 0) {
      bytes k = random_key();
      t.flush();
      int err = t.raised([&] { t.remove(k, 999999); });
      ASSERT_EQ(err, m.empty() ? 0 : ISERR_NOTFOUND);
      ispath_drop(&t.c, ISDROP_MODIFIED);
      return;
    }
    auto it = std::next(m.begin(), rng() % m.size());
    ASSERT_TRUE(t.remove(it->first, it->second));
    m.erase(it);
  }

  // The position of the cursor's current entry.
  position at() const {
    const isnode* n = t.c.path;
    return {bytes(n->key, n->key + t.keylen()), n->pointer};
  }

  void expect_walk() {
    auto leaves = t.check();
    ASSERT_EQ(leaves.size(), m.size());
    size_t i = 0;
    for (const auto& [k, r] : m) {
      ASSERT_EQ(leaves[i].key, k) << i;
      ASSERT_EQ(leaves[i].rec, r) << i;
      i++;
    }
    // Forwards with first and next, backwards with last and previous.
    bool ok = isnav_first(t.st, &t.c);
    ASSERT_EQ(ok, !m.empty());
    for (auto it = m.begin(); it != m.end(); ++it) {
      ASSERT_EQ(at(), position(*it));
      ASSERT_EQ(isnav_next(t.st, &t.c), std::next(it) != m.end());
    }
    if (!m.empty()) {
      ASSERT_EQ(at(), position(*m.rbegin())); // the end keeps the last entry
    }
    ok = isnav_last(t.st, &t.c);
    ASSERT_EQ(ok, !m.empty());
    for (auto it = m.rbegin(); it != m.rend(); ++it) {
      ASSERT_EQ(at(), position(*it));
      ASSERT_EQ(isnav_prev(t.st, &t.c), std::next(it) != m.rend());
    }
  }

  void expect_find() {
    bytes k = random_key();
    auto ge = m.lower_bound(k), gt = m.upper_bound(k);
    ASSERT_EQ(isnav_findge(t.st, &t.c, k.data()), ge != m.end());
    if (ge != m.end()) {
      ASSERT_EQ(at(), position(*ge));
    }
    ASSERT_EQ(isnav_findgt(t.st, &t.c, k.data()), gt != m.end());
    if (gt != m.end()) {
      ASSERT_EQ(at(), position(*gt));
    }
  }

  // Stands on an entry, lets the tree change under it, and relocates: the
  // same entry when it is still there, else the one that followed it.
  void expect_relocate() {
    if (m.size() < 2)
      return;
    auto it = std::next(m.begin(), rng() % m.size());
    ASSERT_TRUE(isnav_findge(t.st, &t.c, it->first.data()));
    while (t.c.path->pointer != it->second)
      ASSERT_TRUE(isnav_next(t.st, &t.c));
    std::memcpy(t.c.savedkey, t.c.path->key, t.keylen());
    t.c.savedrec = t.c.path->pointer;
    t.c.savedserial = t.c.path->serial;
    // What follows the entry: a later one of its key, else the first
    // greater key once the tree has changed (new keys differ from it, so
    // that where they fall does not hang on serial numbers).
    const bytes key = it->first;
    auto follower = std::next(it);
    const bool sameafter = follower != m.end() && follower->first == key;
    bool gone = rng() % 2 == 0;
    if (gone) {
      ASSERT_TRUE(t.remove(it->first, it->second));
      m.erase(it);
    }
    for (int i = 0; i < 3; i++)
      insert(&key);
    if (!sameafter)
      follower = m.upper_bound(key);
    t.flush();
    ispath_drop(&t.c, ISDROP_ALL); // as after another process wrote
    bool found = isnav_relocate(t.st, &t.c);
    if (!gone) {
      ASSERT_TRUE(found);
      ASSERT_EQ(at().second, t.c.savedrec);
      ASSERT_EQ(t.c.path->serial, t.c.savedserial);
    } else if (follower != m.end()) {
      ASSERT_TRUE(found);
      ASSERT_EQ(at(), position(*follower));
    }
  }

  void run(int steps) {
    for (int s = 0; s < steps; s++) {
      uint32_t op = rng() % 100;
      if (op < 55)
        insert();
      else if (op < 90)
        remove();
      else if (op < 95)
        expect_find();
      else
        expect_relocate();
      if (testing::Test::HasFatalFailure())
        return;
      if (rng() % 4 != 0) // now and then several changes before one flush
        t.flush();
      if (rng() % 50 == 0) {
        t.flush();
        ispath_drop(&t.c, ISDROP_ALL);
      }
      if (s % 97 == 0) {
        t.flush();
        expect_walk();
        if (testing::Test::HasFatalFailure())
          return;
      }
    }
    t.flush();
    expect_walk();
  }

  btree t;
  model m;
  std::mt19937 rng;
  bool dups;
  bool floats;
  int32_t next = 1;
};

} // namespace

TEST(BTreeRandom, AgreesWithMultimap) {
  // Another seed can be tried with TOLMIX_BTREE_SEED.
  const char* env = std::getenv("TOLMIX_BTREE_SEED");
  const uint32_t seed = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20261218;
  for (const config& cfg : configs) {
    SCOPED_TRACE(std::string(cfg.name) + ", seed " + std::to_string(seed));
    randomtree r(cfg, seed);
    r.run(2500);
    if (HasFatalFailure())
      return;
    // Drain the tree: the root ends empty at level 0 with its own number.
    while (!r.m.empty()) {
      auto it = r.m.begin();
      ASSERT_TRUE(r.t.remove(it->first, it->second));
      r.m.erase(it);
      r.t.flush();
    }
    auto root = r.t.node(r.t.root);
    EXPECT_EQ(root->ents.count, 0);
    EXPECT_EQ(root->level, 0);
    EXPECT_EQ(r.t.check().size(), 0u);
  }
}

TEST(BTree, EqualKeyFollowsWithTheNextSerial) {
  btree t(char_key(4, ISKEY_DUPS), 1024);
  t.insert(text("aaaa"), 1);
  t.insert(text("bbbb"), 2);
  t.insert(text("bbbb"), 3);
  t.insert(text("aaaa"), 4);
  t.flush();
  auto leaves = t.check();
  ASSERT_EQ(leaves.size(), 4u);
  EXPECT_EQ(leaves[1].rec, 4);
  EXPECT_EQ(leaves[1].serial, 1u);
  EXPECT_EQ(leaves[3].rec, 3);
  EXPECT_EQ(leaves[3].serial, 1u);
}

TEST(BTree, DuplicateInUniqueIndexChangesNothing) {
  btree t(char_key(4, 0), 1024);
  t.insert(text("aaaa"), 1);
  t.insert(text("bbbb"), 2);
  t.flush();
  const auto disk = t.st.disk;
  t.st.writelog.clear();
  EXPECT_EQ(t.raised([&] { t.insert(text("bbbb"), 3); }), ISERR_DUPLICATE);
  ispath_drop(&t.c, ISDROP_MODIFIED);
  t.flush();
  EXPECT_TRUE(t.st.writelog.empty());
  EXPECT_EQ(t.st.disk, disk);
}

TEST(BTree, EmptyingALeafFreesItAndItsParentEntry) {
  btree t(char_key(4, 0), 1024);
  for (uint32_t v = 1; v <= 128; v++)
    t.insert(be4(v), static_cast<int32_t>(v));
  t.flush(); // root 1 over node 2 (127 keys) and node 3 (key 128 alone)
  ASSERT_EQ(t.node(1)->ents.count, 2);
  ASSERT_TRUE(t.remove(be4(128), 128));
  t.flush();
  EXPECT_EQ(t.st.freelist, std::vector<int32_t>{3});
  auto root = t.node(1);
  ASSERT_EQ(root->ents.count, 1);
  EXPECT_EQ(root->ents.pointers[0], 2);
  EXPECT_EQ(t.check().size(), 127u);
  // The next node taken is the freed one: the split of the full leaf 2
  // puts its halves in node 3 and a new node 4, and frees node 2.
  t.insert(be4(500), 500);
  t.insert(be4(501), 501);
  t.flush();
  EXPECT_EQ(t.st.freelist, std::vector<int32_t>{2});
  root = t.node(1);
  ASSERT_EQ(root->ents.count, 2);
  EXPECT_EQ(root->ents.pointers, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(t.check().size(), 129u);
}

TEST(BTree, EmptyRootFindsNothing) {
  btree t(char_key(4, 0), 1024);
  const bytes k = text("abcd");
  EXPECT_TRUE(isnav_isempty(t.st, &t.c));
  EXPECT_FALSE(isnav_first(t.st, &t.c));
  EXPECT_FALSE(isnav_last(t.st, &t.c));
  EXPECT_FALSE(isnav_findge(t.st, &t.c, k.data()));
  EXPECT_FALSE(isnav_findgt(t.st, &t.c, k.data()));
  EXPECT_FALSE(isnav_next(t.st, &t.c));
  EXPECT_FALSE(isnav_relocate(t.st, &t.c));
  EXPECT_FALSE(t.remove(k, 1));
}

TEST(BTree, MissingEntryToDeleteRaisesNotFound) {
  btree t(char_key(4, ISKEY_DUPS), 1024);
  t.insert(text("aaaa"), 1);
  t.insert(text("aaaa"), 2);
  EXPECT_EQ(t.raised([&] { t.remove(text("aaaa"), 3); }), ISERR_NOTFOUND);
  EXPECT_EQ(t.raised([&] { t.remove(text("aaab"), 1); }), ISERR_NOTFOUND);
  EXPECT_TRUE(t.remove(text("aaaa"), 2));
}

// A partial compare length left from an earlier positioning must not make
// an insertion or deletion look at less than the whole key.
TEST(BTree, ChangesCompareTheWholeKey) {
  btree t(char_key(4, 0), 1024);
  t.insert(text("abcd"), 1);
  t.c.comparelen = 2;
  EXPECT_EQ(t.raised([&] { t.insert(text("abzz"), 2); }), 0);
  t.flush();
  t.c.comparelen = 2;
  EXPECT_EQ(t.raised([&] { t.remove(text("abzz"), 1); }), ISERR_NOTFOUND);
  ispath_drop(&t.c, ISDROP_MODIFIED);
  t.flush();
  EXPECT_EQ(t.check().size(), 2u);
}

// Many changes before one flush: no changed buffer is lost to the cache.
TEST(BTree, CacheKeepsChangedNodesUntilTheFlush) {
  btree t(char_key(4, 0), 64);
  std::mt19937 rng(3);
  std::set<uint32_t> keys;
  while (keys.size() < 3000) {
    uint32_t v = rng();
    if (keys.insert(v).second)
      t.insert(be4(v), static_cast<int32_t>(keys.size()));
  }
  t.flush();
  auto leaves = t.check();
  ASSERT_EQ(leaves.size(), keys.size());
  auto it = keys.begin();
  for (const leafentry& e : leaves)
    EXPECT_EQ(e.key, be4(*it++));
}
