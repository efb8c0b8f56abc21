// Tables made by the table builder and served by the data server on a free
// loopback port, on a thread of the calling process, until the object goes.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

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
             const std::vector<RosterLearner>& learners, std::string* error);
  int Port() const;
  void Stop();

 private:
  std::unique_ptr<ds::EngineStore> store_;
  std::unique_ptr<ds::Server> server_;
  std::thread thread_;
};

}  // namespace dstest
