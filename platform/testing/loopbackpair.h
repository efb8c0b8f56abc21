// A connected TCP pair over loopback for tests: the client side and the
// side the listener accepted.
#pragma once

#include <functional>
#include <memory>

#include "platform/net/tcpclient.h"
#include "platform/net/tcplistener.h"

namespace plat_test {

struct LoopbackPair {
  plat::TcpListener listener;
  plat::TcpClient client;
  std::unique_ptr<plat::TcpClient> server;
  // Listens on a free port of 127.0.0.1, connects and accepts, each step
  // bounded by timeoutMs. Throws plat::SocketError when a step fails.
  explicit LoopbackPair(int timeoutMs = 2000);
};

// The errno of the plat::SocketError that f raises; 0 when it raises none.
int SocketErrorOf(const std::function<void()>& f);

}  // namespace plat_test
