// The data server's connections: one listening socket, one thread per
// connection, one log line per request.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "isam/rmrequest.h"
#include "platform/net/tcplistener.h"
#include "tools/dataserver/dsstore.h"

namespace ds {

// The log line of one request: what was asked and how it ended, never the
// record or file bytes.
std::string RequestLogLine(int connection, const isamRequest& in, const isamRequest& out);

class Server {
 public:
  using LogSink = std::function<void(const std::string& line)>;
  static constexpr int MaxConnections = 256;

  Server(TableStore& store, const std::string& dir, LogSink log);
  ~Server();

  void Listen(const std::string& address, int port);   // raises plat::SocketError
  int Port() const { return listener_.port(); }
  // Serves connections until Stop().
  void Run();
  // Ends Run() and every connection (from any thread).
  void Stop();

 private:
  struct Connection {
    std::unique_ptr<plat::TcpClient> socket;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void Serve(Connection* c, int number);
  void Reap(bool all);
  void Log(const std::string& line);

  TableStore& store_;
  std::string dir_;
  LogSink log_;
  std::mutex logMutex_;
  plat::TcpListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex connMutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace ds
