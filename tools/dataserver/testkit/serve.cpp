/*
 * Builds tables in a new directory and serves them either through a spawned program or through a
 * store and server owned here. In the second case Listen comes before the thread, so the port is
 * known and a failure is reported before Run starts. Stop undoes either form.
 */
#include "tools/dataserver/testkit/serve.h"

#include <sys/stat.h>

#include "tools/dataserver/dsengine.h"
#include "tools/dataserver/dsserver.h"

namespace dstest {

ServedTables::ServedTables() = default;

ServedTables::~ServedTables() { Stop(); }

bool ServedTables::Start(const std::string& dir, const std::vector<RosterGroup>& groups,
                         const std::vector<RosterLearner>& learners, std::string* error,
                         const std::string& program, const std::vector<std::string>& options) {
  if (::mkdir(dir.c_str(), 0777) != 0) {
    *error = dir + ": cannot make the directory";
    return false;
  }
  if (!BuildRoster(dir, groups, learners, error)) return false;
  if (!program.empty()) {
    program_ = std::make_unique<ServerProgram>(program, dir, options);
    port_ = program_->Port();
    if (port_ == 0) *error = program + ": did not start: " + program_->Output();
    return port_ != 0;
  }
  store_ = std::make_unique<ds::EngineStore>(dir);
  server_ = std::make_unique<ds::Server>(*store_, dir, nullptr);
  try {
    server_->Listen("127.0.0.1", 0);
  } catch (const std::exception& e) {
    *error = std::string("listen: ") + e.what();
    return false;
  }
  port_ = server_->Port();
  thread_ = std::thread([this] { server_->Run(); });
  return true;
}

int ServedTables::Port() const { return port_; }

void ServedTables::Stop() {
  // Only a server whose thread was started needs stopping, so Stop also works after a failed Start
  // or a second time.
  if (thread_.joinable()) {
    server_->Stop();
    thread_.join();
  }
  // The server refers to the store and must go before it.
  server_.reset();
  store_.reset();
  program_.reset();
}

}  // namespace dstest
