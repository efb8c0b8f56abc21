/*
 * Opens a listening IPv4 socket and turns incoming connections into TcpClient objects. fd_ is set
 * only after bind and listen have succeeded, so a failed call leaves the listener closed. accept
 * returns null on a time-out and on a failure alike, so its caller cannot tell them apart.
 * shutdown leaves the descriptor open for close() to release.
 */
#include "platform/net/tcplistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/socketerror.h"

namespace plat {

TcpListener::~TcpListener() { close(); }

void TcpListener::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void TcpListener::listen(const std::string& address, int port, int backlog) {
  close();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    ThrowSocketError("listen", EINVAL);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) ThrowSocketError("socket", errno);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0) {
    // Saved first, because close() may change errno.
    int e = errno;
    ::close(fd);
    ThrowSocketError("bind", e);
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  // Port 0 lets the system pick a free port, and this reads back which one it chose.
  port_ = ntohs(sa.sin_port);
  fd_ = fd;
}

std::unique_ptr<TcpClient> TcpListener::accept(int timeoutMs) {
  if (fd_ < 0) return nullptr;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r <= 0 || !(p.revents & POLLIN)) return nullptr;
  int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return nullptr;
  return std::make_unique<TcpClient>(c);
}

void TcpListener::shutdown() noexcept {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace plat
