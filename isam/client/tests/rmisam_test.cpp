// The client against a small scripted server that answers however a test
// tells it: in pieces, joined, late, with stale numbers, or not at all.
#include "isam/client/rmisam.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/logerr.h"
#include "platform/net/socketerror.h"
#include "platform/net/tcplistener.h"

namespace {

std::vector<uint8_t> Wire(const isamRequest& b) {
  std::vector<uint8_t> w(isamRequest::Size);
  rmEncode(b, w.data());
  return w;
}

// The server side of one connection, as the test's script sees it.
struct Peer {
  plat::TcpClient* conn;
  void Send(const std::vector<uint8_t>& bytes) { conn->write_all(bytes.data(), bytes.size()); }
  void Reply(const isamRequest& b) { Send(Wire(b)); }
  void Close() { conn->close(); }
  // Closes with a reset instead of an orderly end.
  void Reset() {
    linger hard{1, 0};
    ::setsockopt(conn->fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    conn->close();
  }
};

// Answers each request block with a script; keeps what it received.
class ScriptedServer {
 public:
  using Script = std::function<void(const isamRequest& request, Peer& peer)>;

  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    listener_.listen("127.0.0.1", 0);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    listener_.shutdown();
    thread_.join();
  }
  int port() const { return listener_.port(); }
  std::vector<isamRequest> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Run() {
    std::unique_ptr<plat::TcpClient> conn;
    while (!stop_ && !conn) conn = listener_.accept(50);
    if (!conn) return;
    conn->set_timeout(100);
    std::vector<uint8_t> in;
    Peer peer{conn.get()};
    while (!stop_ && conn->active()) {
      try {
        if (!conn->wait_for_data(20)) continue;
        uint8_t buf[4096];
        size_t n = conn->read_some(buf, sizeof buf);
        if (n == 0) return;
        in.insert(in.end(), buf, buf + n);
        while (in.size() >= isamRequest::Size && conn->active()) {
          isamRequest r;
          rmDecode(in.data(), r);
          in.erase(in.begin(), in.begin() + isamRequest::Size);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(r);
          }
          script_(r, peer);
        }
      } catch (const std::exception&) {
        return;
      }
    }
  }

  plat::TcpListener listener_;
  Script script_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<isamRequest> requests_;
  std::thread thread_;
};

isamRequest Answer(const isamRequest& r, int32_t result = 0) {
  isamRequest a = r;
  a.Result = result;
  a.Error = result < 0 ? 111 : 0;
  return a;
}

struct Client : rmIsam {
  explicit Client(int port, int timeOut = 2000) : rmIsam("127.0.0.1", port, timeOut) {
    EXPECT_TRUE(Connect());
  }
};

// A fresh directory under /tmp, removed with all it holds at the end.
struct ScratchDir : plat_test::ScratchDir {
  ScratchDir() : plat_test::ScratchDir("rmisam_test") {}
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RmIsam, NumbersRequestsAndSendsTheFieldsOfEachCall) {
  ScriptedServer server([](const isamRequest& r, Peer& p) { p.Reply(Answer(r)); });
  Client c(server.port());
  char ident[rmIdentSize] = {};
  std::strcpy(ident, "PRODUCT");
  std::strcpy(ident + 21, "GROUP A");
  std::strcpy(ident + 42, "ANNE");
  EXPECT_EQ(c.Identify(ident), 0);
  EXPECT_EQ(c.Open("?:\\DATA\\USERS", 0x802), 0);
  char record[148] = {};
  record[8] = 1;
  c.Key.SetLayout(1);
  EXPECT_EQ(c.Start(0, record, sizeof record, 5), 0);
  EXPECT_EQ(c.RewriteCurrent(record, sizeof record), 0);
  auto req = server.Requests();
  ASSERT_EQ(req.size(), 4u);
  EXPECT_EQ(req[0].Id, 0);
  EXPECT_EQ(req[1].Id, 1);
  EXPECT_EQ(req[0].Code, -1);
  EXPECT_STREQ(req[0].Data + 42, "ANNE");
  EXPECT_EQ(req[1].Code, 21);
  EXPECT_STREQ(req[1].Name, "?:\\DATA\\USERS");
  EXPECT_EQ(req[1].Mode, 0x802);
  EXPECT_EQ(req[2].Code, 34);
  EXPECT_EQ(req[2].Key.Count, 2);
  EXPECT_EQ(req[2].Key.Part[0].Start, 8);
  EXPECT_EQ(req[2].Mode, 5);
  EXPECT_EQ(req[2].Data[8], 1);
  EXPECT_EQ(req[3].Code, 28);
  EXPECT_EQ(c.Counter, 4);
  c.Counter = INT32_MAX;
  EXPECT_EQ(c.RewriteCurrent(record, sizeof record), 0);
  EXPECT_EQ(c.Block.Id, INT32_MAX);
  EXPECT_EQ(c.Counter, INT32_MIN);
  EXPECT_EQ(c.RewriteCurrent(record, sizeof record), 0);
  EXPECT_EQ(c.Block.Id, INT32_MIN);
}

TEST(RmIsam, CollectsSplitRepliesAndKeepsTheSurplusOfJoinedOnes) {
  ScriptedServer server([](const isamRequest& r, Peer& p) {
    isamRequest a = Answer(r);
    std::vector<uint8_t> w = Wire(a);
    if (r.Id == 0) {
      // In three pieces.
      p.Send({w.begin(), w.begin() + 10});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      p.Send({w.begin() + 10, w.begin() + 1000});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      p.Send({w.begin() + 1000, w.end()});
    } else if (r.Id == 1) {
      // A stale reply, the reply, and the start of an unasked reply for
      // the next number, all in one write.
      isamRequest stale = a;
      stale.Id = 0;
      stale.Result = -1;
      isamRequest next = a;
      next.Id = 2;
      next.Result = 7;
      std::vector<uint8_t> all = Wire(stale);
      all.insert(all.end(), w.begin(), w.end());
      std::vector<uint8_t> n = Wire(next);
      all.insert(all.end(), n.begin(), n.begin() + 100);
      p.Send(all);
      p.Send({n.begin() + 100, n.end()});
    }
    // Request 2 gets no reply of its own: the one sent ahead answers it.
  });
  Client c(server.port());
  ScratchDir scratch;
  const std::string logPath = scratch.path + "/requests.log";
  c.Log = std::make_unique<TLogerr>(logPath.c_str(), kOpenWrite | kOpenBinary, '\n');
  ASSERT_TRUE(c.Log->IsOpen);
  // The date text stays the C library's English one under another locale
  // (when the machine has one).
  const std::string savedTime = std::setlocale(LC_TIME, nullptr);
  std::setlocale(LC_TIME, "de_DE.UTF-8");
  const time_t before = std::time(nullptr);
  EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), 0);
  const time_t after = std::time(nullptr);
  std::setlocale(LC_TIME, savedTime.c_str());
  EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), 0);
  EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), 7);
  EXPECT_EQ(c.Block.Id, 2);
  std::vector<std::string> log;
  std::istringstream lines(ReadAll(logPath));
  for (std::string line; std::getline(lines, line);) log.push_back(line);
  ASSERT_EQ(log.size(), 8u);   // three SND, four RCV, one dropped block
  EXPECT_NE(log[3].find("#RCV#1644#   0#14#-1#"), std::string::npos) << log[3];
  EXPECT_EQ(log[4], "Err : 00 00 00 00 0E 00 00 00");
  EXPECT_NE(log[5].find("#RCV#1644#   1#14# 0#"), std::string::npos) << log[5];
  EXPECT_NE(log[0].find("#SND#1644#   0#14#-1#  0#   0###"), std::string::npos) << log[0];
  auto dateText = [](time_t t) {
    struct tm tmv;
    char text[64];
    localtime_r(&t, &tmv);
    return std::string(asctime_r(&tmv, text), 24);
  };
  const std::string logged = log[0].substr(2, 24);
  EXPECT_TRUE(logged == dateText(before) || logged == dateText(after)) << log[0];
  EXPECT_EQ(log[0].substr(26, 5), "#SND#");
}

TEST(RmIsam, AReplyThatNeverComesFailsAfterTheBoundedWaits) {
  std::atomic<int> seen{0};
  ScriptedServer server([&](const isamRequest& r, Peer& p) {
    if (seen++ == 0) return;   // the first request is never answered in time
    isamRequest late = Answer(r);
    late.Id = 0;
    p.Reply(late);             // ... its reply comes before the next one
    p.Reply(Answer(r, 3));
  });
  Client c(server.port(), 20);
  c.MaxWaits = 2;
  EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), -1);
  EXPECT_EQ(c.Block.Error, ETIMEDOUT);
  EXPECT_EQ(c.TimeOuts, 2);
  c.TimeOut = 2000;
  EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), 3);
  EXPECT_EQ(c.Block.Id, 1);
}

TEST(RmIsam, AReplyTrickledInByteByByteIsStillBoundedInAll) {
  std::atomic<bool> stop{false};
  ScriptedServer server([&](const isamRequest& r, Peer& p) {
    std::vector<uint8_t> w = Wire(Answer(r));
    for (size_t i = 0; i + 1 < w.size() && !stop; ++i) {
      p.Send({w[i]});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  Client c(server.port(), 20);
  c.MaxWaits = 3;
  EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), -1);
  EXPECT_EQ(c.Block.Error, ETIMEDOUT);
  stop = true;
}

TEST(RmIsam, AClosedConnectionEndsTheRequestAndLaterOnesSendNothing) {
  for (bool reset : {false, true}) {
    ScriptedServer server([reset](const isamRequest&, Peer& p) { reset ? p.Reset() : p.Close(); });
    Client c(server.port());
    EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), -1);
    EXPECT_EQ(c.Block.Error, ECONNRESET);
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(c.Open("USERS", 2), -1);
    EXPECT_EQ(c.Block.Error, -2);
    EXPECT_EQ(server.Requests().size(), 1u);
  }
  // A server that answers, then resets the connection while the client is
  // idle: the next request's write finds the connection gone.
  {
    ScriptedServer server([](const isamRequest& r, Peer& p) {
      p.Reply(Answer(r));
      p.Reset();
    });
    Client c(server.port());
    EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), 0);
    uint8_t rest[16];
    while (c.Socket->wait_for_data(2000) && c.Socket->fd() >= 0) {
      try {
        if (c.Socket->read_some(rest, sizeof rest) == 0) break;
      } catch (const plat::SocketError&) {
        break;
      }
    }
    EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), -1);
    EXPECT_EQ(c.Block.Error, ECONNRESET);
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(c.Request(rmCodeOf(rmCode::ISFLUSH)), -1);
    EXPECT_EQ(c.Block.Error, -2);
  }
  rmIsam never("127.0.0.1", 1, 100);
  EXPECT_EQ(never.Request(0), -1);
  EXPECT_EQ(never.Block.Error, -2);
  EXPECT_EQ(never.Counter, 0);
}

TEST(RmIsam, ConnectToNothingIsAQuietFalse) {
  int port;
  {
    plat::TcpListener l;
    l.listen("127.0.0.1", 0);
    port = l.port();
  }
  rmIsam c("127.0.0.1", port, 500);
  EXPECT_FALSE(c.Connect());
  rmIsam empty("", port, 500);
  EXPECT_FALSE(empty.Connect());
  // A server that never answers the connection (its queue is full) is
  // given up at the time-out; the client then sends nothing.
  plat::TcpListener silent;
  silent.listen("127.0.0.1", 0, 0);
  std::vector<std::unique_ptr<rmIsam>> queued;
  bool refused = false;
  for (int i = 0; i < 16 && !refused; ++i) {
    queued.push_back(std::make_unique<rmIsam>("127.0.0.1", silent.port(), 50));
    refused = !queued.back()->Connect();
  }
  ASSERT_TRUE(refused);
  EXPECT_FALSE(queued.back()->Connected());
  EXPECT_EQ(queued.back()->Request(rmCodeOf(rmCode::ISFLUSH)), -1);
  EXPECT_EQ(queued.back()->Block.Error, -2);
}

TEST(RmIsam, AFailedReadLeavesTheCallersRecord) {
  ScriptedServer server([](const isamRequest& r, Peer& p) {
    isamRequest a = Answer(r, r.Mode == 5 ? 0 : -1);
    std::memset(a.Data, r.Mode == 5 ? 'R' : 'X', sizeof a.Data);
    p.Reply(a);
  });
  Client c(server.port());
  char record[150];
  std::memset(record, '.', sizeof record);
  EXPECT_EQ(c.Read(record, 148, 5), 0);
  EXPECT_EQ(record[0], 'R');
  EXPECT_EQ(record[147], 'R');
  EXPECT_EQ(record[148], '.');
  std::memset(record, '.', sizeof record);
  EXPECT_EQ(c.Read(record, 148, 2), -1);
  EXPECT_EQ(record[0], '.');
  EXPECT_EQ(c.Read(record, 1025, 5), -1);
  EXPECT_EQ(c.Block.Error, EINVAL);
}

// A download server: answers each block from `lengths` (bytes of the
// Sequence-th reply; a negative entry is a failure, an entry past the end
// closes the connection).
ScriptedServer::Script Download(std::vector<int> lengths) {
  return [lengths](const isamRequest& r, Peer& p) {
    size_t i = static_cast<size_t>(r.Sequence - 1);
    if (i >= lengths.size()) return p.Close();
    isamRequest a = Answer(r, lengths[i] < 0 ? -1 : 0);
    a.Length = lengths[i] < 0 ? 0 : lengths[i];
    std::memset(a.Data, 'a' + r.Sequence, sizeof a.Data);
    p.Reply(a);
  };
}

// The descriptors this process holds whose target contains `part`, and
// whether each is close-on-exec.
std::vector<bool> CloseOnExecOf(const std::string& part) {
  std::vector<bool> found;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (ec || target.find(part) == std::string::npos) continue;
    const int flags = ::fcntl(std::stoi(e.path().filename().string()), F_GETFD);
    found.push_back(flags >= 0 && (flags & FD_CLOEXEC));
  }
  return found;
}

size_t OpenDescriptors() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
  return n;
}

TEST(RmIsam, DownloadWritesTheBlocksUntilAnEmptyOne) {
  // The file being written is not handed to programs started meanwhile.
  std::vector<bool> whileWriting;
  auto download = Download({1024, 1024, 452, 0});
  ScriptedServer server([&](const isamRequest& r, Peer& p) {
    if (r.Sequence == 2) whileWriting = CloseOnExecOf(".download-");
    download(r, p);
  });
  Client c(server.port());
  ScratchDir scratch;
  const std::string dir = scratch.path;
  EXPECT_EQ(c.GetFile((dir + "/new/GROUP.idx").c_str(), "GROUP.idx"), 0);
  std::string got = ReadAll(dir + "/new/GROUP.idx");
  ASSERT_EQ(got.size(), 2500u);
  EXPECT_EQ(got[0], 'b');
  EXPECT_EQ(got[2048], 'd');
  auto req = server.Requests();
  ASSERT_EQ(req.size(), 4u);
  EXPECT_EQ(req[3].Sequence, 4);
  EXPECT_STREQ(req[3].Name, "GROUP.idx");
  EXPECT_EQ(whileWriting, std::vector<bool>{true});
  // A file downloaded again keeps its permissions.
  const std::string local = dir + "/new/GROUP.idx";
  ::chmod(local.c_str(), 0640);
  EXPECT_EQ(c.GetFile(local.c_str(), "GROUP.idx"), 0);
  struct stat st;
  ASSERT_EQ(::stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(local).size(), 2500u);
}

TEST(RmIsam, ADownloadThatStopsPartWayLeavesTheLocalFileAsItWas) {
  const std::vector<std::vector<int>> cases = {
      {1024, -1},            // the server fails the second block
      {1024, 2000},          // a block longer than the data field
      {1024},                // the connection closes
  };
  ScratchDir scratch;
  const std::string dir = scratch.path;
  std::string local = dir + "/USERS.dat";
  const size_t descriptors = OpenDescriptors();
  for (const auto& lengths : cases) {
    WriteAll(local, "old contents");
    ScriptedServer server(Download(lengths));
    Client c(server.port());
    EXPECT_EQ(c.GetFile(local.c_str(), "USERS.dat"), -1);
    EXPECT_EQ(ReadAll(local), "old contents");
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  {
    // A local file that cannot be made: nothing is asked of the server.
    ScriptedServer server(Download({10, 0}));
    Client c(server.port());
    EXPECT_EQ(c.GetFile((local + "/GROUP.dat").c_str(), "GROUP.dat"), -1);
    EXPECT_TRUE(server.Requests().empty());
  }
  EXPECT_EQ(ReadAll(dir + "/USERS.dat").size(), 12u);
  // Nothing but the file itself is left in the directory.
  std::vector<std::string> listing;
  for (const auto& e : std::filesystem::directory_iterator(dir)) listing.push_back(e.path().filename().string());
  EXPECT_EQ(listing, std::vector<std::string>{"USERS.dat"});
}

// An upload server: stores each block's Length, or `stored` bytes of the
// block numbered `short_at`.
ScriptedServer::Script Upload(int shortAt = 0, int stored = 0) {
  return [=](const isamRequest& r, Peer& p) {
    isamRequest a = Answer(r);
    if (r.Sequence == shortAt) a.Length = stored;
    p.Reply(a);
  };
}

// Only a file that ends with a full block gets the closing block of Length 0.
TEST(RmIsam, UploadEndsWithTheShortBlockOrAClosingOne) {
  ScratchDir scratch;
  const std::string dir = scratch.path;
  struct Case {
    size_t size;
    std::vector<int> lengths;
  } cases[] = {{1, {1}},          {1023, {1023}},     {1024, {1024, 0}},
               {1025, {1024, 1}}, {2048, {1024, 1024, 0}}, {2500, {1024, 1024, 452}}};
  for (const Case& k : cases) {
    WriteAll(dir + "/SCO001.002", std::string(k.size, 's'));
    ScriptedServer server(Upload());
    Client c(server.port());
    EXPECT_EQ(c.SendFile("?:\\SCO001.002", (dir + "/SCO001.002").c_str()), 0);
    auto req = server.Requests();
    ASSERT_EQ(req.size(), k.lengths.size()) << k.size;
    for (size_t i = 0; i < req.size(); ++i) {
      EXPECT_EQ(req[i].Code, 41);
      EXPECT_EQ(req[i].Sequence, static_cast<int>(i + 1));
      EXPECT_EQ(req[i].Length, k.lengths[i]);
      EXPECT_STREQ(req[i].Name, "?:\\SCO001.002");
    }
  }
}

TEST(RmIsam, UploadFailsWhenTheServerStoredOnlyPartOrNothingWasSent) {
  ScratchDir scratch;
  const std::string dir = scratch.path;
  WriteAll(dir + "/HST001.002", std::string(2000, 'h'));
  {
    ScriptedServer server(Upload(2, 100));
    Client c(server.port());
    EXPECT_EQ(c.SendFile("HST001.002", (dir + "/HST001.002").c_str()), -1);
    EXPECT_EQ(server.Requests().size(), 2u);   // no closing block
  }
  WriteAll(dir + "/empty", "");
  ScriptedServer server(Upload());
  Client c(server.port());
  EXPECT_EQ(c.SendFile("HST001.002", (dir + "/empty").c_str()), -1);
  EXPECT_EQ(c.SendFile("HST001.002", (dir + "/missing").c_str()), -1);
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
