// Fifty learners' clients at once against the data server over loopback,
// each running identification, open, start, read, rewrite and an upload of
// its score file in a loop for a bounded time. Reports requests per second
// and the 50th and 99th percentile of one request's latency, and checks
// that no request failed and that every learner's record ends as its client
// last wrote it.
//
// The tables are kept with the record engine when it can write them;
// otherwise the bench runs on tables in memory and says so in its label.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "isam/isam.h"
#include "isam/iskey.h"
#include "isam/rmisam.h"
#include "tools/dataserver/dsengine.h"
#include "tools/dataserver/dsserver.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

constexpr int kClients = 50;
constexpr auto kRunFor = std::chrono::seconds(3);
using Clock = std::chrono::steady_clock;

std::string LearnerName(int n) { return "L" + std::to_string(n); }

bool BuildEngineTables(const std::string& dir) {
  isamKey g{};
  g.nparts = 1;
  g.parts[0] = iskeypart{4, 4, ISKIND_LONG};
  isamKey u{};
  u.nparts = 2;
  u.parts[0] = iskeypart{8, 4, ISKIND_LONG};
  u.parts[1] = iskeypart{4, 4, ISKIND_LONG};
  int hg = isbuild((dir + "/GROUP").c_str(), ds::rec::GroupLength, &g, ISINOUT);
  int hu = isbuild((dir + "/USERS").c_str(), ds::rec::UserLength, &u, ISINOUT);
  bool ok = hg >= 0 && hu >= 0 && iswrite(hg, dstest::GroupRecord(2, "BETA").data()) == 0;
  for (int n = 1; ok && n <= kClients; ++n)
    ok = iswrite(hu, dstest::UserRecord(n, 2, LearnerName(n).c_str()).data()) == 0;
  if (hg >= 0) isclose(hg);
  if (hu >= 0) isclose(hu);
  return ok;
}

struct ClientResult {
  std::vector<double> latencies;   // microseconds per request
  int failures = 0;
  int32_t lastStep = 0;
};

void RunClient(int port, int n, const std::string& dir, ClientResult* out) {
  rmIsam c("127.0.0.1", port, 10000);
  if (!c.Connect()) {
    ++out->failures;
    return;
  }
  const std::string score = dir + "/client" + std::to_string(n);
  dstest::WriteFile(score, std::string(88, 's'));
  char scoreName[32];
  std::snprintf(scoreName, sizeof scoreName, "?:\\SCO%03d.002", n);
  char ident[rmIdentSize] = {};
  std::strcpy(ident + 21, "BETA");
  std::strcpy(ident + 42, LearnerName(n).c_str());
  const std::string key = dstest::UserRecord(n, 2, "");
  char record[148];
  auto timed = [&](auto&& call) {
    auto t0 = Clock::now();
    int32_t rc = call();
    out->latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (rc < 0) ++out->failures;
    return rc;
  };
  const auto end = Clock::now() + kRunFor;
  for (int32_t step = 1; Clock::now() < end; ++step) {
    timed([&] { return c.Identify(ident); });
    timed([&] { return c.Open("?:\\DATA\\USERS", 0x802); });
    c.Key.SetLayout(1);
    timed([&] { return c.Start(0, key.data(), 148, 5); });
    if (timed([&] { return c.Read(record, 148, 5); }) < 0) continue;
    ds::rec::PutInt(record, 36, step);
    if (timed([&] { return c.RewriteCurrent(record, 148); }) == 0) out->lastStep = step;
    auto t0 = Clock::now();
    if (c.SendFile(scoreName, score.c_str()) < 0) ++out->failures;
    // An 88-byte upload is two requests.
    double each = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 2;
    out->latencies.push_back(each);
    out->latencies.push_back(each);
  }
}

void BM_FiftyLearners(benchmark::State& state) {
  for (auto _ : state) {
    dstest::ScratchDir scratch;
    const std::string dir = scratch.path;
    const bool engine = BuildEngineTables(dir);
    dstest::MemStore memory(dir);
    std::unique_ptr<ds::EngineStore> tables;
    ds::TableStore* store = &memory;
    if (engine) {
      tables = std::make_unique<ds::EngineStore>(dir);
      store = tables.get();
    } else {
      memory.groups = {dstest::GroupRecord(2, "BETA")};
      for (int n = 1; n <= kClients; ++n) memory.users.push_back(dstest::UserRecord(n, 2, LearnerName(n).c_str()));
    }
    ds::Server server(*store, dir, nullptr);
    server.Listen("127.0.0.1", 0);
    std::thread runner([&] { server.Run(); });

    std::vector<ClientResult> results(kClients);
    std::vector<std::thread> clients;
    const auto t0 = Clock::now();
    for (int n = 1; n <= kClients; ++n)
      clients.emplace_back(RunClient, server.Port(), n, dir, &results[static_cast<size_t>(n - 1)]);
    for (auto& t : clients) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

    // Every learner's record is what its client last wrote.
    int lost = 0;
    {
      rmIsam check("127.0.0.1", server.Port(), 10000);
      check.Connect();
      for (int n = 1; n <= kClients; ++n) {
        char ident[rmIdentSize] = {};
        std::strcpy(ident + 21, "BETA");
        std::strcpy(ident + 42, LearnerName(n).c_str());
        const std::string key = dstest::UserRecord(n, 2, "");
        char record[148] = {};
        check.Key.SetLayout(1);
        if (check.Identify(ident) < 0 || check.Open("USERS", 2) < 0 || check.Start(0, key.data(), 148, 5) < 0 ||
            check.Read(record, 148, 5) < 0 || ds::rec::GetInt(record, 36) != results[static_cast<size_t>(n - 1)].lastStep)
          ++lost;
      }
    }
    server.Stop();
    runner.join();

    std::vector<double> all;
    int failures = 0;
    for (const ClientResult& r : results) {
      all.insert(all.end(), r.latencies.begin(), r.latencies.end());
      failures += r.failures;
    }
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) { return all.empty() ? 0.0 : all[static_cast<size_t>(p * (all.size() - 1))]; };
    state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["requests"] = static_cast<double>(all.size());
    state.counters["failed"] = failures;
    state.counters["lost_updates"] = lost;
    state.SetLabel(engine ? "engine tables" : "tables in memory (engine cannot write records yet)");
    if (failures || lost) state.SkipWithError("requests failed or updates were lost");
  }
}
BENCHMARK(BM_FiftyLearners)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
