// Many learners' clients at once against the data server over loopback, on
// tables made by the table builder and kept with the record engine.
//
// Each client identifies its learner, opens USERS, starts on and reads its
// record, rewrites it with a new step and uploads its score file, in a loop
// until the time is up. Afterwards the server is stopped and the tables and
// files are read back: every learner's record must be the one its client
// last wrote, and every score file the one it last sent.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dstest {

struct LoadOptions {
  int clients = 50;
  std::chrono::milliseconds runFor{3000};
  // The server program to run (with that many worker processes) instead of
  // a server on a thread of this process.
  std::string program;
  int workers = 1;
  // Another process writing the same tables through the engine all along:
  // it rewrites learners no client uses, and enters and removes one.
  bool otherWriter = false;
  // Called first on each client's thread (a benchmark keeps its clients
  // on processors of their own with it).
  std::function<void()> onClientThread;
};

// The latency of one kind of request.
struct KindFigures {
  std::string kind;         // "identification", "open", "start", "read", "rewrite", "upload"
  long requests = 0;
  double p50Us = 0, p99Us = 0;
};

struct LoadFigures {
  long requests = 0;        // requests answered, all clients
  double seconds = 0;       // from the first connection to the last client's end
  double p50Us = 0, p99Us = 0;   // latency of one request
  int failures = 0;         // requests that failed
  int lost = 0;             // records or score files not as last written
  long otherWrites = 0;     // changes the other writer made
  std::string firstProblem; // what the first failure or loss was
  std::vector<KindFigures> kinds;
};

// Runs the load in the empty host directory `dir`; false when it could not
// be set up (with the reason in *error). The figures say how it went.
bool RunLoad(const std::string& dir, const LoadOptions& options, LoadFigures* figures,
             std::string* error);

}  // namespace dstest
