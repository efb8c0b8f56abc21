/*
 * Echoes fixed-size blocks over loopback TCP. Start opens the listening socket and one epoll set
 * per thread; the accepting thread then deals connections in turn to the serving loops. A
 * connection stays in one set, so after the hand-over a single thread uses its Conn and no lock is
 * needed. Stop ends the loops through a shared flag and wake-up descriptor.
 */
#include "bench/dataserver/echoserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "isam/rmrequest.h"

namespace dsbench {
namespace {

// One connection: its socket and the bytes of a block not yet whole.
struct Conn {
  int fd = -1;
  size_t have = 0;
  // Less than one block is left over after each pass, so there is room for at least another whole
  // one and recv is never given length 0, whose result would look like a close.
  uint8_t in[2 * isamRequest::Size];
};

}  // namespace

EchoServer::EchoServer() = default;

EchoServer::~EchoServer() { Stop(); }

bool EchoServer::Start(int threads) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // The port was left 0, so the system picks a free one and getsockname reads it back.
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(listen_, 128) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return false;
  port_ = ntohs(sa.sin_port);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  for (int i = 0; i <= threads; ++i) {
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;   // the wake-up
    ::epoll_ctl(ep, EPOLL_CTL_ADD, wake_, &ev);
    epolls_.push_back(ep);
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = this;
  ::epoll_ctl(epolls_[0], EPOLL_CTL_ADD, listen_, &ev);
  // Threads start only once epolls_ is complete, since they read it without a lock.
  threads_.emplace_back([this] { Accept(); });
  for (int i = 1; i <= threads; ++i) threads_.emplace_back([this, i] { Serve(epolls_[static_cast<size_t>(i)]); });
  return true;
}

void EchoServer::Stop() {
  if (!threads_.empty()) {
    stop_ = true;
    uint64_t one = 1;
    // No loop reads the eventfd, so it stays readable and wakes every set, not just one.
    if (::write(wake_, &one, sizeof one) < 0) {
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  for (int ep : epolls_) ::close(ep);
  epolls_.clear();
  for (int* fd : {&listen_, &wake_})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

// Hands each new connection to the next serving loop.
void EchoServer::Accept() {
  size_t next = 0;
  epoll_event events[4];
  while (!stop_) {
    if (::epoll_wait(epolls_[0], events, 4, 1000) <= 0) continue;
    for (int c; (c = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto* conn = new Conn;
      conn->fd = c;
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = conn;
      ::epoll_ctl(epolls_[1 + next], EPOLL_CTL_ADD, c, &ev);
      // With 4 serving threads there are 5 sets: next runs 0 to 3, picking sets 1 to 4.
      next = (next + 1) % (epolls_.size() - 1);
    }
  }
}

// Reads what a connection sent and sends back every whole block.
void EchoServer::Serve(int epoll) {
  epoll_event events[64];
  while (!stop_) {
    int n = ::epoll_wait(epoll, events, 64, 1000);
    for (int i = 0; i < n; ++i) {
      auto* c = static_cast<Conn*>(events[i].data.ptr);
      if (!c) continue;
      ssize_t got = ::recv(c->fd, c->in + c->have, sizeof c->in - c->have, 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) {
        ::close(c->fd);   // leaves the epoll set with it
        // A batch holds a descriptor at most once, so no later event in it points to this Conn.
        delete c;
        continue;
      }
      c->have += static_cast<size_t>(got);
      // Rounds down to whole blocks: 2000 bytes held give 1644 to send and 356 to keep.
      const size_t whole = c->have / isamRequest::Size * isamRequest::Size;
      for (size_t sent = 0; sent < whole;) {
        ssize_t w = ::send(c->fd, c->in + sent, whole - sent, MSG_NOSIGNAL);
        if (w > 0) sent += static_cast<size_t>(w);
        else if (w < 0 && errno == EINTR) continue;
        else break;   // the benchmark's clients always read their replies
      }
      c->have -= whole;
      std::memmove(c->in, c->in + whole, c->have);
    }
  }
}

}  // namespace dsbench
