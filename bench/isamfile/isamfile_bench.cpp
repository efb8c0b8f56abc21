// Cost of the engine's per-operation file work: a change that takes the
// exclusive header lock, reads the header again and writes it (isuniqueid),
// and a record lock taken and released.
#include "isam/btree/iskey.h"
#include "isam/engine/isentry.h"
#include "isam/file/islock.h"

#include <benchmark/benchmark.h>

#include <string>

#include "platform/testing/scratchdir.h"

namespace {

struct Table {
  plat_test::ScratchDir dir{"isambench"};
  int handle = -1;
  Table() {
    isamKey k{};
    k.nparts = 1;
    k.parts[0] = {0, 4, 2};
    handle = isbuild((dir.path + "/B").c_str(), 32, &k, ISINOUT);
  }
  ~Table() {
    iscloseall();
  }
};

void BM_HeaderChange(benchmark::State& state) {
  Table t;
  int32_t v;
  for (auto _ : state) benchmark::DoNotOptimize(isuniqueid(t.handle, &v));
}
BENCHMARK(BM_HeaderChange);

void BM_RecordLock(benchmark::State& state) {
  Table t;
  isfile* f = ishandlefile(t.handle);
  int32_t n = 1;
  for (auto _ : state) {
    isentry_run(f, ISC_SETTING, [&] {
      islock_record(f, n, false);
      islock_unrecord(f, n);
    });
    n = n % 1000 + 1;
  }
}
BENCHMARK(BM_RecordLock);

}  // namespace

BENCHMARK_MAIN();
