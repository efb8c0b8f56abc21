// Costs of the core library's linear designs: fixed-step array growth and
// the byte-by-byte line index of a text file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "core/logerr.h"
#include "core/tarray.h"
#include "platform/testing/tempdrive.h"

namespace {

// The array is built anew in each pass, so growth from empty is always part of the time. Items are
// passes times elements, so the rates at 1000 and 10000 compare directly.
void ArrayAppend(benchmark::State& state) {
  for (auto _ : state) {
    TArray<long> a;
    for (long i = 0; i < state.range(0); ++i) a.Insert(static_cast<int32_t>(a.Count), i, 1);
    benchmark::DoNotOptimize(a.Data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ArrayAppend)->Arg(1000)->Arg(10000);

void TextFileIndex(benchmark::State& state) {
  plat_test::TempDrive drive('B');
  if (drive.root().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  {
    // The inner scope closes the stream, so the lines are flushed before the timed loop opens the
    // file.
    std::ofstream out(drive.host("lines.txt"), std::ios::binary);
    for (long i = 0; i < state.range(0); ++i) out << "Language=line " << i << "\r\n";
  }
  for (auto _ : state) {
    // Constructed in each pass, so opening the file is timed too.
    TLogerr f("B:\\LINES.TXT", 32, '\n');
    benchmark::DoNotOptimize(f.Lines->Count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TextFileIndex)->Arg(100)->Arg(10000);

}  // namespace
