// Helpers of the network tests: a connected loopback pair and the error
// code a call raises.
#pragma once

#include <functional>
#include <memory>

#include "platform/net/socketerror.h"
#include "platform/net/tcpclient.h"
#include "platform/net/tcplistener.h"

namespace nettest {

// A connected pair over loopback: the client side and the accepted side.
struct Pair {
  plat::TcpListener listener;
  plat::TcpClient client;
  std::unique_ptr<plat::TcpClient> server;
  Pair() {
    listener.listen("127.0.0.1", 0);
    client.connect("127.0.0.1", listener.port(), 2000);
    server = listener.accept(2000);
  }
};

// The errno of the SocketError f raises; 0 when it raises none.
inline int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::SocketError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace nettest
