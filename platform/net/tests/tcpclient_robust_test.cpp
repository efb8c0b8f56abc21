// The TCP client under signals, full buffers, silent peers and failures:
// every wait ends at its bound, nothing is lost or signalled, no descriptor
// is leaked or inherited.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/net/socketerror.h"
#include "platform/net/tcpclient.h"
#include "platform/net/tcplistener.h"
#include "platform/testing/loopbackpair.h"

namespace {

using plat::SocketError;
using plat::TcpClient;
using plat::TcpListener;
using Pair = plat_test::LoopbackPair;
constexpr auto ErrorOf = plat_test::SocketErrorOf;

// The directory iterator's own descriptor is listed in /proc/self/fd too. It adds the same amount
// to each count, so comparing two counts still works.
size_t OpenDescriptors() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
  return n;
}

bool CloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // fcntl gives -1 on failure, which has the FD_CLOEXEC bit set, so the sign is tested first;
  // otherwise a closed descriptor would pass.
  return flags >= 0 && (flags & FD_CLOEXEC);
}

// A listener whose queue is full: further connects get no answer at all.
struct SilentListener {
  TcpListener listener;
  std::vector<std::unique_ptr<TcpClient>> held;
  SilentListener() {
    listener.listen("127.0.0.1", 0, 0);
    for (int i = 0; i < 16; ++i) {
      auto c = std::make_unique<TcpClient>();
      // Nothing accepts here, so connects succeed until the queue is full. The first failure ends
      // the loop, and that client is dropped.
      if (ErrorOf([&] { c->connect("127.0.0.1", listener.port(), 100); }) != 0) break;
      // Kept open so that the connection goes on occupying its place in the queue.
      held.push_back(std::move(c));
    }
  }
};

// Interrupts the thread that made it with a signal, without restart,
// again and again until destroyed.
class SignalStorm {
 public:
  // Taken here and not in the thread's lambda, where pthread_self would name the sending thread
  // instead.
  SignalStorm() : target_(::pthread_self()) {
    struct sigaction sa {};
    // The handler does nothing but must exist: the default action of SIGUSR1 ends the process.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no SA_RESTART: every blocking call sees EINTR
    ::sigaction(SIGUSR1, &sa, &old_);
    // Started last, once the handler is installed, so that no signal meets the default action.
    thread_ = std::thread([this] {
      while (!stop_) {
        ::pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  ~SignalStorm() {
    // The sender is joined before the old action comes back; a signal sent after that could end
    // the process.
    stop_ = true;
    thread_.join();
    ::sigaction(SIGUSR1, &old_, nullptr);
  }

 private:
  pthread_t target_;
  struct sigaction old_ {};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TcpClientRobust, SignalsNeitherBreakNorStretchTheWaits) {
  SilentListener silent;
  TcpListener l;
  l.listen("127.0.0.1", 0);
  // Started after both listeners are set up, so the signals fall on the waits under test and not
  // on filling the queue.
  SignalStorm storm;
  TcpClient c;
  c.connect("127.0.0.1", l.port(), 2000);
  auto peer = l.accept(2000);
  ASSERT_TRUE(peer);
  // This bounds read_some, which takes no limit of its own; wait_for_data is given one in its
  // call.
  c.set_timeout(30);
  EXPECT_FALSE(c.wait_for_data(30));
  char buf[8];
  EXPECT_EQ(ErrorOf([&] { c.read_some(buf, sizeof buf); }), ETIMEDOUT);
  peer->write_all("ok", 2);
  ASSERT_TRUE(c.wait_for_data(2000));
  EXPECT_EQ(c.read_some(buf, sizeof buf), 2u);
  TcpClient late;
  EXPECT_EQ(ErrorOf([&] { late.connect("127.0.0.1", silent.listener.port(), 50); }), ETIMEDOUT);
}

TEST(TcpClientRobust, ALargeWriteArrivesWholeAndInOrder) {
  Pair p;
  ASSERT_TRUE(p.server);
  TcpClient& c = p.client;
  std::unique_ptr<TcpClient>& peer = p.server;
  std::vector<uint8_t> sent(8 << 20);
  // i * 7 alone repeats every 256 bytes; i >> 12 adds one per 4096-byte block. Byte 0 is 0 and
  // byte 4096 is 1, so a lost or swapped block shows up.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  std::vector<uint8_t> got;
  // The reader must run beside the write: 8 MiB is more than the socket buffers are expected to
  // take, so write_all needs someone draining them.
  std::thread reader([&] {
    uint8_t buf[65536];
    while (peer->wait_for_data(5000)) {
      size_t n = peer->read_some(buf, sizeof buf);
      if (n == 0) break;
      got.insert(got.end(), buf, buf + n);
    }
  });
  c.write_all(sent.data(), sent.size());
  // Closing lets the reader see the end of the stream (0 bytes) instead of waiting out its 5
  // seconds. The join must come before got is compared.
  c.close();
  reader.join();
  EXPECT_TRUE(got == sent) << got.size();
}

TEST(TcpClientRobust, APeerThatNeverReadsStopsTheWriteAtItsBound) {
  Pair p;   // the accepted side stays open and reads nothing
  ASSERT_TRUE(p.server);
  TcpClient& c = p.client;
  c.set_timeout(50);
  std::vector<char> chunk(1 << 20, 'x');
  int code = ErrorOf([&] {
    // Up to 512 MiB in all, so the buffers fill long before the loop ends and one write has to
    // wait.
    for (int i = 0; i < 512; ++i) c.write_all(chunk.data(), chunk.size());
  });
  EXPECT_EQ(code, ETIMEDOUT);
}

TEST(TcpClientRobust, NoDescriptorIsLeakedOrInherited) {
  SilentListener silent;
  // The inner scope closes the listener again, which leaves a port number that refuses
  // connections.
  int freePort;
  {
    TcpListener l;
    l.listen("127.0.0.1", 0);
    freePort = l.port();
  }
  // Counted while silent holds its descriptors, so they are part of both sides of the later
  // comparisons.
  const size_t before = OpenDescriptors();
  TcpClient c;
  EXPECT_EQ(ErrorOf([&] { c.connect("127.0.0.1", freePort, 500); }), ECONNREFUSED);
  EXPECT_EQ(ErrorOf([&] { c.connect("127.0.0.1", silent.listener.port(), 50); }), ETIMEDOUT);
  EXPECT_NE(ErrorOf([&] { c.connect("", 80, 500); }), 0);
  EXPECT_EQ(ErrorOf([&] { c.connect("127.0.0.1", 70000, 500); }), EINVAL);
  EXPECT_EQ(OpenDescriptors(), before);

  TcpListener l;
  l.listen("127.0.0.1", 0);
  c.connect("127.0.0.1", l.port(), 2000);
  auto peer = l.accept(2000);
  ASSERT_TRUE(peer);
  EXPECT_TRUE(CloseOnExec(c.fd()));
  EXPECT_TRUE(CloseOnExec(peer->fd()));
  // A second connect closes the first connection.
  const size_t connected = OpenDescriptors();
  // l need not accept this one: the kernel completes the connection in the queue, which takes no
  // descriptor in the process.
  c.connect("127.0.0.1", l.port(), 2000);
  EXPECT_EQ(OpenDescriptors(), connected);
  c.close();
  peer.reset();
  l.close();
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
