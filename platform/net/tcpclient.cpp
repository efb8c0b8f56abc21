/*
 * Gives blocking-style calls over a socket that is itself non-blocking: an operation is tried, and
 * when it cannot go on, PollOne waits until the socket is ready or the deadline passes. connect
 * resolves the host and tries its addresses in turn through ConnectOne; write_all and read_some
 * then use the descriptor it left in fd_. A value of -1 in fd_ means no connection, and close()
 * restores it. Failures surface as SocketError with an errno value.
 */
#include "platform/net/tcpclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/net/socketerror.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() would take a negative time-out as waiting without limit. Parts of
// a millisecond are dropped.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// poll() on one descriptor, restarted after signals, bounded by ms in all.
// Returns the revents, 0 on time-out.
short PollOne(int fd, short events, int ms) {
  // Fixed once, so repeated signals cannot stretch the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, MsLeft(deadline));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) ThrowSocketError("poll", errno);
  }
}

// One non-blocking connect attempt to one address, bounded by the deadline.
int ConnectOne(const addrinfo* ai, Clock::time_point deadline, int* err) {
  int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  // After EINTR the kernel goes on connecting, just as with EINPROGRESS, so both wait below
  // instead of calling connect() again.
  if (errno != EINPROGRESS && errno != EINTR) {
    *err = errno;
    ::close(fd);
    return -1;
  }
  short ev = 0;
  try {
    ev = PollOne(fd, POLLOUT, MsLeft(deadline));
  } catch (const SocketError& e) {
    *err = e.code();
    ::close(fd);
    return -1;
  }
  if (ev == 0) {
    *err = ETIMEDOUT;
    ::close(fd);
    return -1;
  }
  int soerr = 0;
  socklen_t len = sizeof soerr;
  // A socket also turns writable when the connect has failed; SO_ERROR tells the two apart.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) soerr = errno;
  if (soerr != 0) {
    *err = soerr;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TcpClient::TcpClient(int fd) : fd_(fd) {
  if (fd_ >= 0) {
    // An adopted socket may be in blocking mode, in which send() and recv() could wait past the
    // time-out.
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  }
}

TcpClient::~TcpClient() { close(); }

TcpClient::TcpClient(TcpClient&& other) noexcept : fd_(other.fd_), timeoutMs_(other.timeoutMs_) {
  // Without this both objects would close the same descriptor.
  other.fd_ = -1;
}

TcpClient& TcpClient::operator=(TcpClient&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    timeoutMs_ = other.timeoutMs_;
    other.fd_ = -1;
  }
  return *this;
}

void TcpClient::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void TcpClient::connect(const std::string& host, int port, int timeoutMs) {
  close();
  timeoutMs_ = timeoutMs;
  if (port <= 0 || port > 65535) ThrowSocketError("connect", EINVAL);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    // errno holds the reason only for EAI_SYSTEM; other resolver failures have no errno and are
    // reported as EHOSTUNREACH.
    int code = rc == EAI_SYSTEM ? errno : EHOSTUNREACH;
    throw SocketError(code, "connect " + host + ": " + ::gai_strerror(rc));
  }
  int err = EHOSTUNREACH;
  for (const addrinfo* ai = list; ai != nullptr && fd_ < 0; ai = ai->ai_next) {
    // The first address is tried even with no time left, later ones only while the deadline holds.
    if (MsLeft(deadline) == 0 && ai != list) {
      err = ETIMEDOUT;
      break;
    }
    fd_ = ConnectOne(ai, deadline, &err);
  }
  ::freeaddrinfo(list);
  if (fd_ < 0) ThrowSocketError("connect", err);
  // Small writes go out at once rather than being held back to be joined.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void TcpClient::write_all(const void* buf, size_t n) {
  if (fd_ < 0) ThrowSocketError("send", ENOTCONN);
  const char* p = static_cast<const char*>(buf);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  while (n > 0) {
    ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      short ev = PollOne(fd_, POLLOUT, MsLeft(deadline));
      if (ev == 0) ThrowSocketError("send", ETIMEDOUT);
      continue;
    }
    ThrowSocketError("send", w < 0 ? errno : EPIPE);
  }
}

bool TcpClient::wait_for_data(int ms) {
  if (fd_ < 0) ThrowSocketError("poll", ENOTCONN);
  // A hang-up or an error counts too, since the next read then returns or fails at once.
  return PollOne(fd_, POLLIN, ms) != 0;
}

size_t TcpClient::read_some(void* buf, size_t n) {
  if (fd_ < 0) ThrowSocketError("recv", ENOTCONN);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  for (;;) {
    // Reading comes before waiting, so data already here is returned even when the time-out is 0.
    ssize_t r = ::recv(fd_, buf, n, 0);
    if (r >= 0) return static_cast<size_t>(r);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowSocketError("recv", errno);
    if (PollOne(fd_, POLLIN, MsLeft(deadline)) == 0) ThrowSocketError("recv", ETIMEDOUT);
  }
}

}  // namespace plat
