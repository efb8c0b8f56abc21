// A blocking TCP connection with bounded waits.
//
// Every call that may wait is bounded: the connect by its time-out, a write
// by the connection's time-out, a read by wait_for_data or the time-out.
// Writes never raise SIGPIPE. Failures raise SocketError.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

class TcpClient {
 public:
  TcpClient() = default;
  explicit TcpClient(int fd);       // adopts an accepted, connected socket
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;
  TcpClient(TcpClient&& other) noexcept;
  TcpClient& operator=(TcpClient&& other) noexcept;

  // Connects to host (a dotted address or a host name, IPv4) and port; gives
  // up with ETIMEDOUT after timeoutMs. A connection already open is closed
  // first. The time-out is also kept for later writes and reads.
  void connect(const std::string& host, int port, int timeoutMs);

  bool active() const noexcept { return fd_ >= 0; }
  void close() noexcept;

  // Bound of one write or read wait in milliseconds (default 10000).
  void set_timeout(int ms) noexcept { timeoutMs_ = ms; }
  int timeout() const noexcept { return timeoutMs_; }

  // Writes all n bytes; ETIMEDOUT when the peer takes none for the time-out.
  void write_all(const void* buf, size_t n);
  // Waits up to ms for data (or for the peer's close); true when a read
  // will not block.
  bool wait_for_data(int ms);
  // Reads what is there, up to n bytes, waiting at most the time-out
  // (ETIMEDOUT). 0 means the peer closed the connection.
  size_t read_some(void* buf, size_t n);

  int fd() const noexcept { return fd_; }

 private:
  int fd_ = -1;
  int timeoutMs_ = 10000;
};

}  // namespace plat
