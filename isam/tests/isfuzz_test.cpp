// Tables damaged at random, one byte or one block of the index or data
// file, for each key layout: open, check, a bounded walk of every index, a
// few changes and close each end with an answer (a record, the end of the
// table, an engine error or the checker's report) within a bounded number
// of calls, and nothing undefined happens. Seeded: a failure names its
// layout and round and comes back the same. TOLMIX_FUZZ_ROUNDS sets the
// rounds per layout (default 60), TOLMIX_FUZZ_SEED the seed.
#include "isam/tests/isrw_fixture.h"

#include "isam/ischeck.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#define ISFUZZ_HEAP 1
#endif
#endif

namespace {

using Bytes = std::vector<uint8_t>;

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

struct layout {
  const char* name;
  int reclen;           // 0: index-only
  std::vector<isamKey> keys;
  bool masked = false;
};

isamKey key(std::initializer_list<iskeypart> parts, int16_t flags = 0) {
  isamKey k{};
  k.flags = flags;
  for (const iskeypart& p : parts) k.parts[k.nparts++] = p;
  return k;
}

// Every key layout the engine allows, each in a table of its own.
std::vector<layout> layouts() {
  const int16_t comp = ISKEY_DUPCOMP | ISKEY_LEADCOMP | ISKEY_TRAILCOMP;
  return {
      {"long", kRecLen, {key({{0, 4, ISKIND_LONG}})}},
      {"char with duplicates", kRecLen,
       {key({{0, 4, ISKIND_LONG}}), key({{4, 8, ISKIND_CHAR}}, ISKEY_DUPS)}},
      {"compressed", kRecLen,
       {key({{0, 4, ISKIND_LONG}}), key({{4, 24, ISKIND_CHAR}}, ISKEY_DUPS | comp)}},
      {"parts of every kind", kRecLen,
       {key({{0, 4, ISKIND_LONG}}),
        key({{4, 2, ISKIND_INT}, {6, 2, ISKIND_MINT}, {8, 4, ISKIND_FLOAT},
             {12, 8, ISKIND_DOUBLE}, {20, 4, ISKIND_MLONG}, {24, 8, ISKIND_STRING},
             {4, 8, ISKIND_CHAR | ISKIND_DESC}},
            ISKEY_DUPS | ISKEY_NULLTEST)}},
      {"zero-length part", kRecLen,
       {key({{0, 4, ISKIND_LONG}, {8, 0, ISKIND_CHAR}}), key({{8, 0, ISKIND_CHAR}}, ISKEY_DUPS | comp)}},
      {"masked", kRecLen, {key({{0, 4, ISKIND_LONG}}), key({{4, 8, ISKIND_CHAR}}, ISKEY_DUPS)}, true},
      {"index-only", 0, {key({{0, 4, ISKIND_LONG}, {4, 8, ISKIND_CHAR}})}},
      {"no primary key", kRecLen, {isamKey{}, key({{4, 8, ISKIND_CHAR}}, ISKEY_DUPS)}},
  };
}

// What a damaged table may answer: engine errors, a transfer past the end
// of a file, and (a header that claims a record length for an index-only
// table) a data file that is not there.
const std::set<int> kAnswers = {0,          ISEDUPL,    ISEBADARG,  ISEBADKEY, ISEBADFILE,
                                ISELOCKED,  ISEKEXISTS, ISEENDFILE, ISENOREC,  ISENOCURR,
                                ISENOPRIM,  EIO,        EFBIG,      EINVAL,    ENOSPC,
                                ENOENT};

class FuzzTest : public RecordTest {
 protected:
  // Builds the layout's table with records, some of them deleted, and
  // keeps its files' bytes.
  void make(const layout& l) {
    const std::string name = path("F");
    int h = isbuild(name.c_str(), l.reclen, &l.keys[0], ISINOUT | ISEXCLLOCK | (l.masked ? ISMASKED : 0));
    ASSERT_GE(h, 0) << iserror;
    for (size_t i = 1; i < l.keys.size(); ++i)
      ASSERT_EQ(isaddindex(h, &l.keys[i]), 0) << l.name << " index " << i << ": " << iserror;
    for (int32_t id = 1; id <= kRecords; ++id) {
      if (l.masked) issetmask(h, id % 4 == 0 ? 2 : 0);
      ASSERT_EQ(iswrite(h, record(id).data()), 0) << id << " " << iserror;
    }
    // Record n is id n; deletions fill the slot free list.
    for (int32_t id = 5; id <= kRecords; id += 9) {
      int rc = l.reclen ? isdelrec(h, id) : isdelete(h, record(id).data());
      ASSERT_EQ(rc, 0) << id << " " << iserror;
    }
    ASSERT_EQ(isclose(h), 0);
    idx_ = bytes(name + ".idx");
    dat_ = l.reclen ? bytes(name + ".dat") : Bytes{};
  }

  // Record id: names repeat, so that indexes with duplicates have them.
  static Rec record(int32_t id) {
    Rec r = rec(id, id % 3 ? "alpha" : "beta", "payload");
    isputint(static_cast<int>(id % 5), r.b + 4);
    return r;
  }

  static void put(const std::string& file, const Bytes& b) {
    ::truncate(file.c_str(), 0);
    poke(file, 0, b);
  }

  // One call's answer: its error must be one a damaged table may give.
  void answer(int rc, const std::string& what, const std::string& call) {
    if (rc == 0 || rc == 1) return;   // 1: the checker's report
    if (!kAnswers.count(iserror)) {
      ADD_FAILURE() << what << ": " << call << " ended with " << iserror;
    }
  }

  // Open, check, walk every index, change and close: each step a bounded
  // number of calls.
  void exercise(const layout& l, const std::string& what) {
    int h = isopen(path("F").c_str(), ISINOUT | ISMANULOCK);
    answer(h >= 0 ? 0 : -1, what, "open");
    if (h < 0) return;
    ischeckreport report;
    answer(ischeck(h, &report), what, "check");
    // A walk reads each entry at most once: the records written bound it.
    const int bound = 2 * kRecords + 2;
    for (const isamKey& k : l.keys) {
      Rec r = rec(0);
      int rc = isstart(h, &k, 0, r.data(), ISFIRST);
      answer(rc, what, "start");
      if (rc != 0) continue;
      int calls = 0;
      for (int mode = ISFIRST;; mode = ISNEXT) {
        if (++calls > bound) {
          ADD_FAILURE() << what << ": a walk read more than " << bound << " records";
          break;
        }
        rc = isread(h, r.data(), mode);
        if (rc != 0) {
          answer(rc, what, "read");
          break;
        }
      }
      rc = isread(h, r.data(), ISLAST);
      answer(rc, what, "read last");
      for (int i = 0; rc == 0 && i < 5; ++i) answer(rc = isread(h, r.data(), ISPREV), what, "read previous");
    }
    Rec w = rec(kRecords + 1, "gamma", "new");
    answer(iswrite(h, w.data()), what, "write");
    Rec k = rec(3);
    answer(isread(h, k.data(), ISEQUAL), what, "read equal");
    answer(isrewcurr(h, rec(3, "delta").data()), what, "rewrite current");
    answer(isdelcurr(h), what, "delete current");
    answer(isrewrec(h, 2, rec(2, "eps").data()), what, "rewrite by number");
    answer(isdelrec(h, 4), what, "delete by number");
    answer(ischeck(h, &report), what, "check again");
    answer(isclose(h), what, "close");
  }

  static constexpr int kRecords = 160;
  Bytes idx_, dat_;
};

TEST_F(FuzzTest, DamagedTablesAnswerWithinBounds) {
  const long rounds = envNumber("TOLMIX_FUZZ_ROUNDS", 60);
  const unsigned seed = static_cast<unsigned>(envNumber("TOLMIX_FUZZ_SEED", 20261219));
  issetwait(20, 20);
  isfatalhook([](const char*) {});
  long cases = 0;
  const auto started = std::chrono::steady_clock::now();
  for (const layout& l : layouts()) {
    ASSERT_EQ(iscloseall(), 0);
    iserase(path("F").c_str());
    make(l);
    if (HasFatalFailure()) return;
    std::mt19937 rng(seed);
    for (long round = 0; round < rounds; ++round, ++cases) {
      Bytes idx = idx_, dat = dat_;
      const bool onData = !dat.empty() && rng() % 3 == 0;
      Bytes& b = onData ? dat : idx;
      std::ostringstream what;
      what << l.name << ", round " << round << ": " << (onData ? ".dat" : ".idx");
      if (rng() % 2) {
        size_t at = rng() % b.size();
        uint8_t v = static_cast<uint8_t>(rng());
        what << " byte " << at << " = " << int(v);
        b[at] = v;
      } else {
        size_t len = 1 + rng() % 64, at = rng() % b.size();
        const bool zero = rng() % 2;
        what << " block " << at << "+" << len << (zero ? " zero" : " random");
        for (size_t i = at; i < std::min(b.size(), at + len); ++i)
          b[i] = zero ? 0 : static_cast<uint8_t>(rng());
      }
      put(path("F.idx"), idx);
      if (!dat_.empty()) put(path("F.dat"), dat);
      exercise(l, what.str());
      ASSERT_EQ(iscloseall(), 0);
      if (HasFailure()) return;
    }
  }
  isfatalhook(nullptr);
#ifdef ISFUZZ_HEAP
  // Nothing sized by a damaged number: the heap stays within what tables
  // of this size justify.
  EXPECT_LT(__sanitizer_get_heap_size(), size_t(512) << 20);
#endif
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("[ fuzz     ] %ld damaged tables in %.1f s, seed %u\n", cases, seconds, seed);
}

}  // namespace
