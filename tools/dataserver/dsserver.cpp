#include "tools/dataserver/dsserver.h"

#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/net/socketerror.h"
#include "tools/dataserver/dssession.h"

namespace ds {
namespace {

// A name from a block for the log: up to its NUL, printable characters only.
std::string Printable(const char* p, size_t size) {
  std::string s;
  for (size_t i = 0; i < size && p[i] != '\0' && s.size() < 80; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    s += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return s;
}

bool UsesName(int32_t code) {
  return code == rmCodeOf(rmCode::ISOPEN) || code == rmCodeOf(rmCode::ISGETFILE) ||
         code == rmCodeOf(rmCode::ISSENDFILE);
}

}  // namespace

std::string RequestLogLine(int connection, const isamRequest& in, const isamRequest& out) {
  char when[32] = "";
  time_t now = std::time(nullptr);
  struct tm tmv;
  if (localtime_r(&now, &tmv)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
  std::string what;
  if (in.Code == rmCodeOf(rmCode::IDENTIFY)) {
    what = "group=\"" + Printable(in.Data + rmIdentField, rmIdentField) + "\" user=\"" +
           Printable(in.Data + 2 * rmIdentField, rmIdentField) + "\"";
  } else if (UsesName(in.Code)) {
    what = "name=\"" + Printable(in.Name, sizeof in.Name) + "\"";
    if (in.Code != rmCodeOf(rmCode::ISOPEN))
      what += " seq=" + std::to_string(in.Sequence) + " len=" + std::to_string(out.Length);
  } else {
    what = "mode=" + std::to_string(in.Mode);
  }
  char line[400];
  std::snprintf(line, sizeof line, "%s #%d id=%ld %s(%ld) %s -> %ld err=%ld", when, connection,
                static_cast<long>(in.Id), rmCodeName(in.Code), static_cast<long>(in.Code), what.c_str(),
                static_cast<long>(out.Result), static_cast<long>(out.Error));
  return line;
}

Server::Server(TableStore& store, const std::string& dir, LogSink log)
    : store_(store), dir_(dir), log_(std::move(log)) {}

Server::~Server() {
  Stop();
  Reap(true);
}

void Server::Log(const std::string& line) {
  if (!log_) return;
  std::lock_guard<std::mutex> lock(logMutex_);
  log_(line);
}

void Server::Listen(const std::string& address, int port) { listener_.listen(address, port); }

void Server::Run() {
  int number = 0;
  while (!stop_) {
    std::unique_ptr<plat::TcpClient> socket = listener_.accept(500);
    Reap(false);
    if (!socket) continue;
    std::lock_guard<std::mutex> lock(connMutex_);
    if (stop_) break;
    if (connections_.size() >= static_cast<size_t>(MaxConnections)) {
      Log("connection refused: too many connections");
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->socket = std::move(socket);
    Connection* raw = c.get();
    const int n = ++number;
    c->thread = std::thread([this, raw, n] { Serve(raw, n); });
    connections_.push_back(std::move(c));
  }
}

void Server::Stop() {
  stop_ = true;
  listener_.shutdown();
  std::lock_guard<std::mutex> lock(connMutex_);
  for (auto& c : connections_)
    if (c->socket->active()) ::shutdown(c->socket->fd(), SHUT_RDWR);
}

void Server::Reap(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(connMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) c->thread.join();
}

void Server::Serve(Connection* c, int number) {
  plat::TcpClient& socket = *c->socket;
  socket.set_timeout(10000);   // a client that takes no reply for this long is dropped
  Session session(store_, dir_);
  std::vector<uint8_t> in;
  uint8_t buf[4096];
  Log("#" + std::to_string(number) + " connected");
  try {
    while (!stop_) {
      if (!socket.wait_for_data(1000)) continue;
      size_t n = socket.read_some(buf, sizeof buf);
      if (n == 0) break;
      in.insert(in.end(), buf, buf + n);
      size_t used = 0;
      while (in.size() - used >= isamRequest::Size) {
        isamRequest request, reply;
        rmDecode(in.data() + used, request);
        used += isamRequest::Size;
        session.Handle(request, reply);
        Log(RequestLogLine(number, request, reply));
        uint8_t wire[isamRequest::Size];
        rmEncode(reply, wire);
        socket.write_all(wire, sizeof wire);
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(used));
    }
  } catch (const plat::SocketError& e) {
    Log("#" + std::to_string(number) + " " + e.what());
  }
  Log("#" + std::to_string(number) + " closed");
  // The descriptor itself is closed when the connection is reaped, so that
  // Stop() never touches a number the system may have handed out again.
  ::shutdown(socket.fd(), SHUT_RDWR);
  c->done = true;
}

}  // namespace ds
