/*
 * Puts a roster of learners under concurrent reads, rewrites and uploads, then compares what is on
 * disk with what the writers remember. RunLoad forks the other writer first, starts the server on
 * a thread or as a program, and gives every client a thread running RunClient. Each thread fills a
 * ClientRun of its own, so no lock is needed: the results are merged only after the joins. The
 * server is stopped and the child reaped before the tables are read again, since the check needs
 * files that the run is no longer changing.
 */
#include "tools/dataserver/testkit/load.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "isam/isam.h"
#include "isam/rmisam.h"
#include "tools/dataserver/dsengine.h"
#include "tools/dataserver/dsserver.h"
#include "tools/dataserver/testkit/program.h"
#include "tools/dataserver/testkit/roster.h"

namespace dstest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kGroup = 2;
// Byte offset where both writers patch the step into a raw record; the final check reads it back
// as UserRec::Step, so the two must agree.
constexpr int32_t kStepAt = 36;   // UserRec::Step

std::string LearnerName(int n) { return "Learner " + std::to_string(n); }

// Client 7 gets SCO007.002; the upload and the final check both build the name here.
std::string ScoreName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "SCO%03d.%03d", n, kGroup);
  return name;
}

// The score file a client sends at `step`: its size alternates between one
// that ends with a short block and whole blocks, so that both endings of an
// upload are under load.
std::string ScoreBytes(int n, int32_t step) {
  // Steps 2, 3, 4 and 5 pick 2500, 2048, 300 and 1024 bytes, then the cycle repeats.
  static const size_t sizes[] = {300, 1024, 2500, 2048};
  std::string s = "client " + std::to_string(n) + " step " + std::to_string(step) + "\n";
  // The padding letter repeats after 26 steps, but the step number in the first line still tells
  // two uploads apart.
  s.resize(sizes[static_cast<size_t>(step) % 4], static_cast<char>('a' + step % 26));
  return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A missing file reads as an empty string, which the final check relies on.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct ClientRun {
  std::map<std::string, std::vector<double>> latencies;   // microseconds per request, by kind
  int failures = 0;
  std::string problem;
  std::string lastRecord;          // the last record rewritten, as sent
  std::string lastScore;           // bytes of the last upload that succeeded
};

// A failed connect ends the client; any other failure is counted and the loop goes on. The last
// record and score are noted only after their call succeeded, so they hold what the server has
// acknowledged.
void RunClient(int port, int n, const std::string& dir, Clock::time_point end, ClientRun* out) {
  rmIsam c("127.0.0.1", port, 10000);
  auto fail = [&](const char* what) {
    ++out->failures;
    if (out->problem.empty())
      out->problem = LearnerName(n) + ": " + what + " failed, error " + std::to_string(c.Block.Error);
  };
  if (!c.Connect()) return fail("connect");
  char ident[rmIdentSize];
  rmMakeIdentification("TOLMIX", "Load", LearnerName(n).c_str(), ident);
  UserRec key{};
  key.GroupId = kGroup;
  key.UserId = n;
  const std::string local = dir + "/client" + std::to_string(n);
  // One call of the client: its requests' latency is the call's time shared
  // among the requests it made.
  auto timed = [&](const char* what, auto&& call) {
    // An upload that raises Counter by 3 and takes 900 microseconds is entered as three latencies
    // of 300. The floor of 1 keeps the division valid and still records a call that did not move
    // the counter.
    const int32_t before = c.Counter;
    const auto t0 = Clock::now();
    const int32_t rc = call();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    const int32_t made = std::max(1, c.Counter - before);
    std::vector<double>& of = out->latencies[what];
    for (int32_t i = 0; i < made; ++i) of.push_back(us / made);
    if (rc < 0) fail(what);
    return rc >= 0;
  };
  // The deadline is looked at only between rounds, so a round under way is finished. A continue
  // also moves on to the next step.
  for (int32_t step = 2; Clock::now() < end; ++step) {
    char record[UserRec::Length];
    if (!timed("identification", [&] { return c.Identify(ident); }) ||
        !timed("open", [&] { return c.Open("?:\\DATA\\TOLMIX\\EN\\USERS", 0x802); }))
      continue;
    c.Key.SetLayout(1);
    if (!timed("start", [&] { return c.Start(0, &key, UserRec::Length, 5); }) ||
        !timed("read", [&] { return c.Read(record, UserRec::Length, 5); }))
      continue;
    // Only the step changes; the other bytes go back as they were read.
    std::memcpy(record + kStepAt, &step, sizeof step);
    if (timed("rewrite", [&] { return c.RewriteCurrent(record, UserRec::Length); }))
      out->lastRecord.assign(record, sizeof record);
    const std::string score = ScoreBytes(n, step);
    WriteFile(local, score);
    const std::string remote = "?:\\C:\\DATA\\TOLMIX\\EN\\" + ScoreName(n);
    if (timed("upload", [&] { return c.SendFile(remote.c_str(), local.c_str()); })) out->lastScore = score;
  }
}

// The learners only the other writer changes, after the clients' ones.
constexpr int kOtherLearners = 5;

// The other writer: a process of its own with the engine, until `end`.
// It leaves on `out` the last Step it gave each of its learners and the
// number of changes it made.
void OtherWriter(const std::string& tables, int clients, Clock::time_point end, int out) {
  const std::string users = tables + "/USERS";
  // Stays 1 for a learner never rewritten; the final check compares it with the Step on disk.
  std::vector<int32_t> last(kOtherLearners, 1);
  long changes = 0;
  int h = -1;
  // Up to 200 tries, 10 ms apart, give the open about two seconds. If it never succeeds, the loop
  // below is skipped and the report still goes out with no changes.
  for (int tries = 0; h < 0 && tries < 200; ++tries) {
    h = isopen(users.c_str(), ISINOUT | ISMANULOCK);
    if (h < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int32_t step = 100; h >= 0 && Clock::now() < end; ++step) {
    for (int i = 0; i < kOtherLearners; ++i) {
      char r[UserRec::Length] = {};
      const int32_t user = clients + 1 + i;
      // The user and group numbers are what ISEQUAL looks up; the read then fills the whole
      // record, so the rewrite alters nothing but the step.
      std::memcpy(r + 4, &user, 4);
      std::memcpy(r + 8, &kGroup, 4);
      if (isread(h, r, ISEQUAL) != 0) continue;
      std::memcpy(r + kStepAt, &step, sizeof step);
      if (isrewrite(h, r) == 0) {
        last[static_cast<size_t>(i)] = step;
        ++changes;
      }
    }
    // A learner entered and removed again: the index changes under the
    // server's feet.
    UserRec extra{};
    // Group 3 keeps this record clear of the clients' learners, however many there are. Should the
    // delete fail, the record stays and the record count at the end of RunLoad gives it away.
    extra.Size = UserRec::Length;
    extra.GroupId = kGroup + 1;
    extra.UserId = 200;
    std::strcpy(extra.Name, "PASSING");
    if (iswrite(h, reinterpret_cast<const char*>(&extra)) == 0 &&
        isdelete(h, reinterpret_cast<const char*>(&extra)) == 0)
      changes += 2;
  }
  if (h >= 0) isclose(h);
  std::string report;
  for (int32_t v : last) report += std::to_string(v) + " ";
  // The whole line is under a hundred bytes, so it fits in the pipe and this process can exit
  // before the parent starts reading.
  report += std::to_string(changes) + "\n";
  if (::write(out, report.data(), report.size()) < 0) {
  }
}

// Expects ascending order and takes the element at the truncated index, without interpolation: for
// 10 values p = 0.99 gives 8.91, so the ninth.
double Percentile(const std::vector<double>& sorted, double p) {
  return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * static_cast<double>(sorted.size() - 1))];
}

}  // namespace

bool RunLoad(const std::string& dir, const LoadOptions& options, LoadFigures* figures,
             std::string* error) {
  *figures = LoadFigures();
  const std::string tables = dir + "/tables";
  const std::string local = dir + "/clients";
  // mkdir fails on an existing directory too, so a run never starts on the tables of an earlier
  // one.
  if (::mkdir(tables.c_str(), 0777) != 0 || ::mkdir(local.c_str(), 0777) != 0) {
    *error = dir + ": cannot make the directories of the run";
    return false;
  }
  std::vector<RosterLearner> learners;
  for (int n = 1; n <= options.clients; ++n)
    learners.push_back({kGroup, n, LearnerName(n), {"Password=tulip"}});
  const int others = options.otherWriter ? kOtherLearners : 0;
  for (int n = options.clients + 1; n <= options.clients + others; ++n)
    learners.push_back({kGroup, n, LearnerName(n), {}});
  std::vector<GroupRec> groups;
  std::vector<UserRec> built;
  // The roster is read back before anyone writes: it supplies the expected record of a client that
  // never gets a rewrite through.
  if (!BuildRoster(tables, {{kGroup, "Load"}}, learners, error) ||
      !ReadRoster(tables, &groups, &built, error))
    return false;

  // Sized once before the threads start, because they keep pointers to its elements.
  std::vector<ClientRun> runs(static_cast<size_t>(options.clients));
  std::vector<int32_t> otherLast;
  {
    // The other writer first, while this process has no other thread.
    const auto t0 = Clock::now();
    // Fixed before the fork, so the child inherits the same deadline as the clients.
    const auto end = t0 + options.runFor;
    int report[2] = {-1, -1};
    pid_t writer = -1;
    if (options.otherWriter) {
      if (::pipe(report) != 0) {
        *error = "pipe failed";
        return false;
      }
      writer = ::fork();
      if (writer == 0) {
        ::close(report[0]);
        // The child leaves by _exit, so it runs none of the parent's exit handlers and does not
        // flush stdio buffers copied by the fork.
        OtherWriter(tables, options.clients, end, report[1]);
        ::_exit(0);
      }
      ::close(report[1]);
    }
    std::unique_ptr<ds::EngineStore> store;
    std::unique_ptr<ds::Server> server;
    std::unique_ptr<ServerProgram> program;
    std::thread serving;
    int port = 0;
    if (!options.program.empty()) {
      program = std::make_unique<ServerProgram>(options.program, tables,
                                                std::vector<std::string>{"--workers", std::to_string(options.workers)});
      port = program->Port();
      // A failed start only sets *error. No clients are started then, but the teardown below still
      // runs and collects the writer before false is returned.
      if (port == 0) *error = options.program + ": did not start: " + program->Output();
    } else {
      store = std::make_unique<ds::EngineStore>(tables);
      server = std::make_unique<ds::Server>(*store, tables, nullptr);
      try {
        server->Listen("127.0.0.1", 0);
        port = server->Port();
        serving = std::thread([&] { server->Run(); });
      } catch (const std::exception& e) {
        *error = std::string("listen: ") + e.what();
      }
    }
    std::vector<std::thread> threads;
    if (port != 0)
      for (int n = 1; n <= options.clients; ++n)
        threads.emplace_back([&, n] {
          if (options.onClientThread) options.onClientThread();
          RunClient(port, n, local, end, &runs[static_cast<size_t>(n - 1)]);
        });
    for (std::thread& t : threads) t.join();
    figures->seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (server) {
      // Joinable only if Listen succeeded and Run was started.
      if (serving.joinable()) {
        server->Stop();
        serving.join();
      }
      // The server was built on a reference to the store, so it goes first.
      server.reset();
      store.reset();   // every table closed here
    }
    // Stop returns the raw wait status, which is 0 only for a normal exit with code 0.
    if (program && program->Stop() != 0 && error->empty()) *error = "the server program did not end cleanly";
    if (writer > 0) {
      std::string text;
      char buf[256];
      // Ends when the child exits: the parent closed its own write end after the fork, so no other
      // copy holds the pipe open.
      for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
      ::close(report[0]);
      int status = 0;
      ::waitpid(writer, &status, 0);
      std::istringstream in(text);
      // A report of "140 140 139 140 140 1400" gives five steps and then the number of changes;
      // one that is cut short leaves the stream failed, which is tested after the last value.
      for (int i = 0; i < kOtherLearners; ++i) {
        int32_t v = 0;
        in >> v;
        otherLast.push_back(v);
      }
      in >> figures->otherWrites;
      if (!in && error->empty()) *error = "the other writer reported nothing";
    }
    if (!error->empty()) return false;
  }

  std::vector<double> all;
  std::map<std::string, std::vector<double>> byKind;
  for (const ClientRun& r : runs) {
    for (const auto& k : r.latencies) {
      all.insert(all.end(), k.second.begin(), k.second.end());
      byKind[k.first].insert(byKind[k.first].end(), k.second.begin(), k.second.end());
    }
    figures->failures += r.failures;
    // First in client order, not in time.
    if (figures->firstProblem.empty()) figures->firstProblem = r.problem;
  }
  for (auto& k : byKind) {
    std::sort(k.second.begin(), k.second.end());
    figures->kinds.push_back({k.first, static_cast<long>(k.second.size()), Percentile(k.second, 0.50),
                              Percentile(k.second, 0.99)});
  }
  std::sort(all.begin(), all.end());
  figures->requests = static_cast<long>(all.size());
  figures->p50Us = Percentile(all, 0.50);
  figures->p99Us = Percentile(all, 0.99);

  // What the tables and the server's directory hold now, read with the
  // engine: each learner's last rewrite and last upload.
  std::vector<UserRec> users;
  if (!ReadRoster(tables, &groups, &users, error)) return false;
  auto lost = [&](const std::string& what) {
    ++figures->lost;
    if (figures->firstProblem.empty()) figures->firstProblem = what;
  };
  for (int n = 1; n <= options.clients; ++n) {
    const ClientRun& r = runs[static_cast<size_t>(n - 1)];
    const UserRec* now = FindUser(users, kGroup, n);
    const UserRec* before = FindUser(built, kGroup, n);
    // Without a successful rewrite the record must still be as built, byte for byte.
    const std::string expected = !r.lastRecord.empty() ? r.lastRecord : before ? Bytes(*before) : "";
    if (!now || Bytes(*now) != expected)
      lost(LearnerName(n) + ": record not as last written");
    // For a client that never got an upload through, both sides are empty if no file exists.
    if (ReadFile(tables + "/" + ScoreName(n)) != r.lastScore)
      lost(LearnerName(n) + ": score file not as last sent");
  }
  for (int i = 0; i < static_cast<int>(otherLast.size()); ++i) {
    const UserRec* now = FindUser(users, kGroup, options.clients + 1 + i);
    if (!now || now->Step != otherLast[static_cast<size_t>(i)])
      lost(LearnerName(options.clients + 1 + i) + ": the other writer's record not as last written");
  }
  // With 50 clients and the other writer this expects 55, so a leftover extra learner shows up
  // here.
  if (users.size() != static_cast<size_t>(options.clients + others)) lost("USERS lost or gained records");
  return true;
}

}  // namespace dstest
