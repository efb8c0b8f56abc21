#include "tools/dataserver/dsserver.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/net/socketerror.h"
#include "platform/net/tcplistener.h"
#include "tools/dataserver/dssession.h"

namespace ds {
namespace {

using Clock = std::chrono::steady_clock;

// Threads that wait on the disk for learner files, per process.
constexpr int kPoolThreads = 3;
// How often the limits on time are looked at.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);
// Without a request for this long the tables are let go (see TableStore::Quiet).
constexpr auto kQuietAfter = std::chrono::seconds(5);
// Connections taken from the listening socket at one time.
constexpr int kAcceptBatch = 64;
constexpr int kBacklog = 1024;

// A name from a block for the log: up to its NUL, printable characters
// only, at most 80 of them.
void AppendPrintable(std::string& s, const char* p, size_t size) {
  for (size_t i = 0, n = 0; i < size && p[i] != '\0' && n < 80; ++i, ++n) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    s += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
}

void AppendNumber(std::string& s, long v) {
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
  s.append(digits, r.ptr);
}

bool UsesName(int32_t code) {
  return code == rmCodeOf(rmCode::ISOPEN) || code == rmCodeOf(rmCode::ISGETFILE) ||
         code == rmCodeOf(rmCode::ISSENDFILE);
}

// The date and time for log lines, made once a second.
const char* Now() {
  static thread_local time_t last = 0;
  static thread_local char text[32] = "";
  time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    struct tm tmv;
    if (localtime_r(&now, &tmv)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tmv);
  }
  return text;
}

// epoll tags of the loop's own descriptors.
char kListenTag, kWakeTag, kPoolTag;

}  // namespace

std::string RequestLogLine(int connection, const isamRequest& in, const isamRequest& out) {
  // Made by hand rather than by printf: one line per request, at every
  // request.
  std::string line;
  line.reserve(192);
  line += Now();
  line += " #";
  AppendNumber(line, connection);
  line += " id=";
  AppendNumber(line, in.Id);
  line += ' ';
  line += rmCodeName(in.Code);
  line += '(';
  AppendNumber(line, in.Code);
  line += ") ";
  if (in.Code == rmCodeOf(rmCode::IDENTIFY)) {
    line += "group=\"";
    AppendPrintable(line, in.Data + rmIdentField, rmIdentField);
    line += "\" user=\"";
    AppendPrintable(line, in.Data + 2 * rmIdentField, rmIdentField);
    line += '"';
  } else if (UsesName(in.Code)) {
    line += "name=\"";
    AppendPrintable(line, in.Name, sizeof in.Name);
    line += '"';
    if (in.Code != rmCodeOf(rmCode::ISOPEN)) {
      line += " seq=";
      AppendNumber(line, in.Sequence);
      line += " len=";
      AppendNumber(line, out.Length);
    }
  } else {
    line += "mode=";
    AppendNumber(line, in.Mode);
  }
  line += " -> ";
  AppendNumber(line, out.Result);
  line += " err=";
  AppendNumber(line, out.Error);
  return line;
}

// One connection.
struct Server::Conn {
  int fd = -1;
  int number = 0;
  std::unique_ptr<Session> session;
  uint8_t in[2 * isamRequest::Size];
  size_t have = 0;              // bytes of `in` not yet answered
  std::string out;              // replies not yet taken by the client
  size_t outAt = 0;
  Clock::time_point last;       // the last request, or the connection's start
  Clock::time_point since;      // the first byte of the block under way, or of the replies waiting
  bool identified = false;      // as counted
  bool busy = false;            // a request is on the pool
  bool gone = false;            // closed by the peer while busy
  uint32_t armed = 0;
};

struct Server::Registry {
  std::unordered_set<Conn*> all;
};

// The disk waits of learner files: requests handed over by the loop and
// handed back through an eventfd.
struct Server::Pool {
  struct Job {
    Conn* conn;
    isamRequest in, out;
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> todo, done;
  bool stop = false;
  int event = -1;
  std::vector<std::thread> threads;

  Pool() {
    event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (int i = 0; i < kPoolThreads; ++i) threads.emplace_back([this] { Work(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    ready.notify_all();
    for (std::thread& t : threads) t.join();
    if (event >= 0) ::close(event);
  }
  void Add(Conn* c, const isamRequest& in) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      todo.push_back(Job{c, in, isamRequest()});
    }
    ready.notify_one();
  }
  void Work() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&] { return stop || !todo.empty(); });
      if (todo.empty()) return;
      Job job = todo.front();
      todo.pop_front();
      lock.unlock();
      // The loop leaves a busy connection's session alone.
      job.conn->session->Handle(job.in, job.out);
      lock.lock();
      done.push_back(job);
      lock.unlock();
      uint64_t one = 1;
      if (::write(event, &one, sizeof one) < 0) {
      }
    }
  }
  std::deque<Job> Take() {
    uint64_t n;
    if (::read(event, &n, sizeof n) < 0) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    std::deque<Job> jobs;
    jobs.swap(done);
    return jobs;
  }
};

Server::Server(TableStore& store, const std::string& dir, LogSink log, const Limits& limits)
    : store_(store),
      served_(std::make_shared<const ServedDir>(dir)),
      log_(std::move(log)),
      limits_(limits),
      conns_(std::make_unique<Registry>()) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &kWakeTag;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  store_.SetLog([this](const std::string& line) { Log(std::string(Now()) + " " + line); });
}

Server::~Server() {
  Stop();
  for (Conn* c : conns_->all) {
    ::close(c->fd);
    delete c;
  }
  conns_->all.clear();
  pool_.reset();
  store_.SetLog(nullptr);
  if (ownListen_ && listen_ >= 0) ::close(listen_);
  ::close(epoll_);
  ::close(wake_);
}

void Server::Log(const std::string& line) {
  if (log_) log_(line);
}

void Server::Listen(const std::string& address, int port) {
  plat::TcpListener listener;
  listener.listen(address, port, kBacklog);
  port_ = listener.port();
  // The descriptor is the server's from here on.
  listen_ = ::dup(listener.fd());
  ownListen_ = true;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &kListenTag;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &ev);
}

void Server::Share(int listenFd, SharedCounts* counts, int worker) {
  listen_ = listenFd;
  ownListen_ = false;
  counts_ = counts;
  worker_ = worker;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port_ = ntohs(sa.sin_port);
  shared_ = true;
  epoll_event ev{};
  // Every worker hears of each new connection once; the one that serves
  // the fewest takes it. One left waiting is taken at a sweep.
  ev.events = EPOLLIN | EPOLLET;
  ev.data.ptr = &kListenTag;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &ev);
}

bool Server::Least() const {
  if (!shared_) return true;
  const int mine = counts_->workerConnections[worker_].load(std::memory_order_relaxed);
  for (int w = 0; w < counts_->workers; ++w)
    if (w != worker_ && counts_->alive[w].load(std::memory_order_relaxed) &&
        counts_->workerConnections[w].load(std::memory_order_relaxed) < mine)
      return false;
  return true;
}

void Server::Stop() {
  stop_ = true;
  uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
  }
}

void Server::Run() {
  pool_ = std::make_unique<Pool>();
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &kPoolTag;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, pool_->event, &ev);
  lastSweep_ = lastRequest_ = lastRefusalLog_ = Clock::now();
  epoll_event events[128];
  while (!stop_) {
    const int n = ::epoll_wait(epoll_, events, 128, static_cast<int>(kSweepEvery.count()));
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < n && !stop_; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &kWakeTag) continue;
      if (tag == &kListenTag) {
        Accept(now);
        continue;
      }
      if (tag == &kPoolTag) {
        for (Pool::Job& job : pool_->Take()) {
          Conn* c = job.conn;
          c->busy = false;
          if (c->gone) {
            Drop(c, nullptr);
            continue;
          }
          Finish(c, job.in, job.out);
          Answer(c, now);   // blocks that came meanwhile
          Send(c, now);
        }
        continue;
      }
      Conn* c = static_cast<Conn*>(tag);
      if (!conns_->all.count(c)) continue;   // dropped earlier in this batch
      if (events[i].events & EPOLLOUT) Send(c, now);
      if (conns_->all.count(c) && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) Receive(c, now);
    }
    if (now - lastSweep_ >= kSweepEvery) Sweep(now);
    if (flush_) flush_(false);
  }
  // The end: every connection closed (uploads under way dropped), the
  // pool's last jobs done first.
  pool_.reset();
  for (Conn* c : std::vector<Conn*>(conns_->all.begin(), conns_->all.end())) {
    c->busy = false;
    Drop(c, nullptr);
  }
  if (flush_) flush_(true);
}

void Server::Counted(Conn* c) {
  const bool now = c->session->Identified();
  if (now == c->identified) return;
  const int d = now ? -1 : 1;
  counts_->unidentified += d;
  counts_->workerUnidentified[worker_] += d;
  c->identified = now;
}

void Server::Accept(Clock::time_point now) {
  for (int i = 0; i < kAcceptBatch && Least(); ++i) {
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
      // No room for one more descriptor: the waiting connections stay
      // queued, and the socket is left alone until the next sweep rather
      // than waking the loop again at once.
      if (now - lastFdLog_ >= std::chrono::seconds(1)) {
        Log(std::string(Now()) + " limit: " + std::strerror(errno) + ", connections wait");
        lastFdLog_ = now;
      }
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listen_, nullptr);
      listenPaused_ = true;
      break;
    }
    if (fd < 0) break;   // none left
    // The limits hold for the whole server: a connection is counted first
    // and refused when that went over.
    if (counts_->connections.fetch_add(1) >= limits_.maxConnections) {
      counts_->connections -= 1;
      ::close(fd);
      ++refusedFull_;
      continue;
    }
    if (counts_->unidentified.fetch_add(1) >= limits_.maxUnidentified) {
      counts_->unidentified -= 1;
      counts_->connections -= 1;
      ::close(fd);
      ++refusedUnidentified_;
      continue;
    }
    counts_->workerConnections[worker_] += 1;
    counts_->workerUnidentified[worker_] += 1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto* c = new Conn;
    c->fd = fd;
    c->number = counts_->numbers.fetch_add(1) + 1;
    c->session = std::make_unique<Session>(store_, served_, limits_.maxUpload);
    c->last = c->since = now;
    conns_->all.insert(c);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = c;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    c->armed = EPOLLIN;
    Log(std::string(Now()) + " #" + std::to_string(c->number) + " connected");
  }
  // The refusals are logged by the next sweep.
}

// What a connection may be woken for: more bytes while nothing waits on
// it, room for its replies while some wait.
void Server::Arm(Conn* c) {
  uint32_t want = 0;
  if (!c->busy && c->out.size() == c->outAt && c->have < sizeof c->in) want |= EPOLLIN;
  if (c->out.size() > c->outAt) want |= EPOLLOUT;
  if (want == c->armed) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.ptr = c;
  ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c->fd, &ev);
  c->armed = want;
}

void Server::Receive(Conn* c, Clock::time_point now) {
  if (c->busy) {
    c->gone = true;   // closed or failed while the pool works for it
    return;
  }
  ssize_t n;
  do {
    n = ::recv(c->fd, c->in + c->have, sizeof c->in - c->have, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    Drop(c, nullptr);
    return;
  }
  if (c->have == 0) c->since = now;
  c->have += static_cast<size_t>(n);
  Answer(c, now);
  Send(c, now);
}

// Answers the whole blocks received, in order, until one has to wait on
// the disk. REQUIRES: Send() follows.
void Server::Answer(Conn* c, Clock::time_point now) {
  size_t used = 0;
  while (!c->busy && c->have - used >= isamRequest::Size) {
    isamRequest request, reply;
    rmDecode(c->in + used, request);
    used += isamRequest::Size;
    c->last = now;
    lastRequest_ = now;
    if (quiet_) quiet_ = false;
    if (c->session->WorksOnFilesOnly(request)) {
      c->busy = true;
      pool_->Add(c, request);
      break;
    }
    c->session->Handle(request, reply);
    Finish(c, request, reply);
  }
  if (used > 0) {
    c->have -= used;
    std::memmove(c->in, c->in + used, c->have);
    c->since = now;
  }
  // The caller sends the replies and then says what to wait for.
}

void Server::Finish(Conn* c, const isamRequest& in, const isamRequest& out) {
  Log(RequestLogLine(c->number, in, out));
  if (in.Code == rmCodeOf(rmCode::ISSENDFILE) && out.Error == EFBIG)
    Log(std::string(Now()) + " #" + std::to_string(c->number) + " limit: upload over " +
        std::to_string(limits_.maxUpload) + " bytes dropped");
  Counted(c);
  const size_t at = c->out.size();
  if (at == c->outAt) c->since = Clock::now();
  c->out.resize(at + isamRequest::Size);
  rmEncode(out, reinterpret_cast<uint8_t*>(&c->out[at]));
}

void Server::Send(Conn* c, Clock::time_point now) {
  while (c->out.size() > c->outAt) {
    ssize_t n = ::send(c->fd, c->out.data() + c->outAt, c->out.size() - c->outAt, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      if (c->busy) {
        c->gone = true;
        return;
      }
      Drop(c, nullptr);
      return;
    }
    c->outAt += static_cast<size_t>(n);
    c->since = now;
  }
  if (c->outAt == c->out.size()) {
    c->out.clear();
    c->outAt = 0;
    // Blocks that waited for the replies to go.
    if (c->have >= isamRequest::Size && !c->busy) {
      Answer(c, now);
      if (c->out.size() > c->outAt) return Send(c, now);
    }
  }
  Arm(c);
}

void Server::Drop(Conn* c, const char* why) {
  if (c->busy) {
    c->gone = true;   // taken apart when the pool gives it back
    return;
  }
  if (why) Log(std::string(Now()) + " #" + std::to_string(c->number) + " limit: " + why + ", connection closed");
  Log(std::string(Now()) + " #" + std::to_string(c->number) + " closed");
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
  ::close(c->fd);
  counts_->connections -= 1;
  counts_->workerConnections[worker_] -= 1;
  if (!c->identified) {
    counts_->unidentified -= 1;
    counts_->workerUnidentified[worker_] -= 1;
  }
  conns_->all.erase(c);
  delete c;   // its session drops an upload under way and closes its table
}

void Server::Sweep(Clock::time_point now) {
  lastSweep_ = now;
  if (listenPaused_) {
    epoll_event ev{};
    ev.events = shared_ ? EPOLLIN | EPOLLET : EPOLLIN;
    ev.data.ptr = &kListenTag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &ev);
    listenPaused_ = false;
  }
  // A connection every worker passed over when it came.
  if (shared_) Accept(now);
  const auto idle = std::chrono::seconds(limits_.idleSeconds);
  const auto block = std::chrono::seconds(limits_.blockSeconds);
  std::vector<std::pair<Conn*, std::string>> late;
  for (Conn* c : conns_->all) {
    if (c->busy) continue;
    if (c->out.size() > c->outAt && now - c->since > block)
      late.push_back({c, "replies not taken within " + std::to_string(limits_.blockSeconds) + " s"});
    else if (c->have > 0 && now - c->since > block)
      late.push_back({c, "block not complete within " + std::to_string(limits_.blockSeconds) + " s"});
    else if (now - c->last > idle)
      late.push_back({c, "idle for " + std::to_string(limits_.idleSeconds) + " s"});
  }
  for (auto& l : late) Drop(l.first, l.second.c_str());
  if ((refusedFull_ || refusedUnidentified_) && now - lastRefusalLog_ >= std::chrono::seconds(1)) {
    if (refusedFull_)
      Log(std::string(Now()) + " limit: " + std::to_string(limits_.maxConnections) +
          " connections at once reached, " + std::to_string(refusedFull_) + " refused");
    if (refusedUnidentified_)
      Log(std::string(Now()) + " limit: " + std::to_string(limits_.maxUnidentified) +
          " connections without identification reached, " + std::to_string(refusedUnidentified_) + " refused");
    refusedFull_ = refusedUnidentified_ = 0;
    lastRefusalLog_ = now;
  }
  if (!quiet_ && now - lastRequest_ >= kQuietAfter) {
    quiet_ = true;
    store_.Quiet();
  }
}

}  // namespace ds
