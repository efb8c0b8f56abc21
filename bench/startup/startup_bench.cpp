// Start-up of the program to its shown main window against the start-up of
// an empty Qt window, each a process of its own on the offscreen platform,
// interleaved round by round. The product is made in a scratch folder with
// the catalogue builder. Prints both medians and their ratio.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "tools/catalogue/catalogue_source.h"
#include "tools/userdb/entries.h"
#include "tools/userdb/userdb.h"

// Handed to posix_spawn, so the probes see the variables set with setenv in this process.
extern char** environ;

namespace {

// Set by MakeProduct, which must run before Write or a benchmark uses it.
std::string g_dir;

// rel is relative to g_dir; missing parent folders are made, and an existing file is replaced.
void Write(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = g_dir + "/" + rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every number from 0 to count - 1 first gets a filler such as "Text 3", then the listed texts
// replace theirs. Each listed number must be below count, since it is used as an index unchecked.
// The result goes through the source parser and the builder, and a failure of either ends the
// process.
void WriteCatalogue(const std::string& rel, int count, const std::vector<std::pair<int, std::string>>& texts) {
  std::vector<std::string> all(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) all[size_t(i)] = "Text " + std::to_string(i);
  for (const auto& [n, t] : texts) all[size_t(n)] = t;
  std::string source = "key = default\ndate = 2026-12-18 12:00:00\nversion = 1.0\n\n";
  for (int i = 0; i < count; ++i) source += "[" + std::to_string(i) + "]\n" + all[size_t(i)] + "\n";
  CatalogueImage image;
  SourceError error;
  std::string bytes, why;
  if (!ParseCatalogueSource(source, uint32_t(ScramblerKey()), &image, &error) ||
      !BuildCatalogue(image, &bytes, &why)) {
    std::fprintf(stderr, "%s: cannot build\n", rel.c_str());
    std::exit(1);
  }
  Write(rel, bytes);
}

void MakeProduct() {
  // mkdtemp replaces the X letters in place, so this must be a writable array and not a pointer to
  // a literal.
  char tmpl[] = "/tmp/tolmix-startup-XXXXXX";
  if (!::mkdtemp(tmpl)) std::exit(1);
  g_dir = tmpl;
  // Qt's runtime folder of the probes lives and goes with the product.
  const std::string runtime = g_dir + "/runtime";
  ::mkdir(runtime.c_str(), 0700);
  // Set before the first probe is spawned, because a child takes its environment at that moment.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  Write("TOLMIX.INI", "Language=EN\nIPserv=127.0.0.1\nFlag=-i\n");
  Write("PRODUCT.DAT", "[Chemistry][f2][DATA][CHEM.EXE][1100:0100][f6][f7][EN]\n");
  for (const char* lang : {"EN", "FR", "DE"})
    WriteCatalogue(std::string("MSG/") + lang + "/COMMON.MSG", 116,
                   {{0, std::string("Language (") + lang + ")"}, {1, "Chemistry"}, {2, "SPLASH"},
                    {5, "%1"}, {7, "%1 %2.%3"}, {107, "TOPICS"}, {108, "ABOUTME"}, {109, "RESET"}});
  WriteCatalogue("MSG/EN/MSGBOX.MSG", 8, {{2, "OK"}});
  WriteCatalogue("MSG/EN/VTE.MSG", 12, {});
  WriteCatalogue("MSG/SND.MSG", 24, {});
  // The learner tables the browser lists, as a course has them.
  const std::string tables = g_dir + "/DATA/CHEM/EN";
  std::filesystem::create_directories(tables);
  userdb::UserDb db(tables);
  std::istringstream bulk("group;1;Morning\nuser;1;1;ANNA;ResumeState=-1\n");
  std::vector<userdb::Entry> entries;
  std::string error;
  // The order matters: the tables are created, then the bulk text is parsed into entries, then
  // these are added. The first step that fails stops the chain and leaves its message in error.
  if (!db.Create(&error) || !userdb::ParseBulk(bulk, ScramblerKey(), &entries, &error) ||
      !db.Add(entries, &error)) {
    std::fprintf(stderr, "startup_bench: error: the learner tables: %s\n", error.c_str());
    std::exit(1);
  }
}

// Wall time of one probe process, in milliseconds; negative on failure.
double RunProbe(const std::vector<std::string>& args) {
  // The pointers refer to the strings in args, which outlive the call. posix_spawn takes non-const
  // pointers but does not change the text, and needs the closing null pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // STARTUP_PROBE is the path of the executable; args[0] is only the name the child sees. With no
  // file actions or attributes given, the child shares this process's output streams.
  if (posix_spawn(&pid, STARTUP_PROBE, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // Waiting for the exit means the time covers the probe's shutdown as well as its start. A signal
  // or a nonzero status counts as failure.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The value a fraction q of the way through the sorted values (0.5: the median).
double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  // Adding 0.5 rounds to the nearest index. For 20 values the median is at 0.5 * 19 + 0.5 = 10,
  // the upper of the two middle ones, and the quarters fall on indexes 5 and 14. The vector is
  // taken by value, so the caller's order is kept.
  return v.empty() ? 0 : v[size_t(q * double(v.size() - 1) + 0.5)];
}
double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

void BM_StartupToShownWindow(benchmark::State& state) {
  std::vector<double> empty, program;
  for (auto _ : state) {
    // Both probes run in every round, so a slow spell of the machine tends to affect both medians
    // alike.
    const double e = RunProbe({"startup_probe", "empty"});
    const double p = RunProbe({"startup_probe", "program", g_dir});
    if (e < 0 || p < 0) {
      state.SkipWithError("a probe failed");
      return;
    }
    empty.push_back(e);
    program.push_back(p);
    // The library expects seconds and the probes report milliseconds.
    state.SetIterationTime((e + p) / 1000.0);
  }
  const double me = Median(empty), mp = Median(program);
  state.counters["empty_ms"] = me;
  state.counters["program_ms"] = mp;
  state.counters["ratio"] = me > 0 ? mp / me : 0;
  std::printf("rounds %zu: empty Qt window %.1f ms, program %.1f ms (medians), ratio %.2f\n",
              empty.size(), me, mp, me > 0 ? mp / me : 0);
  std::printf("  middle half: empty Qt window %.1f to %.1f ms, program %.1f to %.1f ms\n",
              Quantile(empty, 0.25), Quantile(empty, 0.75), Quantile(program, 0.25),
              Quantile(program, 0.75));
}
// The fixed count gives 20 rounds without trial runs to find a number of iterations. Manual time
// is needed because the work happens in child processes.
BENCHMARK(BM_StartupToShownWindow)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Overrides any value from the caller, so the probes open no window on a real display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  MakeProduct();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only after the benchmarks have run, since the program probe starts from this folder.
  std::filesystem::remove_all(g_dir);
  return 0;
}
