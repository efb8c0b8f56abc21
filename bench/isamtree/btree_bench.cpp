// Index tree speed over an in-memory node store: inserting, finding and
// stepping, for plain and fully compressed nodes of 1024 bytes.
#include "isam/btree/isgrow.h"
#include "isam/btree/isnav.h"
#include "isam/btree/isshrink.h"
#include "isam/btree/ispath.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Keeps each node as 1024 bytes in a map under its number. Numbers start at 1 and are not used
// again, as give() does nothing. Reading a node that was never written throws from at().
class memstore : public isnodestore {
public:
  int32_t nodesize() const override { return 1024; }
  void read(int32_t n, uint8_t* b) override { std::memcpy(b, disk.at(n).data(), 1024); }
  void write(int32_t n, const uint8_t* b) override { disk[n].assign(b, b + 1024); }
  int32_t take() override { return ++highest; }
  void give(int32_t) override {}
  [[noreturn]] void raise(int) override { throw std::runtime_error("raise"); }
  std::map<int32_t, std::vector<uint8_t>> disk;
  int32_t highest = 0;
};

struct tree {
  memstore st;
  iscursor c;
  explicit tree(int16_t flags) {
    isamKey* k = new isamKey{};
    k->flags = flags;
    k->nparts = 1;
    k->parts[0] = {0, 12, ISKIND_CHAR};
    iskey_initcursor(&c, k, 4);
    // The root is written before ispath_setroot gets its number, so a read of that node finds it
    // in the store.
    int32_t root = st.take();
    std::vector<uint8_t> empty(1024, 0);
    empty[1] = 2;
    st.write(root, empty.data());
    ispath_setroot(st, &c, root);
  }
};

// The fixed seed gives the same keys in each run. A number of 42 becomes K00000042 and three
// spaces; snprintf's terminator lands on byte 9 and is replaced by a space. Random numbers may
// repeat, which is why both variants allow duplicates.
std::vector<std::vector<uint8_t>> keys(size_t n) {
  std::mt19937 rng(1);
  std::vector<std::vector<uint8_t>> out(n, std::vector<uint8_t>(12, ' '));
  for (auto& k : out) {
    snprintf(reinterpret_cast<char*>(k.data()), 12, "K%08u", static_cast<unsigned>(rng() % 100000000));
    k[9] = ' ';
  }
  return out;
}

const int16_t kCompressed = ISKEY_DUPS | ISKEY_DUPCOMP | ISKEY_LEADCOMP | ISKEY_TRAILCOMP;

void BM_Insert(benchmark::State& state) {
  const auto ks = keys(10000);
  for (auto _ : state) {
    // A new tree for each iteration, built within the timed loop, so its set-up is part of the
    // result.
    tree t(static_cast<int16_t>(state.range(0) ? kCompressed : int16_t{ISKEY_DUPS}));
    int32_t rec = 1;
    for (const auto& k : ks) {
      isgrow_insert(t.st, &t.c, k.data(), rec++);
      // rec already names the next record here, so the first flush follows 49 inserts and the
      // later ones each 50.
      if (rec % 50 == 0)
        ispath_flush(t.st, &t.c);
    }
    ispath_flush(t.st, &t.c);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Insert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindAndStep(benchmark::State& state) {
  const auto ks = keys(10000);
  tree t(static_cast<int16_t>(state.range(0) ? kCompressed : int16_t{ISKEY_DUPS}));
  int32_t rec = 1;
  for (const auto& k : ks)
    isgrow_insert(t.st, &t.c, k.data(), rec++);
  ispath_flush(t.st, &t.c);
  size_t i = 0;
  for (auto _ : state) {
    // One iteration is a find of a stored key and up to ten steps, fewer at the end of the index.
    bool ok = isnav_findge(t.st, &t.c, ks[i++ % ks.size()].data());
    for (int s = 0; ok && s < 10; s++)
      ok = isnav_next(t.st, &t.c);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_FindAndStep)->Arg(0)->Arg(1);

} // namespace
