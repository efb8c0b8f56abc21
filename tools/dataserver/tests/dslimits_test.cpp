// The server's limits over real loopback sockets: a block left half-sent,
// a client that never reads, idle connections, too many connections (and
// too many that never identify), an upload over its cap. Each limit closes
// or refuses with a log line, and the other learners are served meanwhile.
#include "tools/dataserver/dsserver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "isam/rmisam.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

using Clock = std::chrono::steady_clock;

// A raw client socket; -1 when the connection could not be made. A small
// receive buffer makes a client that never reads fill it soon.
int Connect(int port, int receiveBuffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{3, 0};   // no read below waits longer
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Whether the server answers a block on the connection (an identification
// of nobody, which leaves the connection as it was).
bool Answered(int fd) {
  isamRequest b;
  b.Code = -1;
  std::strcpy(b.Data + 21, "NOBODY");
  std::strcpy(b.Data + 42, "NOBODY");
  uint8_t wire[isamRequest::Size];
  rmEncode(b, wire);
  if (::send(fd, wire, sizeof wire, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof wire)) return false;
  size_t got = 0;
  while (got < sizeof wire) {
    ssize_t n = ::recv(fd, wire + got, sizeof wire - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// True when the server closed the connection (within the read bound).
bool ClosedByServer(int fd) {
  char buf[4096];
  for (int i = 0; i < 10000; ++i) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;   // the bound passed
  }
  return false;
}

class LimitsTest : public ::testing::Test {
 protected:
  void Serve(const ds::Limits& limits) {
    store.groups = {dstest::GroupRecord(2, "BETA")};
    for (int u = 1; u <= 8; ++u)
      store.users.push_back(dstest::UserRecord(u, 2, ("L" + std::to_string(u)).c_str()));
    server = std::make_unique<ds::Server>(store, dir, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      log += line + "\n";
    }, limits);
    server->Listen("127.0.0.1", 0);
    runner = std::thread([this] { server->Run(); });
  }
  ~LimitsTest() override {
    if (server) {
      server->Stop();
      runner.join();
    }
  }
  std::unique_ptr<rmIsam> Learner(int user) {
    auto c = std::make_unique<rmIsam>("127.0.0.1", server->Port(), 3000);
    EXPECT_TRUE(c->Connect());
    char ident[rmIdentSize];
    rmMakeIdentification("TOLMIX", "BETA", ("L" + std::to_string(user)).c_str(), ident);
    EXPECT_EQ(c->Identify(ident), 0);
    EXPECT_EQ(c->Open("USERS", 0x802), 0);
    c->Key.SetLayout(1);
    return c;
  }
  static int32_t Save(rmIsam& c, int user, int32_t step) {
    std::string key = dstest::UserRecord(user, 2, "");
    char record[148];
    if (c.Start(0, key.data(), 148, 5) < 0 || c.Read(record, 148, 5) < 0) return -1;
    ds::rec::PutInt(record, 36, step);
    return c.RewriteCurrent(record, 148);
  }
  // The log once it holds `text`, bounded.
  std::string LogWith(const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (log.find(text) != std::string::npos) return log;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }

  dstest::ScratchDir scratch;
  std::string dir = scratch.path;
  dstest::MemStore store{dir};
  std::unique_ptr<ds::Server> server;
  std::thread runner;
  std::mutex mutex;
  std::string log;
};

TEST_F(LimitsTest, HalfABlockAndAClientThatNeverReadsAreClosedWhileOthersAreServed) {
  ds::Limits limits;
  limits.blockSeconds = 1;
  Serve(limits);
  auto good = Learner(1);
  const int half = Connect(server->Port());
  ASSERT_GE(half, 0);
  ASSERT_EQ(::send(half, "half a block", 12, MSG_NOSIGNAL), 12);
  // A client that sends request after request and never reads a reply.
  const int deaf = Connect(server->Port(), 4096);
  ASSERT_GE(deaf, 0);
  ::fcntl(deaf, F_SETFL, O_NONBLOCK);
  std::thread sender([deaf] {
    uint8_t wire[isamRequest::Size];
    isamRequest b;
    b.Code = rmCodeOf(rmCode::ISREAD);
    rmEncode(b, wire);
    // Until the server closes it, bounded.
    const auto stop = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < stop) {
      if (::send(deaf, wire, sizeof wire, MSG_NOSIGNAL) >= 0) continue;
      if (errno != EAGAIN) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // Meanwhile the learner is served, request after request.
  const auto end = Clock::now() + std::chrono::milliseconds(1500);
  for (int32_t step = 1; Clock::now() < end; ++step) ASSERT_EQ(Save(*good, 1, step), 0);
  EXPECT_TRUE(ClosedByServer(half));
  sender.join();
  const std::string text = LogWith("replies not taken");
  EXPECT_NE(text.find("limit: block not complete within 1 s, connection closed"), std::string::npos) << text;
  EXPECT_NE(text.find("limit: replies not taken within 1 s, connection closed"), std::string::npos) << text;
  ::close(half);
  ::close(deaf);
  EXPECT_EQ(Save(*good, 1, 99), 0);
}

TEST_F(LimitsTest, AnIdleConnectionIsClosed) {
  ds::Limits limits;
  limits.idleSeconds = 1;
  Serve(limits);
  auto c = Learner(2);
  EXPECT_EQ(Save(*c, 2, 5), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(Save(*c, 2, 6), -1);
  EXPECT_NE(LogWith("idle for 1 s").find("limit: idle for 1 s, connection closed"), std::string::npos);
  EXPECT_EQ(Save(*Learner(2), 2, 7), 0);
}

// Both limits on connections at their bounds: the last one accepted and
// the first one refused.
TEST_F(LimitsTest, ConnectionsAtOnceAndThoseWithoutIdentificationAreLimitedApart) {
  ds::Limits limits;
  limits.maxConnections = 5;
  limits.maxUnidentified = 3;
  Serve(limits);
  auto learner = Learner(1);   // identified: not among the three
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) {
    fds.push_back(Connect(server->Port()));
    EXPECT_TRUE(Answered(fds.back())) << "unidentified " << i + 1;
  }
  const int fourth = Connect(server->Port());
  EXPECT_FALSE(Answered(fourth));
  ::close(fourth);
  // One of them identifies: room for one more without identification.
  {
    isamRequest b;
    b.Code = -1;
    rmMakeIdentification("TOLMIX", "BETA", "L3", b.Data);
    uint8_t wire[isamRequest::Size];
    rmEncode(b, wire);
    ASSERT_EQ(::send(fds[0], wire, sizeof wire, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof wire));
    ASSERT_EQ(::recv(fds[0], wire, sizeof wire, MSG_WAITALL), static_cast<ssize_t>(sizeof wire));
    rmDecode(wire, b);
    ASSERT_EQ(b.Result, 0);
  }
  fds.push_back(Connect(server->Port()));
  EXPECT_TRUE(Answered(fds.back()));   // the fifth connection
  const int sixth = Connect(server->Port());
  EXPECT_FALSE(Answered(sixth));
  ::close(sixth);
  EXPECT_EQ(Save(*learner, 1, 3), 0);
  // The two limit lines may come out in different batches of the log.
  LogWith("limit: 3 connections without identification reached");
  const std::string text = LogWith("connections at once reached");
  EXPECT_NE(text.find("limit: 5 connections at once reached, 1 refused"), std::string::npos) << text;
  EXPECT_NE(text.find("limit: 3 connections without identification reached, 1 refused"), std::string::npos) << text;
  for (int fd : fds) ::close(fd);
}

TEST_F(LimitsTest, AThousandConnectionsAtOnceGetTheLimitsAndLearnersAreServed) {
  rlimit files;
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max < 2200) GTEST_SKIP() << "too few descriptors for this test";
  const rlim_t before = files.rlim_cur;
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
  ::setrlimit(RLIMIT_NOFILE, &files);
  ds::Limits limits;
  limits.maxUnidentified = 100;
  Serve(limits);
  auto learner = Learner(4);
  std::vector<int> flood;
  std::thread opener([&] {
    for (int i = 0; i < 1000; ++i) flood.push_back(Connect(server->Port()));
  });
  for (int32_t step = 1; step <= 50; ++step) ASSERT_EQ(Save(*learner, 4, step), 0);
  opener.join();
  int open = 0;
  for (int fd : flood)
    if (fd >= 0) open += Answered(fd) ? 1 : 0;
  EXPECT_EQ(open, 100);   // as many as may be without identification
  EXPECT_EQ(Save(*learner, 4, 60), 0);
  EXPECT_NE(LogWith("without identification reached").find("limit: 100 connections without identification"),
            std::string::npos);
  for (int fd : flood)
    if (fd >= 0) ::close(fd);
  // Once they are gone, a new learner comes in.
  for (int i = 0; i < 100; ++i) {
    auto c = std::make_unique<rmIsam>("127.0.0.1", server->Port(), 3000);
    char ident[rmIdentSize];
    rmMakeIdentification("TOLMIX", "BETA", "L5", ident);
    if (c->Connect() && c->Identify(ident) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_LT(i, 99) << "no room for a learner after the flood";
  }
  server->Stop();
  runner.join();
  server.reset();
  files.rlim_cur = before;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

TEST_F(LimitsTest, AnUploadOverItsCapIsDropped) {
  ds::Limits limits;
  limits.maxUpload = 2048;
  Serve(limits);
  auto c = Learner(1);
  const std::string file = dir + "/up";
  dstest::WriteFile(file, std::string(2048, 'a'));   // at the cap
  EXPECT_EQ(c->SendFile("SCO001.002", file.c_str()), 0);
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO001.002"), std::string(2048, 'a'));
  dstest::WriteFile(file, std::string(2049, 'b'));   // one byte over
  EXPECT_EQ(c->SendFile("SCO001.002", file.c_str()), -1);
  EXPECT_EQ(c->Block.Error, EFBIG);
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO001.002"), std::string(2048, 'a'));
  EXPECT_NE(LogWith("limit: upload").find("limit: upload over 2048 bytes dropped"), std::string::npos);
}

}  // namespace
