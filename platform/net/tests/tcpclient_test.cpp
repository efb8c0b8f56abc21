/*
 * Exercises a TCP client and a listener over loopback: exchange of bytes, bounded waits, closed
 * peers and failed connects. The tests share no sockets, and the listeners they make bind to port
 * 0, so they do not compete for a fixed port. Expected failures are compared as errno values
 * through ErrorOf, where 0 means that no SocketError was raised.
 */
#include "platform/net/tcpclient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/socketerror.h"
#include "platform/net/tcplistener.h"
#include "platform/testing/loopbackpair.h"

namespace {

using plat::SocketError;
using plat::TcpClient;
using plat::TcpListener;

using Pair = plat_test::LoopbackPair;
constexpr auto ErrorOf = plat_test::SocketErrorOf;

TEST(TcpClient, ExchangesBytesAndSeesThePeerClose) {
  Pair p;
  ASSERT_TRUE(p.server);
  EXPECT_TRUE(p.client.active());
  p.client.write_all("hello", 5);
  // Zeroed so that the 5 bytes read are followed by a terminator for EXPECT_STREQ.
  char buf[16] = {};
  ASSERT_TRUE(p.server->wait_for_data(2000));
  EXPECT_EQ(p.server->read_some(buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "hello");
  p.server->close();
  // The end of the stream counts as readable: the wait succeeds, and the read then tells it apart
  // by returning 0.
  ASSERT_TRUE(p.client.wait_for_data(2000));
  EXPECT_EQ(p.client.read_some(buf, sizeof buf), 0u);
}

TEST(TcpClient, BoundedWaitsEndWithoutData) {
  Pair p;
  p.client.set_timeout(30);
  EXPECT_FALSE(p.client.wait_for_data(10));
  char buf[4];
  EXPECT_EQ(ErrorOf([&] { p.client.read_some(buf, sizeof buf); }), ETIMEDOUT);
}

TEST(TcpClient, WritingToAClosedPeerRaisesInsteadOfSignalling) {
  Pair p;
  p.server.reset();
  std::vector<char> chunk(65536, 'x');
  int code = ErrorOf([&] {
    // The first writes may still succeed into the local buffer before the peer's reset arrives,
    // hence the repetition.
    for (int i = 0; i < 1000; ++i) p.client.write_all(chunk.data(), chunk.size());
  });
  // Which of the two codes appears depends on when the reset is noticed. An unhandled SIGPIPE
  // would end the test program instead.
  EXPECT_TRUE(code == EPIPE || code == ECONNRESET) << code;
}

TEST(TcpClient, ConnectFailuresRaiseSocketError) {
  int freePort;
  {
    TcpListener l;
    l.listen("127.0.0.1", 0);
    freePort = l.port();
  }
  TcpClient c;
  EXPECT_EQ(ErrorOf([&] { c.connect("127.0.0.1", freePort, 2000); }), ECONNREFUSED);
  EXPECT_FALSE(c.active());
  // The .invalid domain is reserved and does not resolve. The test asks just for some error, not
  // for a particular code.
  EXPECT_NE(ErrorOf([&] { c.connect("no-such-host.invalid", 80, 2000); }), 0);
  EXPECT_EQ(ErrorOf([&] { c.connect("127.0.0.1", 0, 2000); }), EINVAL);
  EXPECT_NE(ErrorOf([&] { c.connect("", 80, 2000); }), 0);
  // The failed connects must leave the client unconnected, so that a write is refused with
  // ENOTCONN.
  EXPECT_EQ(ErrorOf([&] { c.write_all("x", 1); }), ENOTCONN);
}

TEST(TcpClient, HostNamesAreResolved) {
  TcpListener l;
  l.listen("127.0.0.1", 0);
  TcpClient c;
  c.connect("localhost", l.port(), 2000);
  EXPECT_TRUE(c.active());
}

TEST(TcpListener, AcceptEndsEmptyAfterItsWaitOrAShutdown) {
  TcpListener l;
  l.listen("127.0.0.1", 0);
  EXPECT_EQ(l.accept(10), nullptr);
  // Called before the accept, so the shutdown has to last: an accept that starts later must also
  // come back empty.
  l.shutdown();
  EXPECT_EQ(l.accept(2000), nullptr);
  TcpListener bad;
  EXPECT_EQ(ErrorOf([&] { bad.listen("not an address", 0); }), EINVAL);
}

}  // namespace

namespace {

// A listener that never accepts fills its queue; further connects then wait
// for an answer that never comes and must give up at their bound.
TEST(TcpClient, ConnectGivesUpAtItsBound) {
  plat::TcpListener l;
  l.listen("127.0.0.1", 0, 0);
  std::vector<std::unique_ptr<plat::TcpClient>> held;
  int code = 0;
  for (int i = 0; i < 16 && code == 0; ++i) {
    auto c = std::make_unique<plat::TcpClient>();
    code = ErrorOf([&] { c->connect("127.0.0.1", l.port(), 100); });
    // Stored even when the connect failed; the connected ones must stay open to keep the queue
    // full.
    held.push_back(std::move(c));
  }
  EXPECT_EQ(code, ETIMEDOUT);
}

}  // namespace
