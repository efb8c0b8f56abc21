// The server's connections over loopback, on tables in memory. The
// requests themselves are tested against the program on engine tables.
#include "tools/dataserver/dsserver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "isam/rmisam.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

using dstest::MemStore;

class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : dir(scratch.path), store(dir) {
    store.groups = {dstest::GroupRecord(2, "BETA")};
    for (int u = 1; u <= 8; ++u)
      store.users.push_back(dstest::UserRecord(u, 2, ("L" + std::to_string(u)).c_str(), "SECRET"));
    server = std::make_unique<ds::Server>(store, dir, nullptr);
    server->Listen("127.0.0.1", 0);
    runner = std::thread([this] { server->Run(); });
  }
  ~ServerTest() override {
    server->Stop();
    runner.join();
  }

  std::unique_ptr<rmIsam> Learner(int user) {
    auto c = std::make_unique<rmIsam>("127.0.0.1", server->Port(), 5000);
    EXPECT_TRUE(c->Connect());
    char ident[rmIdentSize] = {};
    std::strcpy(ident, "TOLMIX");
    std::strcpy(ident + 21, "BETA");
    std::strcpy(ident + 42, ("L" + std::to_string(user)).c_str());
    EXPECT_EQ(c->Identify(ident), 0);
    EXPECT_EQ(c->Open("?:\\DATA\\TOLMIX\\FR\\USERS", 0x802), 0);
    c->Key.SetLayout(1);
    return c;
  }
  // What the program does to save a learner's record.
  static int32_t Save(rmIsam& c, int user, int32_t step) {
    std::string key = dstest::UserRecord(user, 2, "");
    char record[148];
    if (c.Start(0, key.data(), 148, 5) < 0 || c.Read(record, 148, 5) < 0) return -1;
    ds::rec::PutInt(record, 36, step);
    return c.RewriteCurrent(record, 148);
  }

  dstest::ScratchDir scratch;
  std::string dir;
  MemStore store;
  std::unique_ptr<ds::Server> server;
  std::thread runner;
};

TEST_F(ServerTest, ABrokenClientDoesNotDisturbTheOthers) {
  auto good = Learner(1);
  {
    plat::TcpClient raw;
    raw.connect("127.0.0.1", server->Port(), 2000);
    raw.write_all("garbage that is not a whole block", 33);
  }   // closed half-way through a block
  EXPECT_EQ(Save(*good, 1, 42), 0);
}

}  // namespace
