// The data server against the network's own round trip, on loopback.
//
// One run starts the data server (the program, over tables made by the
// table builder) and a plain echo server of the same 1644-byte block, and
// measures both with the same client, interleaved over several rounds, at
// 1, 8 and 50 clients: each client sends keyed reads (start once, then read
// equal, as the program reads a learner's record) or, to the echo, the same
// block, one after the other for a fixed time. It prints the round-trip
// percentiles (p10, p50, p99, mean) and the throughput of each, then the
// identification of one learner over a roster of 50 and of 5,000 learners,
// and last the ratios to the echo. A reference row times the echo with a
// minimal blocking client as well.
//
// Also here: the load of fifty learners' whole course loops (identification,
// open, start, read, rewrite, upload) with every record and score file
// checked afterwards.
//
// The server runs as the program with DATASERVER_BENCH_WORKERS worker
// processes (default 4), the echo server with as many threads.
//
// Clients of a real deployment run on other machines. So that the clients'
// threads do not take the processors of the server they measure (a woken
// client preempting the server that just answered it), the servers (the
// program's processes and the echo's threads alike) run on one part of the
// processors this process may use and the client threads on the rest:
// `--server-cpus N` (default: half) says how many go to the servers,
// `--no-pin` runs everything wherever the system puts it. The setting is
// printed with the figures.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bench/dataserver/echoserver.h"
#include "isam/records.h"
#include "isam/rmisam.h"
#include "tools/dataserver/testkit/load.h"
#include "tools/dataserver/testkit/roster.h"
#include "tools/dataserver/testkit/serve.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;
constexpr auto kWindow = std::chrono::milliseconds(800);
// A roster of up to 127 learners per group (user numbers stop at 255; the
// user browser reaches 1 to 127), in groups 1, 2, ...
constexpr int kPerGroup = 125;
int32_t GroupOf(int n) { return 1 + (n - 1) / kPerGroup; }
int32_t UserOf(int n) { return 1 + (n - 1) % kPerGroup; }
std::string GroupName(int n) { return "Bench " + std::to_string(GroupOf(n)); }
std::string LearnerName(int n) { return "Learner " + std::to_string(n); }

struct Figures {
  double p10 = 0, p50 = 0, p99 = 0, mean = 0, perSecond = 0;
  long requests = 0, failures = 0;
};

Figures Summarise(std::vector<double>& us, double seconds, long failures) {
  Figures f;
  f.failures = failures;
  if (us.empty()) return f;
  std::sort(us.begin(), us.end());
  auto at = [&](double p) { return us[static_cast<size_t>(p * static_cast<double>(us.size() - 1))]; };
  f.p10 = at(0.10);
  f.p50 = at(0.50);
  f.p99 = at(0.99);
  f.mean = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
  f.requests = static_cast<long>(us.size());
  f.perSecond = static_cast<double>(us.size()) / seconds;
  return f;
}

// Worker processes of the server, and threads of the echo server, alike:
// DATASERVER_BENCH_WORKERS, else 4.
int Workers() {
  const char* e = std::getenv("DATASERVER_BENCH_WORKERS");
  return e && std::atoi(e) > 0 ? std::atoi(e) : 4;
}

// Which processors the servers and the clients run on.
struct Pinning {
  bool on = true;
  cpu_set_t servers, clients;
  std::string servedText, clientText;

  // Splits the processors this thread may use: the first n for the
  // servers (n <= 0: half), the others for the clients.
  bool Make(int n, std::string* error) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
      *error = "sched_getaffinity failed";
      return false;
    }
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &allowed)) cpus.push_back(i);
    const int count = static_cast<int>(cpus.size());
    if (n <= 0) n = count / 2;
    if (n < 1 || n >= count) {
      *error = "--server-cpus must leave at least one of the " + std::to_string(count) +
               " processors to each side";
      return false;
    }
    CPU_ZERO(&servers);
    CPU_ZERO(&clients);
    for (int i = 0; i < count; ++i) CPU_SET(cpus[static_cast<size_t>(i)], i < n ? &servers : &clients);
    servedText = List(cpus, 0, n);
    clientText = List(cpus, n, count);
    return true;
  }
  static std::string List(const std::vector<int>& cpus, int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) {
      int j = i;
      while (j + 1 < to && cpus[static_cast<size_t>(j + 1)] == cpus[static_cast<size_t>(j)] + 1) ++j;
      if (!s.empty()) s += ",";
      s += std::to_string(cpus[static_cast<size_t>(i)]);
      if (j > i) s += "-" + std::to_string(cpus[static_cast<size_t>(j)]);
      i = j;
    }
    return s;
  }
  // The calling thread (and the threads and processes it starts from now
  // on) on the servers' or the clients' processors.
  void Servers() const { Set(servers); }
  void Clients() const { Set(clients); }
  void Set(const cpu_set_t& set) const {
    if (on) ::sched_setaffinity(0, sizeof set, &set);
  }
  std::string Text() const {
    return on ? "servers on processors " + servedText + ", clients on " + clientText
              : "not pinned (--no-pin): servers and clients wherever the system puts them";
  }
};
Pinning pinning;

// The world of one run: the tables, the program serving them, the echo.
struct World {
  dstest::ScratchDir scratch;
  std::unique_ptr<dstest::ServedTables> small, large;   // 50 and 5,000 learners
  dsbench::EchoServer echo;
  std::string error;

  bool Make() {
    for (int roster : {50, 5000}) {
      const std::string dir = scratch.path + "/r" + std::to_string(roster);
      std::vector<dstest::RosterGroup> groups;
      std::vector<dstest::RosterLearner> learners;
      for (int n = 1; n <= roster; ++n) {
        if (UserOf(n) == 1) groups.push_back({GroupOf(n), GroupName(n)});
        learners.push_back({GroupOf(n), UserOf(n), LearnerName(n), {"Password=tulip"}});
      }
      auto served = std::make_unique<dstest::ServedTables>();
      if (!served->Start(dir, groups, learners, &error, DATASERVER_PROGRAM,
                         {"--workers", std::to_string(Workers())}))
        return false;
      (roster == 50 ? small : large) = std::move(served);
    }
    if (!echo.Start(Workers())) {
      error = "echo server: cannot listen";
      return false;
    }
    return true;
  }
};
World* world = nullptr;

enum class Target { Server, Echo, EchoRaw };
const char* Name(Target t) { return t == Target::Server ? "server" : t == Target::Echo ? "echo" : "echo-raw"; }

// One client's keyed reads (or echoed blocks) until `end`.
void RunClient(Target target, int n, Clock::time_point start, Clock::time_point end, std::vector<double>* us,
               long* failures) {
  us->reserve(200000);
  const int port = target == Target::Server ? world->small->Port() : world->echo.Port();
  if (target == Target::EchoRaw) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ++*failures;
      ::close(fd);
      return;
    }
    uint8_t block[isamRequest::Size] = {};
    std::this_thread::sleep_until(start);
    while (Clock::now() < end) {
      const auto t0 = Clock::now();
      if (::send(fd, block, sizeof block, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof block)) break;
      size_t got = 0;
      while (got < sizeof block) {
        ssize_t r = ::recv(fd, block + got, sizeof block - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      if (got < sizeof block) break;
      us->push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    ::close(fd);
    return;
  }
  rmIsam c("127.0.0.1", port, 5000);
  if (!c.Connect()) {
    ++*failures;
    return;
  }
  if (target == Target::Server) {
    char ident[rmIdentSize];
    rmMakeIdentification("TOLMIX", GroupName(n).c_str(), LearnerName(n).c_str(), ident);
    UserRec key{};
    key.GroupId = GroupOf(n);
    key.UserId = UserOf(n);
    c.Key.SetLayout(1);
    char record[UserRec::Length];
    if (c.Identify(ident) < 0 || c.Open("?:\\DATA\\TOLMIX\\EN\\USERS", 0x802) < 0 ||
        c.Start(0, &key, UserRec::Length, 5) < 0 || c.Read(record, UserRec::Length, 5) < 0) {
      ++*failures;
      return;
    }
  }
  std::this_thread::sleep_until(start);
  while (Clock::now() < end) {
    const auto t0 = Clock::now();
    c.Block.Mode = 5;
    const int32_t rc = c.Request(rmCodeOf(rmCode::ISREAD));
    us->push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (target == Target::Server && rc < 0) ++*failures;
    if (!c.Connected()) break;
  }
}

Figures RoundTrips(Target target, int clients) {
  std::vector<std::vector<double>> us(static_cast<size_t>(clients));
  std::vector<long> failures(static_cast<size_t>(clients), 0);
  const auto start = Clock::now() + std::chrono::milliseconds(100 + 2 * clients);
  const auto end = start + kWindow;
  std::vector<std::thread> threads;
  for (int n = 1; n <= clients; ++n)
    threads.emplace_back(RunClient, target, n, start, end, &us[static_cast<size_t>(n - 1)],
                         &failures[static_cast<size_t>(n - 1)]);
  for (std::thread& t : threads) t.join();
  std::vector<double> all;
  for (auto& v : us) all.insert(all.end(), v.begin(), v.end());
  return Summarise(all, std::chrono::duration<double>(kWindow).count(),
                   std::accumulate(failures.begin(), failures.end(), 0L));
}

// One client identifying learner after learner of a roster.
Figures Identifications(dstest::ServedTables& served, int roster) {
  rmIsam c("127.0.0.1", served.Port(), 5000);
  std::vector<double> us;
  long failures = 0;
  if (!c.Connect()) return Figures{};
  std::vector<std::array<char, rmIdentSize>> idents(static_cast<size_t>(roster));
  for (int n = 1; n <= roster; ++n)
    rmMakeIdentification("TOLMIX", GroupName(n).c_str(), LearnerName(n).c_str(), idents[static_cast<size_t>(n - 1)].data());
  const auto t0 = Clock::now();
  const auto end = t0 + kWindow;
  for (size_t i = 0; Clock::now() < end; i = (i * 7919 + 1) % idents.size()) {
    const auto s = Clock::now();
    if (c.Identify(idents[i].data()) < 0) ++failures;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s).count());
  }
  return Summarise(us, std::chrono::duration<double>(Clock::now() - t0).count(), failures);
}

std::map<std::string, std::vector<Figures>> results;

void Report(benchmark::State& state, const std::string& key, const Figures& f) {
  state.counters["p10_us"] = f.p10;
  state.counters["p50_us"] = f.p50;
  state.counters["p99_us"] = f.p99;
  state.counters["mean_us"] = f.mean;
  state.counters["per_s"] = f.perSecond;
  state.counters["failed"] = static_cast<double>(f.failures);
  results[key].push_back(f);
  if (f.failures) state.SkipWithError("requests failed");
}

void BM_RoundTrip(benchmark::State& state, Target target, int clients) {
  for (auto _ : state) Report(state, std::string(Name(target)) + "/" + std::to_string(clients), RoundTrips(target, clients));
}

void BM_Identify(benchmark::State& state, int roster) {
  for (auto _ : state)
    Report(state, "identify/" + std::to_string(roster),
           Identifications(roster == 50 ? *world->small : *world->large, roster));
}

void BM_FiftyLearners(benchmark::State& state) {
  for (auto _ : state) {
    dstest::ScratchDir scratch;
    dstest::LoadOptions options;
    options.clients = 50;
    options.runFor = std::chrono::seconds(2);
    options.program = DATASERVER_PROGRAM;
    options.workers = Workers();
    options.onClientThread = [] { pinning.Clients(); };
    dstest::LoadFigures f;
    std::string error;
    // The server program starts from this thread: it takes the servers'
    // processors with it.
    pinning.Servers();
    const bool ran = dstest::RunLoad(scratch.path, options, &f, &error);
    pinning.Clients();
    if (!ran) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.counters["requests_per_s"] = static_cast<double>(f.requests) / f.seconds;
    state.counters["p50_us"] = f.p50Us;
    state.counters["p99_us"] = f.p99Us;
    for (const dstest::KindFigures& k : f.kinds) {
      state.counters[k.kind + "_p50_us"] = k.p50Us;
      state.counters[k.kind + "_p99_us"] = k.p99Us;
    }
    state.counters["failed"] = f.failures;
    state.counters["lost_updates"] = f.lost;
    if (f.failures || f.lost) state.SkipWithError(f.firstProblem.c_str());
  }
}

// The median over the rounds of one figure.
double Median(const std::string& key, double Figures::*field) {
  std::vector<double> v;
  for (const Figures& f : results[key]) v.push_back(f.*field);
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PrintSummary() {
  std::printf("\nMedians over %d rounds (microseconds; per_s = requests per second); server: %d worker"
              " processes, echo: %d threads\n%s\n", kRounds, Workers(), Workers(), pinning.Text().c_str());
  std::printf("%-16s %9s %9s %9s %9s %12s\n", "", "p10", "p50", "p99", "mean", "per_s");
  std::vector<std::string> keys;
  for (int clients : {1, 8, 50})
    for (Target t : {Target::Server, Target::Echo, Target::EchoRaw})
      keys.push_back(std::string(Name(t)) + "/" + std::to_string(clients));
  keys.push_back("identify/50");
  keys.push_back("identify/5000");
  for (const std::string& k : keys)
    std::printf("%-16s %9.1f %9.1f %9.1f %9.1f %12.0f\n", k.c_str(), Median(k, &Figures::p10),
                Median(k, &Figures::p50), Median(k, &Figures::p99), Median(k, &Figures::mean),
                Median(k, &Figures::perSecond));
  std::printf("\nRatios (goal in brackets)\n");
  auto ratio = [](const std::string& a, const std::string& b, double Figures::*field) {
    const double d = Median(b, field);
    return d > 0 ? Median(a, field) / d : 0.0;
  };
  std::printf("1 client, round trip server/echo:       mean %.2f  p10 %.2f   [<= 1.5]\n",
              ratio("server/1", "echo/1", &Figures::mean), ratio("server/1", "echo/1", &Figures::p10));
  std::printf("1 client, round trip server/echo-raw:   mean %.2f  p10 %.2f\n",
              ratio("server/1", "echo-raw/1", &Figures::mean), ratio("server/1", "echo-raw/1", &Figures::p10));
  for (int clients : {8, 50}) {
    const std::string s = "server/" + std::to_string(clients), e = "echo/" + std::to_string(clients);
    std::printf("%2d clients, throughput server/echo:     %.2f  (server p99 %.0f us)%s\n", clients,
                ratio(s, e, &Figures::perSecond), Median(s, &Figures::p99),
                clients == 50 ? "   [>= 0.25, p99 < 1000 us]" : "");
  }
  std::printf("identification, 5,000 / 50 learners:    mean %.2f  p50 %.2f   [<= 2]\n",
              ratio("identify/5000", "identify/50", &Figures::mean),
              ratio("identify/5000", "identify/50", &Figures::p50));
}

}  // namespace

int main(int argc, char** argv) {
  // Our own options first; the rest are the benchmark library's.
  int serverCpus = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-pin") {
      pinning.on = false;
    } else if (a.rfind("--server-cpus=", 0) == 0) {
      serverCpus = std::atoi(a.c_str() + 14);
      if (serverCpus <= 0) {
        std::fprintf(stderr, "dataserver_bench: error: bad %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      std::printf("usage: dataserver_bench [--no-pin] [--server-cpus=N] [--benchmark_...]\n"
                  "  --no-pin         servers and clients on any processor (default: apart)\n"
                  "  --server-cpus=N  processors for the servers (default: half); the clients get the rest\n"
                  "  --benchmark_filter=REGEX and the other options of Google Benchmark\n");
      return 0;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  std::string error;
  if (pinning.on && !pinning.Make(serverCpus, &error)) {
    std::fprintf(stderr, "dataserver_bench: error: %s\n", error.c_str());
    return 2;
  }
  std::printf("%s\n", pinning.Text().c_str());
  World w;
  world = &w;
  // The servers and the echo's threads start from here on the servers'
  // processors; the clients' threads, started later, on the others.
  pinning.Servers();
  const bool made = w.Make();
  pinning.Clients();
  if (!made) {
    std::fprintf(stderr, "dataserver_bench: %s\n", w.error.c_str());
    return 1;
  }
  for (int round = 1; round <= kRounds; ++round) {
    for (int clients : {1, 8, 50})
      for (Target t : {Target::Server, Target::Echo, Target::EchoRaw})
        benchmark::RegisterBenchmark(("RoundTrip/" + std::string(Name(t)) + "/" + std::to_string(clients)).c_str(),
                                     BM_RoundTrip, t, clients)
            ->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
    for (int roster : {50, 5000})
      benchmark::RegisterBenchmark(("Identify/" + std::to_string(roster)).c_str(), BM_Identify, roster)
          ->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Load/FiftyLearners", BM_FiftyLearners)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  w.echo.Stop();
  benchmark::Shutdown();
  return 0;
}
