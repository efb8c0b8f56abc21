// The data server's connections: one event loop per process over all its
// connections, requests answered in the order their blocks arrive, one log
// line per request.
//
// The record engine keeps its status in process-wide variables, so a
// process may not run two engine calls at once: the loop makes every
// engine call itself, one after the other, with no lock and no hand-over
// between threads, while every connection's bytes come and go without
// blocking. A connection's partial block, a client that does not read its
// replies and a slow upload cost the others nothing: bytes are gathered per
// connection, and the disk waits of learner files (reading one to send,
// putting an upload in place) run on a small pool of threads beside the
// loop (they never touch the tables). To use more than one processor the
// server runs several such processes over one listening socket (see
// dsworkers.h); the engine's locks keep them apart as any processes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "isam/rmrequest.h"
#include "platform/net/tcplistener.h"
#include "tools/dataserver/dsdir.h"
#include "tools/dataserver/dsstore.h"

namespace ds {

// The log line of one request: what was asked and how it ended, never the
// record or file bytes.
std::string RequestLogLine(int connection, const isamRequest& in, const isamRequest& out);

// What one server allows; each limit logs a line when it is reached.
struct Limits {
  int maxConnections = 1024;    // connections at once
  int maxUnidentified = 256;    // of them, connections with no learner identified
  int idleSeconds = 3600;       // a connection with no request for this long is closed
  int blockSeconds = 10;        // a block begun (or a reply not taken) within this
  size_t maxUpload = 16u << 20; // bytes of one upload (and of a learner file sent)
};

// Connection counts shared by the processes of one server (placed in
// memory they all see), so that the limits hold for the server as a whole.
struct SharedCounts {
  static constexpr int MaxWorkers = 64;
  std::atomic<int> connections{0};
  std::atomic<int> unidentified{0};
  std::atomic<int> numbers{0};   // the last connection number handed out
  // Each worker's share, taken back when a worker ends without closing.
  std::atomic<int> workerConnections[MaxWorkers] = {};
  std::atomic<int> workerUnidentified[MaxWorkers] = {};
  // Which workers are serving, of how many.
  std::atomic<int> alive[MaxWorkers] = {};
  int workers = 1;
};

class Server {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  Server(TableStore& store, const std::string& dir, LogSink log, const Limits& limits = Limits());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void Listen(const std::string& address, int port);   // raises plat::SocketError
  // Serves a listening socket made by the caller and shared with other
  // worker processes instead; counts and the worker's number say where its
  // connections are counted. A worker takes a new connection only while no
  // other serving worker has fewer, so that they share the load.
  void Share(int listenFd, SharedCounts* counts, int worker);
  int Port() const { return port_; }
  // Called after each batch of requests (force false) and at the end of
  // Run() (force true), so that a buffered log can be written.
  void SetLogFlush(std::function<void(bool force)> flush) { flush_ = std::move(flush); }

  // Serves connections until Stop().
  void Run();
  // Ends Run() and every connection (from any thread, or a signal handler).
  void Stop();

 private:
  struct Conn;
  struct Pool;
  // Takes the waiting connections, refusing those over the limits.
  void Accept(std::chrono::steady_clock::time_point now);
  // Whether this worker serves no more connections than any other.
  bool Least() const;
  // One read of what the connection sent; answers and sends what it can.
  void Receive(Conn* c, std::chrono::steady_clock::time_point now);
  // Answers the whole blocks received, handing a file request to the pool.
  void Answer(Conn* c, std::chrono::steady_clock::time_point now);
  // Logs an answered request and queues its reply.
  void Finish(Conn* c, const isamRequest& in, const isamRequest& out);
  // Sends the queued replies as far as the socket takes them.
  void Send(Conn* c, std::chrono::steady_clock::time_point now);
  // Tells epoll what the connection waits for now.
  void Arm(Conn* c);
  // Closes a connection (with the limit that closed it, if any).
  void Drop(Conn* c, const char* why);
  // The limits on time, the refusals' log lines, the quiet tables.
  void Sweep(std::chrono::steady_clock::time_point now);
  // Counts the connection among the unidentified or not, as it now is.
  void Counted(Conn* c);
  void Log(const std::string& line);

  TableStore& store_;
  std::shared_ptr<const ServedDir> served_;
  LogSink log_;
  std::function<void(bool)> flush_;
  Limits limits_;
  int listen_ = -1;
  bool ownListen_ = false;
  int port_ = 0;
  int epoll_ = -1;
  int wake_ = -1;
  SharedCounts ownCounts_;
  SharedCounts* counts_ = &ownCounts_;
  int worker_ = 0;
  std::atomic<bool> stop_{false};
  std::unique_ptr<Pool> pool_;
  struct Registry;
  std::unique_ptr<Registry> conns_;
  int refusedFull_ = 0, refusedUnidentified_ = 0;
  std::chrono::steady_clock::time_point lastSweep_, lastRequest_, lastRefusalLog_, lastFdLog_;
  bool quiet_ = true;
  bool listenPaused_ = false;   // out of descriptors: accepting again at the next sweep
  bool shared_ = false;         // the listening socket is shared with other workers
};

}  // namespace ds
