// Message requests: raw reads from the file, cached reads, finished texts
// with arguments and an inclusion, and the mark-up parse.
#include <benchmark/benchmark.h>

#include <string>

#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "messages/tmessages.h"
#include "platform/dospath.h"
#include "platform/testing/scratchdir.h"

namespace {

// A catalogue of 500 messages of about 120 characters in a scratch directory.
class Fixture {
 public:
  // The messages, the format strings and the indexes the benchmarks use must agree on 500 entries.
  // The catalogue is written once, here, outside the timed loops.
  Fixture() {
    CatalogueImage im;
    im.Major = 1;
    im.Key = im.Modulus = static_cast<uint32_t>(ScramblerKey());
    for (int i = 0; i < 500; ++i)
      im.Texts.push_back("Message " + std::to_string(i) + ": %r%[pressure%] %1 of %2 bar," +
                         std::string(80, 'x') + "\r\nsecond line %@[3]");
    im.HasFormats = true;
    im.Formats.assign(500, "%s %5.2lf");
    std::string bytes, error;
    BuildCatalogue(im, &bytes, &error);
    dir_.write("B.MSG", bytes);
    path_ = plat::DosPath(dir_.host("B.MSG"));
  }
  const std::string& path() const { return path_; }

 private:
  // Declared before path_, so the directory exists first and is destroyed last; path_ points into
  // it.
  plat_test::ScratchDir dir_{"tolmix-bench"};
  std::string path_;
};

// The static is built on the first call and then shared. Each benchmark calls this before its
// loop, so building is not timed.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_GetRawFromFile(benchmark::State& state) {
  TMessages m(Shared().path().c_str(), static_cast<uint32_t>(ScramblerKey()));
  uint32_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.GetRaw(n));
    // 7 and 500 have no common factor, so all 500 messages are visited before one repeats: 0, 7,
    // ... 497, then 504 % 500 = 4.
    n = (n + 7) % 500;
  }
}
BENCHMARK(BM_GetRawFromFile);

void BM_GetRawCached(benchmark::State& state) {
  TMessages m(Shared().path().c_str(), static_cast<uint32_t>(ScramblerKey()));
  // Filled before the loop, so its cost stays out of the result.
  m.CacheAll();
  uint32_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.GetRaw(n));
    n = (n + 7) % 500;
  }
}
BENCHMARK(BM_GetRawCached);

void BM_GetTextWithArguments(benchmark::State& state) {
  TMessages m(Shared().path().c_str(), static_cast<uint32_t>(ScramblerKey()));
  uint32_t n = 0;
  for (auto _ : state) {
    // The arguments follow the stored format "%s %5.2lf": a string, then a double.
    benchmark::DoNotOptimize(m.GetText(n, "valve V3", 2.75));
    n = (n + 7) % 500;
  }
}
BENCHMARK(BM_GetTextWithArguments);

void BM_ParseMarkup(benchmark::State& state) {
  TMessages m(Shared().path().c_str(), 0);
  const std::string text = "%o%r%[Alarm%] on %u%[valve %i%[V3%]%] at %$ Courier]%[12 bar%] " + std::string(100, 'y');
  std::string buffer;
  for (auto _ : state) {
    // ParseMarkup gets a writable pointer, so every round starts from a fresh copy; that copy is
    // part of the measured time.
    buffer = text;
    benchmark::DoNotOptimize(m.ParseMarkup(&buffer[0]));
  }
}
BENCHMARK(BM_ParseMarkup);

}  // namespace
