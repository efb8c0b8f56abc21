// Fifty learners' clients at once against the data server over loopback,
// on tables made by the table builder and kept with the record engine. Each
// client runs identification, open, start, read, rewrite and an upload of
// its score file in a loop for a bounded time. Reports requests per second
// and the 50th and 99th percentile of one request's latency; the run fails
// when a request failed or a learner's record or score file is not what its
// client last wrote (read back with the engine after the run).
#include <benchmark/benchmark.h>

#include "tools/dataserver/testkit/load.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

void BM_FiftyLearners(benchmark::State& state) {
  for (auto _ : state) {
    dstest::ScratchDir scratch;
    dstest::LoadOptions options;
    options.clients = 50;
    options.runFor = std::chrono::seconds(3);
    dstest::LoadFigures f;
    std::string error;
    if (!dstest::RunLoad(scratch.path, options, &f, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.counters["requests_per_s"] = static_cast<double>(f.requests) / f.seconds;
    state.counters["p50_us"] = f.p50Us;
    state.counters["p99_us"] = f.p99Us;
    state.counters["requests"] = static_cast<double>(f.requests);
    for (const dstest::KindFigures& k : f.kinds) {
      state.counters[k.kind + "_p50_us"] = k.p50Us;
      state.counters[k.kind + "_p99_us"] = k.p99Us;
    }
    state.counters["failed"] = f.failures;
    state.counters["lost_updates"] = f.lost;
    if (f.failures || f.lost) state.SkipWithError(f.firstProblem.c_str());
  }
}
BENCHMARK(BM_FiftyLearners)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
