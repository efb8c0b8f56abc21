// Record engine throughput: inserts, keyed reads, rewrites and deletes
// with re-inserts on a table of 64-byte records with a long primary key, in
// a scratch directory; shared use (every operation takes the header lock
// and reads the header) and exclusive use; rebuilding a whole table.
#include "isam/isam.h"
#include "isam/iskey.h"
#include "isam/btree/iskey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/scratchdir.h"

namespace {

constexpr int kRecLen = 64;

class Table {
 public:
  explicit Table(bool exclusive = false) {
    isamKey k{};
    k.nparts = 1;
    k.parts[0] = {0, 4, ISKIND_LONG};
    h_ = isbuild((dir_.path + "/B").c_str(), kRecLen, &k, ISINOUT | (exclusive ? ISEXCLLOCK : 0));
  }
  ~Table() {
    isclose(h_);
  }
  int handle() const { return h_; }
  void sethandle(int h) { h_ = h; }
  std::string path(const char* name) const { return dir_.host(name); }
  bool write(int32_t id, char fill = 0) {
    char r[kRecLen] = {};
    std::fill(r + 4, r + kRecLen, fill);
    isputlong(id, r);
    return iswrite(h_, r) == 0;
  }
  bool rewrite(int32_t id, char fill) {
    char r[kRecLen] = {};
    std::fill(r + 4, r + kRecLen, fill);
    isputlong(id, r);
    return isrewrite(h_, r) == 0;
  }
  bool remove(int32_t id) {
    char r[kRecLen] = {};
    isputlong(id, r);
    return isdelete(h_, r) == 0;
  }

 private:
  plat_test::ScratchDir dir_{"isambench"};
  int h_ = -1;
};

// Shuffled keys 0 .. n-1.
std::vector<int32_t> keys(int n) {
  std::vector<int32_t> k(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) k[static_cast<size_t>(i)] = i;
  std::shuffle(k.begin(), k.end(), std::mt19937(42));
  return k;
}

void BM_Insert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<int32_t> k = keys(n);
  for (auto _ : state) {
    state.PauseTiming();
    {
      Table t(state.range(1) != 0);
      state.ResumeTiming();
      for (int32_t id : k)
        if (!t.write(id)) state.SkipWithError("write failed");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// Second argument: 0 shared with manual locking, 1 exclusive.
BENCHMARK(BM_Insert)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

void BM_ReadEqual(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Table t(state.range(1) != 0);
  for (int32_t id : keys(n)) t.write(id);
  const std::vector<int32_t> k = keys(n);
  size_t i = 0;
  char r[kRecLen] = {};
  for (auto _ : state) {
    isputlong(k[i++ % k.size()], r);
    if (isread(t.handle(), r, ISEQUAL) != 0) state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadEqual)->Args({10000, 0})->Args({10000, 1});

void BM_ReadNext(benchmark::State& state) {
  Table t;
  for (int32_t id : keys(10000)) t.write(id);
  char r[kRecLen] = {};
  isread(t.handle(), r, ISFIRST);
  for (auto _ : state)
    if (isread(t.handle(), r, ISNEXT) != 0) isread(t.handle(), r, ISFIRST);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadNext);

// A change of a record in place: its slot only (the key stays).
void BM_Rewrite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Table t(state.range(1) != 0);
  for (int32_t id : keys(n)) t.write(id);
  const std::vector<int32_t> k = keys(n);
  size_t i = 0;
  for (auto _ : state) {
    const int32_t id = k[i % k.size()];
    ++i;
    if (!t.rewrite(id, static_cast<char>(i))) state.SkipWithError("rewrite failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rewrite)->Args({10000, 0})->Args({10000, 1});

// A delete and the write of the same key again: two changes of a leaf, the
// slot and the free list.
void BM_DeleteInsert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Table t(state.range(1) != 0);
  for (int32_t id : keys(n)) t.write(id);
  const std::vector<int32_t> k = keys(n);
  size_t i = 0;
  for (auto _ : state) {
    const int32_t id = k[i++ % k.size()];
    if (!t.remove(id) || !t.write(id, 'x')) state.SkipWithError("delete or write failed");
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DeleteInsert)->Args({10000, 0})->Args({10000, 1});

// A table of 10000 records written in shuffled key order, rebuilt in key
// order: argument 0 copies the records into an empty copy (iscopyrecs, one
// change), 1 clusters the table (iscluster, the copy loaded in
// one change and swapped in).
void BM_Rebuild(benchmark::State& state) {
  const int n = 10000;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Table t(true);
      for (int32_t id : keys(n)) t.write(id);
      state.ResumeTiming();
      if (state.range(0) == 0) {
        const int c = isbuildlike(t.handle(), t.path("C").c_str());
        if (c < 0 || iscopyrecs(c, t.handle(), nullptr) != 0) state.SkipWithError("copy failed");
        isclose(c);
      } else {
        const int c = iscluster(t.handle(), nullptr);
        if (c < 0) state.SkipWithError("cluster failed");
        t.sethandle(c);
      }
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Rebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

