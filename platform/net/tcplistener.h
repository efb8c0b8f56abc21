// A listening TCP socket for the data server and for tests.
#pragma once

#include <memory>
#include <string>

#include "platform/net/tcpclient.h"

namespace plat {

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds to address (dotted IPv4, e.g. "127.0.0.1") and port (0: any free
  // port) and listens. Raises SocketError.
  void listen(const std::string& address, int port, int backlog = 64);
  int port() const noexcept { return port_; }
  int fd() const noexcept { return fd_; }
  bool active() const noexcept { return fd_ >= 0; }
  void close() noexcept;

  // Waits up to timeoutMs for a connection; none when the wait ended empty
  // (time-out, or the listener was shut down).
  std::unique_ptr<TcpClient> accept(int timeoutMs);
  // Makes a waiting accept return (from another thread).
  void shutdown() noexcept;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace plat
