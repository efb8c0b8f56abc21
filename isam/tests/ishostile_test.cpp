// Tables damaged in one place, and calls that reach the engine's limits:
// every answer is a record, the end of the table, 105 or the checker's
// report, within a bounded number of calls, and nothing undefined happens.
#include "isam/tests/isrw_fixture.h"

#include "isam/btree/isbe.h"
#include "isam/ischeck.h"

#include <unistd.h>

#include <set>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kNode = 1024;

class HostileTest : public RecordTest {
 protected:
  // A table of n records under the id index (ids 1 .. n written in order).
  int records(int n, const std::string& name = "R") {
    isamKey k = idKey();
    int h = table(k, ISINOUT, name);
    for (int32_t id = 1; id <= n; ++id) write(h, rec(id, "n"));
    return h;
  }

  // The B-tree nodes of an index file at a level, by number.
  static std::vector<int> treeNodes(const Bytes& idx, int level) {
    std::vector<int> out;
    for (size_t n = 2; n * kNode <= idx.size(); ++n) {
      const uint8_t* b = idx.data() + (n - 1) * kNode;
      if (b[kNode - 3] != 0 || b[kNode - 2] != level) continue;
      if (isbe_get2(b) < 2 + 3 * 8) continue;
      out.push_back(static_cast<int>(n));
    }
    return out;
  }

  // Reads the whole table in one direction with a bound on the calls; the
  // ids read, and the error the walk ended with.
  struct walk {
    std::vector<int32_t> ids;
    int error = 0;
    bool bounded = true;
  };
  static walk readAll(int h, int first, int step, int bound) {
    walk w;
    Rec r = rec(0);
    for (int mode = first, calls = 0;; mode = step) {
      if (++calls > bound) {
        w.bounded = false;
        return w;
      }
      if (isread(h, r.data(), mode) != 0) {
        w.error = iserror;
        return w;
      }
      w.ids.push_back(r.id());
    }
  }
};

// One key of a leaf, or one separator of an inner node, set higher than
// every other: sequential reads in both directions still end, never go
// back on themselves, and visit each record at most once.
TEST_F(HostileTest, DisorderedIndexNodeEndsTheWalk) {
  struct place {
    const char* what;
    int level;
    int entry;
  };
  for (place p : {place{"leaf, first key", 0, 0}, place{"leaf, middle key", 0, 5},
                  place{"inner, first separator", 1, 0}, place{"inner, second separator", 1, 1}}) {
    SCOPED_TRACE(p.what);
    ASSERT_EQ(iscloseall(), 0);
    std::string name = std::string("D") + std::to_string(p.level) + std::to_string(p.entry);
    ASSERT_GE(records(305, name), 0);
    ASSERT_EQ(iscloseall(), 0);
    Bytes idx = bytes(path(name + ".idx"));
    std::vector<int> nodes = treeNodes(idx, p.level);
    EXPECT_FALSE(nodes.empty());
    if (nodes.empty()) continue;
    poke(path(name + ".idx"), long(nodes[0] - 1) * kNode + 2 + p.entry * 8, {0x7F, 0xFF, 0xFF, 0xF0});
    int h = reopen(name);
    for (auto [first, step] : {std::pair{ISFIRST, ISNEXT}, std::pair{ISLAST, ISPREV}}) {
      walk w = readAll(h, first, step, 1000);
      EXPECT_TRUE(w.bounded);
      if (!w.bounded) continue;
      EXPECT_TRUE(w.error == ISEENDFILE || w.error == ISEBADFILE) << w.error;
      std::set<int32_t> seen(w.ids.begin(), w.ids.end());
      EXPECT_EQ(seen.size(), w.ids.size());
      for (size_t i = 1; i < w.ids.size(); ++i)
        EXPECT_TRUE(step == ISNEXT ? w.ids[i] > w.ids[i - 1] : w.ids[i] < w.ids[i - 1])
            << "read " << i << ": " << w.ids[i - 1] << " then " << w.ids[i];
    }
  }
}

// Key parts of length 0 are allowed; with one alone, or beside others, every
// call works on the key as if the part were not there.
TEST_F(HostileTest, ZeroLengthKeyParts) {
  struct layout {
    const char* what;
    isamKey key;
  };
  isamKey alone{};
  alone.nparts = 1;
  alone.parts[0] = {0, 0, ISKIND_CHAR};
  isamKey beside = idKey(ISKEY_DUPS);
  beside.nparts = 2;
  beside.parts[1] = {4, 0, ISKIND_CHAR};
  isamKey compressed = alone;
  compressed.flags = ISKEY_DUPS | ISKEY_LEADCOMP | ISKEY_TRAILCOMP | ISKEY_DUPCOMP;
  for (const layout& l : {layout{"alone", alone}, layout{"beside a long", beside},
                          layout{"compressed", compressed}}) {
    SCOPED_TRACE(l.what);
    ASSERT_EQ(iscloseall(), 0);
    int h = table(l.key, ISINOUT, std::string("Z") + l.what[0]);
    ASSERT_GE(h, 0);
    Rec r = rec(1, "a");
    int first = iswrite(h, r.data());
    int second = iswrite(h, rec(2, "b").data());
    if (l.key.flags & ISKEY_DUPS) {
      EXPECT_EQ(first, 0);
      EXPECT_EQ(second, 0);
    } else {
      EXPECT_EQ(first, 0);
      EXPECT_EQ(second, -1);   // an empty key is a duplicate of every other
      EXPECT_EQ(iserror, ISEDUPL);
    }
    walk w = readAll(h, ISFIRST, ISNEXT, 10);
    EXPECT_EQ(w.error, ISEENDFILE);
    EXPECT_EQ(w.ids.size(), (l.key.flags & ISKEY_DUPS) ? 2u : 1u);
    r = rec(1);
    EXPECT_EQ(isread(h, r.data(), ISEQUAL), 0);
    EXPECT_EQ(isrewcurr(h, rec(1, "c").data()), 0);
    // By primary key only where the first index is unique (else 127).
    const bool dups = (l.key.flags & ISKEY_DUPS) != 0;
    EXPECT_EQ(isrewrite(h, rec(1, "d").data()), dups ? -1 : 0);
    EXPECT_EQ(isdelete(h, rec(1).data()), dups ? -1 : 0);
    EXPECT_EQ(isdelcurr(h), dups ? 0 : -1);
    ischeckreport report;
    EXPECT_EQ(ischeck(h, &report), 0);
    EXPECT_TRUE(report.faults.empty());
  }
}

// The header's highest record and node numbers against the files: the
// last value the files hold opens, one more is 105 at open; neither a
// check nor a write then sizes anything by the damaged number.
TEST_F(HostileTest, HighestNumbersBoundedByTheFiles) {
  ASSERT_GE(records(20), 0);
  ASSERT_EQ(iscloseall(), 0);
  const Bytes idx = bytes(path("R.idx")), dat = bytes(path("R.dat"));
  const int32_t slots = static_cast<int32_t>(bytes(path("R.dat")).size() / (kRecLen + 1));
  const int32_t nodes = static_cast<int32_t>(idx.size() / kNode);
  ASSERT_EQ(isbe_get4(idx.data() + 33), static_cast<uint32_t>(slots));
  auto put = [&](int at, uint32_t v) {
    Bytes b(4);
    isbe_put4(v, b.data());
    poke(path("R.idx"), at, b);
  };
  struct bound {
    const char* what;
    int at;
    uint32_t value;
    bool opens;
  };
  for (bound b : {bound{"records as held", 33, uint32_t(slots), true},
                  bound{"one record more", 33, uint32_t(slots + 1), false},
                  bound{"records damaged", 33, 0x01000000u, false},
                  bound{"nodes as held", 37, uint32_t(nodes), true},
                  bound{"one node more", 37, uint32_t(nodes + 1), false},
                  bound{"nodes damaged", 37, 0x00FFFFFFu, false}}) {
    SCOPED_TRACE(b.what);
    ASSERT_EQ(::truncate(path("R.dat").c_str(), 0), 0);
    poke(path("R.dat"), 0, dat);
    poke(path("R.idx"), 0, idx);
    // The journal of the change before belongs to the files replaced.
    ::unlink(path("R.jnl").c_str());
    put(b.at, b.value);
    int h = isopen(path("R").c_str(), ISINOUT);
    if (!b.opens) {
      EXPECT_EQ(h, -1);
      EXPECT_EQ(iserror, ISEBADFILE);
      continue;
    }
    ASSERT_GE(h, 0);
    ischeckreport report;
    EXPECT_EQ(ischeck(h, &report), 0);
    EXPECT_TRUE(report.faults.empty());
    EXPECT_EQ(iswrite(h, rec(21).data()), 0);
    EXPECT_EQ(isclose(h), 0);
  }
}

// A deleted slot that never reached the free slot list (a deletion cut
// short after its marker) is reported as a leak.
TEST_F(HostileTest, CheckerReportsADeletedSlotOffTheFreeList) {
  isamKey none = noKey();
  int h = table(none);
  for (int32_t id = 1; id <= 3; ++id) write(h, rec(id));
  ASSERT_EQ(isclose(h), 0);
  poke(path("R.dat"), 2 * (kRecLen + 1) - 1, {0x00});   // slot 2's marker
  h = reopen();
  ischeckreport report;
  EXPECT_EQ(ischeck(h, &report), 0);
  EXPECT_TRUE(report.faults.empty());
  EXPECT_EQ(report.leaks, std::vector<std::string>{"slot 2: deleted but not on the free slot list"});
  EXPECT_EQ(report.liverecords, 2);
}

}  // namespace
