// Writers killed with SIGKILL at random moments, one at a time and three
// at once on one table: after each round the table opens, the check finds
// neither damage nor a leak, every call a writer had acknowledged (its log,
// flushed after each acknowledgement) is there with its bytes and every
// acknowledged delete is gone; only the call in flight may be undone.
//
// Every other round the writers flush their changes to the disk
// (issetsync). Rounds are seeded; TOLMIX_KILL_ROUNDS sets how many each
// test runs (16 by default; a longer run by hand: TOLMIX_KILL_ROUNDS=200).
#include "isam/tests/iscut_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>

namespace {

// One log entry: 'B' before a call, 'A' once it is acknowledged; the call
// ('W' write, 'R' rewrite, 'D' delete) and the record it names.
struct LogEntry {
  char state;
  char op;
  char record[kRecLen];
};
static_assert(sizeof(LogEntry) == 2 + kRecLen, "log entries are packed");

using Model = std::map<int32_t, std::string>;   // id -> record bytes

class KillTest : public CutTest {
 protected:
  static int rounds() {
    const char* v = std::getenv("TOLMIX_KILL_ROUNDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 16;
  }

  // A writer that never stops on its own: writes new ids from base up,
  // rewrites (moving the duplicate key) and deletes ids it wrote.
  [[noreturn]] static void writer(const std::string& table, const std::string& logPath,
                                  uint32_t seed, int32_t base, bool sync) {
    issetsync(sync ? 1 : 0);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) _exit(2);
    // Three writers start together on a table a kill may have left with a
    // journal to put back: an open that meets another's recovery under a
    // loaded machine is tried again, a few times, before it counts.
    int h = -1;
    for (int tries = 0; h < 0 && tries < 20; ++tries) {
      h = isopen(table.c_str(), ISINOUT);
      if (h < 0) ::usleep(5000);
    }
    if (h < 0) _exit(10 + (iserror % 200));   // as a failed call: its error shows
    std::mt19937 rng(seed);
    std::vector<int32_t> mine;
    auto put = [&](char state, char op, const Rec& r) {
      LogEntry e{state, op, {}};
      std::memcpy(e.record, r.data(), kRecLen);
      if (::write(log, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) _exit(4);
      if (state == 'A' && ::fdatasync(log) != 0) _exit(4);
    };
    for (int32_t next = base + 1;; ) {
      const unsigned what = mine.empty() ? 0 : rng() % 4;
      char name[9], payload[21];
      std::snprintf(name, sizeof name, "n%04u", static_cast<unsigned>(rng() % 5000));
      std::snprintf(payload, sizeof payload, "p%08x", static_cast<unsigned>(rng()));
      const size_t at = mine.empty() ? 0 : rng() % mine.size();
      char op;
      Rec r;
      if (what <= 1) {
        op = 'W';
        r = rec(next++, name, payload);
      } else if (what == 2) {
        op = 'R';
        r = rec(mine[at], name, payload);
      } else {
        op = 'D';
        r = rec(mine[at]);
      }
      put('B', op, r);
      const int rc = op == 'W' ? iswrite(h, r.data()) : op == 'R' ? isrewrite(h, r.data()) : isdelete(h, r.data());
      if (rc != 0) _exit(10 + (iserror % 200));
      put('A', op, r);
      if (op == 'W') mine.push_back(r.id());
      if (op == 'D') {
        mine[at] = mine.back();
        mine.pop_back();
      }
    }
  }

  // Applies a writer's log to the model; the call in flight (begun, not
  // acknowledged), if any, in *flight.
  static void replay(const std::string& logPath, Model* model, std::optional<LogEntry>* flight) {
    const std::vector<uint8_t> b = bytes(logPath);
    flight->reset();
    for (size_t at = 0; at + sizeof(LogEntry) <= b.size(); at += sizeof(LogEntry)) {
      LogEntry e;
      std::memcpy(&e, b.data() + at, sizeof e);
      if (e.state == 'B') {
        *flight = e;
        continue;
      }
      const int32_t id = isgetlong(e.record);
      if (e.op == 'D')
        model->erase(id);
      else
        (*model)[id] = std::string(e.record, kRecLen);
      flight->reset();
    }
  }

  static Model tableRecords(int h) {
    Model out;
    isamKey key = idKey();
    Rec r{};
    if (isstart(h, &key, 0, r.data(), ISFIRST) != 0) return out;
    while (isread(h, r.data(), ISNEXT) == 0) out[r.id()] = std::string(r.data(), kRecLen);
    return out;
  }

  // Rounds of writers (each with its own ids) killed at random moments.
  void run(int writers, uint32_t seed) {
    isamKey k = idKey();
    int h = table(k, ISINOUT, "K");
    addIndex(h, nameKey(ISKEY_DUPS));
    ASSERT_EQ(iscloseall(), 0);
    std::mt19937 rng(seed);
    Model model;
    long calls = 0, hot = 0, inflight = 0;
    for (int round = 0; round < rounds(); ++round) {
      SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
      std::vector<pid_t> pids;
      for (int i = 0; i < writers; ++i) {
        const pid_t pid = fork();
        if (pid == 0)
          writer(path("K"), path("log" + std::to_string(i)), seed * 7919u + static_cast<uint32_t>(round * 16 + i),
                 (round * writers + i + 1) * 100000, round % 2 == 1);
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
      }
      // Each writer dies at a moment of its own, 5 to 60 ms in.
      std::vector<int> at;
      for (int i = 0; i < writers; ++i) at.push_back(5 + static_cast<int>(rng() % 56));
      std::vector<size_t> order(pids.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return at[a] < at[b]; });
      int slept = 0;
      for (size_t i : order) {
        const int ms = at[i] - slept;
        struct timespec ts = {0, ms * 1000000L};
        while (::nanosleep(&ts, &ts) != 0) {
        }
        slept = at[i];
        ::kill(pids[i], SIGKILL);
      }
      for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "a writer ended on its own with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      }
      // What the writers' logs say must be there.
      std::vector<std::optional<LogEntry>> flights(static_cast<size_t>(writers));
      for (int i = 0; i < writers; ++i) replay(path("log" + std::to_string(i)), &model, &flights[static_cast<size_t>(i)]);
      if (journalPending("K")) ++hot;
      for (int i = 0; i < writers; ++i) calls += static_cast<long>(bytes(path("log" + std::to_string(i))).size() / (2 * sizeof(LogEntry)));
      h = reopen("K");
      ASSERT_GE(h, 0);
      ASSERT_EQ(damageOrLeak(h), "");
      Model actual = tableRecords(h);
      for (const std::optional<LogEntry>& e : flights) {
        if (!e) continue;
        ++inflight;
        // The call in flight: done or undone, nothing in between.
        const int32_t id = isgetlong(e->record);
        auto got = actual.find(id);
        auto want = model.find(id);
        const bool asBefore = (got == actual.end()) == (want == model.end()) &&
                              (got == actual.end() || got->second == want->second);
        const bool asAfter = e->op == 'D' ? got == actual.end()
                                          : got != actual.end() && got->second == std::string(e->record, kRecLen);
        EXPECT_TRUE(asBefore || asAfter) << "call in flight " << e->op << " on id " << id;
        if (asAfter && !asBefore) {
          if (e->op == 'D')
            model.erase(id);
          else
            model[id] = std::string(e->record, kRecLen);
        }
      }
      EXPECT_EQ(actual.size(), model.size());
      size_t differ = 0;
      for (const auto& [id, bytes] : model) {
        auto got = actual.find(id);
        if (got == actual.end() || got->second != bytes) ++differ;
      }
      EXPECT_EQ(differ, 0u) << "acknowledged calls lost or changed";
      ASSERT_EQ(isclose(h), 0);
      if (HasFatalFailure() || HasFailure()) return;
    }
    std::printf("%d rounds, %d kills: %ld acknowledged calls, %ld calls in flight, %ld hot journals put back, %zu live records\n",
                rounds(), rounds() * writers, calls, inflight, hot, model.size());
  }
};

TEST_F(KillTest, OneWriterKilledAtRandomMoments) { run(1, 20261219u); }

TEST_F(KillTest, ThreeWritersKilledAtRandomMoments) { run(3, 4242u); }

}  // namespace
