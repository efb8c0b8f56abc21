// Tables made by the table builder and served by the data server on a free
// loopback port until the object goes: on a thread of the calling process,
// or by the server program (with its options) when one is named.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/dataserver/testkit/program.h"
#include "tools/dataserver/testkit/roster.h"

namespace ds {
class EngineStore;
class Server;
}  // namespace ds

namespace dstest {

class ServedTables {
 public:
  ServedTables();
  ~ServedTables();
  // Makes `dir`, builds the tables in it and starts serving them; false with
  // the reason in *error.
  bool Start(const std::string& dir, const std::vector<RosterGroup>& groups,
             const std::vector<RosterLearner>& learners, std::string* error,
             const std::string& program = "", const std::vector<std::string>& options = {});
  int Port() const;
  void Stop();

 private:
  std::unique_ptr<ds::EngineStore> store_;
  std::unique_ptr<ds::Server> server_;
  std::unique_ptr<ServerProgram> program_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace dstest
