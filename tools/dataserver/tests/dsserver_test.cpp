// The server over loopback, driven through the client.
#include "tools/dataserver/dsserver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "isam/rmisam.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

using dstest::MemStore;

// The log line of each kind of request, after its date and time: the names
// as printable text of at most 80 characters, never the record or file bytes.
TEST(RequestLogLineTest, SaysWhatWasAskedAndHowItEnded) {
  // The cases also fix which fields a kind of request shows: the mode appears for ISREAD but not
  // for ISOPEN, and seq and len appear for ISGETFILE. The control character in the user name comes
  // out as a question mark.
  struct Case {
    rmCode code;
    const char* name;
    const char* group;
    const char* user;
    int32_t mode, sequence, length, result, error;
    const char* expected;
  } cases[] = {
      {rmCode::IDENTIFY, "", "BETA", "L\x01x", 0, 0, 0, 0, 0,
       "#3 id=9 IDENTIFY(-1) group=\"BETA\" user=\"L?x\" -> 0 err=0"},
      {rmCode::ISOPEN, "?:\\DATA\\USERS", "", "", 0x802, 0, 0, 4, 0,
       "#3 id=9 ISOPEN(21) name=\"?:\\DATA\\USERS\" -> 4 err=0"},
      {rmCode::ISGETFILE, "SCO001.002", "", "", 0, 2, 1024, -1, 13,
       "#3 id=9 ISGETFILE(40) name=\"SCO001.002\" seq=2 len=1024 -> -1 err=13"},
      {rmCode::ISREAD, "", "", "", 5, 0, 0, -1, 111, "#3 id=9 ISREAD(24) mode=5 -> -1 err=111"},
  };
  for (const Case& k : cases) {
    // Id, code, names, mode and sequence are set in the request, while length, result and error
    // are set in the answer. The len=1024 of ISGETFILE is therefore the number of bytes answered.
    isamRequest in, out;
    in.Id = 9;
    in.Code = rmCodeOf(k.code);
    std::strcpy(in.Name, k.name);
    std::strcpy(in.Data + rmIdentField, k.group);
    std::strcpy(in.Data + 2 * rmIdentField, k.user);
    in.Mode = k.mode;
    in.Sequence = k.sequence;
    out.Length = k.length;
    out.Result = k.result;
    out.Error = k.error;
    const std::string line = ds::RequestLogLine(3, in, out);
    ASSERT_GT(line.size(), 20u);
    EXPECT_EQ(line.substr(20), k.expected);   // after "YYYY-MM-DD HH:MM:SS "
  }
  // A name is cut at 80 characters.
  isamRequest in, out;
  // out is left as constructed, and the "-> -1" expected below is the Result it starts with.
  in.Code = rmCodeOf(rmCode::ISOPEN);
  std::memset(in.Name, 'N', 100);
  const std::string line = ds::RequestLogLine(1, in, out);
  EXPECT_NE(line.find("name=\"" + std::string(80, 'N') + "\" -> -1"), std::string::npos) << line;
}

// Runs a ds::Server on a thread of its own over a store with group 2 and its learners L1 to L8, so
// that tests can reach it as clients do.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : dir(scratch.path), store(dir) {
    store.groups = {dstest::GroupRecord(2, "BETA")};
    for (int u = 1; u <= 8; ++u)
      store.users.push_back(dstest::UserRecord(u, 2, ("L" + std::to_string(u)).c_str(), "SECRET"));
    server = std::make_unique<ds::Server>(store, dir, [this](const std::string& line) { log.push_back(line); });
    // Port 0 lets the system pick a free port. Listening comes before the thread starts, so Port()
    // is known and clients can connect as soon as the constructor is done.
    server->Listen("127.0.0.1", 0);
    runner = std::thread([this] { server->Run(); });
  }
  // Run must have returned before any member goes, and destroying a std::thread that was not
  // joined would end the program.
  ~ServerTest() override {
    server->Stop();
    runner.join();
  }

  // Returns a client ready for Save: identified as L1 to L8, USERS open, and the key set to the
  // layout that finds a record by group and user.
  std::unique_ptr<rmIsam> Learner(int user) {
    auto c = std::make_unique<rmIsam>("127.0.0.1", server->Port(), 5000);
    EXPECT_TRUE(c->Connect());
    char ident[rmIdentSize] = {};
    // The three names lie 21 bytes apart, at 0, 21 and 42: twenty characters and a NUL each. The
    // zeroed array ends them.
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
    // Only the numbers matter in this record, which serves as the key to start on.
    std::string key = dstest::UserRecord(user, 2, "");
    char record[148];
    if (c.Start(0, key.data(), 148, 5) < 0 || c.Read(record, 148, 5) < 0) return -1;
    // Step is changed in the record just read, so the other fields go back as they were stored. A
    // failed start or read has already returned -1, and nothing is rewritten.
    ds::rec::PutInt(record, 36, step);
    return c.RewriteCurrent(record, 148);
  }

  // The order of these members matters: scratch gives dir its path, and dir goes into store.
  // Destruction runs backwards, so the server goes before the log its callback writes to.
  dstest::ScratchDir scratch;
  std::string dir;
  MemStore store;
  std::vector<std::string> log;
  std::unique_ptr<ds::Server> server;
  std::thread runner;
};

TEST_F(ServerTest, ServesEveryRequestOfTheProgram) {
  // Neither size is a multiple of 1024, so both downloads end in a short block: 2100 is 1024 +
  // 1024 + 52, and 1500 is 1024 + 476.
  dstest::WriteFile(dir + "/USERS.idx", std::string(2100, 'i'));
  dstest::WriteFile(dir + "/USERS.dat", std::string(1500, 'd'));
  auto c = Learner(3);
  EXPECT_EQ(Save(*c, 3, 9), 0);
  // User takes an index, so learner 3 is at 2.
  EXPECT_EQ(ds::rec::GetInt(store.User(2).data(), 36), 9);

  const std::string local = dir + "/client";
  EXPECT_EQ(c->GetFile((local + "/USERS.idx").c_str(), "?:\\DATA\\USERS.idx"), 0);
  EXPECT_EQ(c->GetFile((local + "/USERS.dat").c_str(), "?:\\DATA\\USERS.dat"), 0);
  EXPECT_EQ(dstest::ReadFile(local + "/USERS.idx"), std::string(2100, 'i'));
  EXPECT_EQ(dstest::ReadFile(local + "/USERS.dat"), std::string(1500, 'd'));
  EXPECT_EQ(c->GetFile((local + "/USERS.lck").c_str(), "USERS.lck"), -1);

  dstest::WriteFile(local + "/SCO003.002", std::string(3000, 's'));
  // The name sent is a whole client path. Only its last part counts, and the file lands in the
  // server's directory.
  EXPECT_EQ(c->SendFile(("?:\\" + local + "/SCO003.002").c_str(), (local + "/SCO003.002").c_str()), 0);
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO003.002"), std::string(3000, 's'));
  // The local file is the one just sent, so only the name of learner 4 can be the cause of the
  // failure.
  EXPECT_EQ(c->SendFile("SCO004.002", (local + "/SCO003.002").c_str()), -1);

  // One line per request, none with record contents.
  ASSERT_FALSE(log.empty());
  for (const std::string& line : log) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("ISREWCURR(28)") != std::string::npos; }),
            1);
}

TEST_F(ServerTest, ConcurrentLearnersKeepTheirOwnLastWrite) {
  std::vector<std::thread> clients;
  // One slot for each thread, so counting needs no lock.
  std::vector<int> failures(8, 0);
  for (int u = 1; u <= 8; ++u) {
    clients.emplace_back([this, u, &failures] {
      auto c = Learner(u);
      // The values tell the learners apart: learner 3 writes 301 to 330, and 330 must remain. A
      // write that reached another's record would show in the number.
      for (int step = 1; step <= 30; ++step)
        if (Save(*c, u, u * 100 + step) < 0) ++failures[static_cast<size_t>(u - 1)];
    });
  }
  for (auto& t : clients) t.join();
  for (int u = 1; u <= 8; ++u) {
    EXPECT_EQ(failures[static_cast<size_t>(u - 1)], 0);
    EXPECT_EQ(ds::rec::GetInt(store.User(static_cast<size_t>(u - 1)).data(), 36), u * 100 + 30);
  }
}

TEST_F(ServerTest, ABrokenClientDoesNotDisturbTheOthers) {
  // Connected before the broken client, so that the save below uses a connection that was open all
  // along.
  auto good = Learner(1);
  {
    plat::TcpClient raw;
    raw.connect("127.0.0.1", server->Port(), 2000);
    raw.write_all("garbage that is not a whole block", 33);
  }   // closed half-way through a block
  EXPECT_EQ(Save(*good, 1, 42), 0);
}

}  // namespace
