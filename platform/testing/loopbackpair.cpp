/*
 * Connects before accepting, all on one thread: the connection waits in the listener's queue until
 * accept takes it.
 */
#include "platform/testing/loopbackpair.h"

#include "platform/net/socketerror.h"

namespace plat_test {

LoopbackPair::LoopbackPair(int timeoutMs) {
  listener.listen("127.0.0.1", 0);
  client.connect("127.0.0.1", listener.port(), timeoutMs);
  server = listener.accept(timeoutMs);
}

// Exceptions of other types pass through to the caller.
int SocketErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::SocketError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace plat_test
