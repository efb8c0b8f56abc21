// The network's own round trip for the data server's benchmark: a plain
// echo server of 1644-byte blocks over loopback, with a number of threads,
// each an event loop over its share of the connections.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace dsbench {

class EchoServer {
 public:
  EchoServer();
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  // Listens on a free loopback port and serves on a thread of its own;
  // false when the socket could not be made.
  bool Start(int threads);
  int Port() const { return port_; }
  void Stop();

 private:
  void Accept();
  void Serve(int epoll);

  int listen_ = -1;
  int wake_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> epolls_;   // [0]: the acceptor's
  std::vector<std::thread> threads_;
};

}  // namespace dsbench
