// libFuzzer target on the request handler: the input is cut into request
// blocks, all answered by one session over a scratch directory with tables
// in memory. Build with clang (the target exists only there) and run e.g.
//   dataserver_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/dataserver/dssession.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

struct World {
  dstest::ScratchDir scratch;
  std::string dir = scratch.path;
  dstest::MemStore store{dir};
  World() {
    store.groups = {dstest::GroupRecord(2, "BETA")};
    store.users = {dstest::UserRecord(7, 2, "ANNE", "SECRET"), dstest::UserRecord(8, 2, "BOB")};
    dstest::WriteFile(dir + "/USERS.idx", std::string(1500, 'i'));
    dstest::WriteFile(dir + "/USERS.dat", std::string(300, 'd'));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  ds::Session session(world.store, world.dir);
  uint8_t block[isamRequest::Size], reply[isamRequest::Size];
  // A short input still makes one block, zero-filled.
  for (size_t at = 0; at == 0 || at < size; at += isamRequest::Size) {
    std::memset(block, 0, sizeof block);
    std::memcpy(block, data + at, std::min(isamRequest::Size, size - at));
    session.HandleBlock(block, reply);
    if (std::memcmp(block, reply, 4) != 0) __builtin_trap();   // the reply's number
  }
  return 0;
}
