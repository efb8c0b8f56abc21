// The real server program on a free loopback port, over GROUP and USERS
// tables made by the table builder, driven through the client as the
// program drives it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "isam/isam.h"
#include "isam/rmisam.h"
#include "platform/net/tcpclient.h"
#include "tools/dataserver/testkit/roster.h"
#include "tools/dataserver/tests/memstore.h"
#include "tools/dataserver/tests/program.h"

namespace {

// The USERS table under the name the program opens it by, and the prefix
// of the names it gives the files it sends.
constexpr const char* kUsers = "?:\\DATA\\TOLMIX\\EN\\USERS";
const std::string kRemote = "?:\\C:\\DATA\\TOLMIX\\EN\\";
constexpr int32_t kEqual = 5;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dstest::BuildRoster(dir, {{1, "Alpha"}, {2, "Beta"}},
                                    {{1, 1, "Carl", {}},
                                     {2, 1, "Anne", {"Password=tulip", "ConfigAllowed=1", "Step=3"}},
                                     {2, 2, "Bob", {"Password=rose"}},
                                     {2, 3, "Dora", {}}},
                                    &error))
        << error;
    program = std::make_unique<dstest::Program>(dir);
    port = program->Port();
    ASSERT_GT(port, 0) << program->Output();
    ::mkdir(local.c_str(), 0777);
  }

  std::unique_ptr<rmIsam> Client() {
    auto c = std::make_unique<rmIsam>("127.0.0.1", port, 5000);
    EXPECT_TRUE(c->Connect());
    return c;
  }
  static int32_t Identify(rmIsam& c, const char* group, const char* user) {
    char ident[rmIdentSize];
    rmMakeIdentification("TOLMIX", group, user, ident);
    return c.Identify(ident);
  }
  // A client of an identified learner with USERS open, as a course run has it.
  std::unique_ptr<rmIsam> Learner(const char* group, const char* user) {
    auto c = Client();
    EXPECT_EQ(Identify(*c, group, user), 0);
    EXPECT_EQ(c->Open(kUsers, 0x802), 0);
    return c;
  }
  // Start and read equal on (group, user) with the key of `layout`.
  static int32_t ReadLearner(rmIsam& c, int32_t group, int32_t user, UserRec* out, int layout = 1) {
    UserRec key{};
    key.GroupId = group;
    key.UserId = user;
    c.Key.SetLayout(layout);
    if (c.Start(0, &key, UserRec::Length, kEqual) < 0) return -1;
    return c.Read(out, UserRec::Length, kEqual);
  }
  // The record as the tables hold it now, read with the engine.
  UserRec Stored(int32_t group, int32_t user) {
    std::vector<GroupRec> groups;
    std::vector<UserRec> users;
    std::string error;
    EXPECT_TRUE(dstest::ReadRoster(dir, &groups, &users, &error)) << error;
    const UserRec* r = dstest::FindUser(users, group, user);
    EXPECT_NE(r, nullptr);
    return r ? *r : UserRec{};
  }
  std::string Download(rmIsam& c, const std::string& file) {
    const std::string path = local + "/" + file;
    if (c.GetFile(path.c_str(), ("?:\\DATA\\TOLMIX\\EN\\" + file).c_str()) < 0) return "<failed>";
    return dstest::ReadFile(path);
  }

  dstest::ScratchDir scratch;
  const std::string dir = scratch.path;
  const std::string local = dir + "/client";
  std::unique_ptr<dstest::Program> program;
  int port = 0;
};

TEST_F(ProgramTest, OpenFollowsOnlyTheIdentificationOfAnExistingLearnerOfItsGroup) {
  EXPECT_EQ(Client()->Open(kUsers, 0x802), -1);   // nobody identified
  struct Case {
    const char* group;
    const char* user;
    int32_t result;
  } cases[] = {{"Beta", "Anne", 0},   {"Alpha", "Carl", 0}, {"Alpha", "Anne", -1},
               {"Gamma", "Anne", -1}, {"Beta", "Nobody", -1}, {"Beta", "", -1}};
  for (const Case& k : cases) {
    auto c = Client();
    EXPECT_EQ(Identify(*c, k.group, k.user), k.result) << k.group << "/" << k.user;
    EXPECT_EQ(c->Open(kUsers, 0x802), k.result) << k.group << "/" << k.user;
  }
  auto c = Learner("Beta", "Anne");
  for (const char* name : {"?:\\DATA\\TOLMIX\\EN\\GROUP", "?:\\..\\USERS", "/tmp/USERS", "USERS.dat"})
    EXPECT_EQ(c->Open(name, 0x802), -1) << name;
  // A failed identification ends what the earlier one allowed.
  EXPECT_EQ(Identify(*c, "Beta", "Nobody"), -1);
  UserRec r{};
  EXPECT_EQ(ReadLearner(*c, 2, 1, &r), -1);
}

TEST_F(ProgramTest, ReadsGiveTheLearnersOwnRecordOnly) {
  auto c = Learner("Beta", "Anne");
  const UserRec stored = Stored(2, 1);
  EXPECT_EQ(stored.Step, 3);
  UserRec r{};
  ASSERT_EQ(ReadLearner(*c, 2, 1, &r), 0);
  EXPECT_EQ(dstest::Bytes(r), dstest::Bytes(stored));
  auto bob = Learner("Beta", "Bob");
  UserRec b{};
  ASSERT_EQ(ReadLearner(*bob, 2, 2, &b, 0), 0);   // by user number alone
  EXPECT_EQ(dstest::Bytes(b), dstest::Bytes(Stored(2, 2)));

  // Another learner's record is refused and the caller's copy stays as it
  // was, whichever way the read gets there.
  const UserRec mark = r;
  EXPECT_EQ(ReadLearner(*c, 2, 2, &r), -1);
  EXPECT_EQ(c->Read(&r, UserRec::Length, ISFIRST), -1);   // Carl's, first of all
  ASSERT_EQ(ReadLearner(*c, 2, 1, &r), 0);
  EXPECT_EQ(c->Read(&r, UserRec::Length, ISNEXT), -1);    // Bob's, after Anne's
  EXPECT_EQ(dstest::Bytes(r), dstest::Bytes(mark));
  EXPECT_EQ(ReadLearner(*c, 2, 9, &r), -1);                // nobody
  EXPECT_EQ(dstest::Bytes(r), dstest::Bytes(mark));
}

TEST_F(ProgramTest, RewritesOnlyTheCourseFieldsOfTheOwnRecord) {
  auto c = Learner("Beta", "Anne");
  UserRec r{};
  EXPECT_EQ(c->RewriteCurrent(&r, UserRec::Length), -1);   // nothing read yet
  ASSERT_EQ(ReadLearner(*c, 2, 1, &r), 0);
  r.Step = 7;
  r.Points = 40;
  r.MaxPoints = 55;
  r.QuestionNo = 2;
  r.ResumeState = 1;
  r.MaxStep = 7;
  ASSERT_EQ(c->RewriteCurrent(&r, UserRec::Length), 0);
  EXPECT_EQ(dstest::Bytes(Stored(2, 1)), dstest::Bytes(r));
  UserRec again{};
  ASSERT_EQ(ReadLearner(*Learner("Beta", "Anne"), 2, 1, &again), 0);
  EXPECT_EQ(dstest::Bytes(again), dstest::Bytes(r));

  // Its size, numbers, name, password and Config right stay as stored.
  const std::vector<std::function<void(UserRec&)>> forgeries = {
      [](UserRec& f) { f.Size = 100; },           [](UserRec& f) { f.UserId = 2; },
      [](UserRec& f) { f.GroupId = 1; },          [](UserRec& f) { std::strcpy(f.Name, "Eve"); },
      [](UserRec& f) { f.Password[0] ^= 1; },     [](UserRec& f) { f.Password[0] = '\0'; },
      [](UserRec& f) { f.ConfigAllowed = 0; },
  };
  for (size_t i = 0; i < forgeries.size(); ++i) {
    UserRec forged = r;
    forgeries[i](forged);
    EXPECT_EQ(c->RewriteCurrent(&forged, UserRec::Length), -1) << "forgery " << i;
    EXPECT_EQ(dstest::Bytes(Stored(2, 1)), dstest::Bytes(r)) << "forgery " << i;
  }
  // A refused read of another's record leaves nothing to rewrite.
  const UserRec bob = Stored(2, 2);
  UserRec b{};
  EXPECT_EQ(ReadLearner(*c, 2, 2, &b), -1);
  EXPECT_EQ(c->RewriteCurrent(&bob, UserRec::Length), -1);
  EXPECT_EQ(c->RewriteCurrent(&r, UserRec::Length), -1);
  EXPECT_EQ(dstest::Bytes(Stored(2, 2)), dstest::Bytes(bob));
}

TEST_F(ProgramTest, DownloadsAreByteIdenticalSnapshotsOfTheTables) {
  auto c = Client();   // the start-up download comes before any identification
  for (const char* f : {"GROUP.idx", "GROUP.dat", "USERS.idx", "USERS.dat"})
    EXPECT_EQ(Download(*c, f), dstest::ReadFile(dir + "/" + f)) << f;
  // The copies are tables the engine reads as the server's own.
  std::vector<GroupRec> g1, g2;
  std::vector<UserRec> u1, u2;
  std::string error;
  ASSERT_TRUE(dstest::ReadRoster(dir, &g1, &u1, &error)) << error;
  ASSERT_TRUE(dstest::ReadRoster(local, &g2, &u2, &error)) << error;
  ASSERT_EQ(u2.size(), 4u);
  for (size_t i = 0; i < u1.size(); ++i) EXPECT_EQ(dstest::Bytes(u1[i]), dstest::Bytes(u2[i]));
  ASSERT_EQ(g2.size(), 2u);

  // Lock and link files are never sent; the local file stays as it was.
  const std::string mine = local + "/mine.lck";
  dstest::WriteFile(mine, "mine");
  for (const char* f : {"USERS.lck", "GROUP.lck", "USERS.lnk"}) {
    EXPECT_EQ(c->GetFile(mine.c_str(), (std::string("?:\\DATA\\") + f).c_str()), -1) << f;
    EXPECT_EQ(dstest::ReadFile(mine), "mine") << f;
  }

  // A rewrite between the two files of a download does not reach the
  // second: both come from the snapshot the first one took.
  const std::string datBefore = dstest::ReadFile(dir + "/USERS.dat");
  EXPECT_EQ(Download(*c, "USERS.idx"), dstest::ReadFile(dir + "/USERS.idx"));
  auto anne = Learner("Beta", "Anne");
  UserRec r{};
  ASSERT_EQ(ReadLearner(*anne, 2, 1, &r), 0);
  r.Step = 9;
  ASSERT_EQ(anne->RewriteCurrent(&r, UserRec::Length), 0);
  ASSERT_NE(dstest::ReadFile(dir + "/USERS.dat"), datBefore);
  EXPECT_EQ(Download(*c, "USERS.dat"), datBefore);
  ASSERT_TRUE(dstest::ReadRoster(local, &g2, &u2, &error)) << error;
  EXPECT_EQ(dstest::FindUser(u2, 2, 1)->Step, 3);
  // The next download takes a new snapshot.
  EXPECT_EQ(Download(*c, "USERS.dat"), dstest::ReadFile(dir + "/USERS.dat"));
}

TEST_F(ProgramTest, UploadsStoreTheLearnersOwnFilesWhole) {
  auto c = Learner("Beta", "Anne");
  const std::string file = local + "/upload";
  for (size_t size : {1u, 1023u, 1024u, 1025u, 2048u, 2500u}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + size);
    dstest::WriteFile(file, bytes);
    for (const char* name : {"SCO001.002", "HST001.002"}) {
      EXPECT_EQ(c->SendFile((kRemote + name).c_str(), file.c_str()), 0) << name << " " << size;
      EXPECT_EQ(dstest::ReadFile(dir + "/" + name), bytes) << name << " " << size;
    }
  }
  const std::set<std::string> before = dstest::Listing(dir);
  EXPECT_EQ(before.count("SCO001.002") + before.count("HST001.002"), 2u);

  // An empty file sends nothing.
  dstest::WriteFile(file, "");
  const int32_t counter = c->Counter;
  EXPECT_EQ(c->SendFile((kRemote + "SCO001.002").c_str(), file.c_str()), -1);
  EXPECT_EQ(c->Counter, counter);

  // No other file of the directory, and nothing outside it.
  dstest::WriteFile(file, "forged");
  for (const std::string& name :
       {kRemote + "SCO002.002", kRemote + "HST001.001", kRemote + "USERS.dat", std::string("GROUP.idx"),
        kRemote + "USERS.lck", std::string("?:\\..\\SCO001.002"), std::string("..\\SCO001.002"),
        std::string("C:\\SCO001.002"), dir + "/SCO001.002", std::string("SCO1.002")})
    EXPECT_EQ(c->SendFile(name.c_str(), file.c_str()), -1) << name;
  EXPECT_EQ(dstest::Listing(dir), before);
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO001.002").size(), 2500u);
  EXPECT_EQ(Client()->SendFile((kRemote + "SCO001.002").c_str(), file.c_str()), -1);   // nobody identified
}

// The upload blocks as other clients may send them: one that never closes
// an upload, and one that closes every upload.
TEST_F(ProgramTest, AnUploadEndsWithItsShortBlockOrItsClosingBlock) {
  auto c = Learner("Beta", "Anne");
  const std::string target = dir + "/SCO001.002";
  auto block = [&](int32_t sequence, const std::string& bytes) {
    std::strcpy(c->Block.Name, "SCO001.002");
    c->Block.Sequence = sequence;
    c->Block.Length = static_cast<int32_t>(bytes.size());
    std::memcpy(c->Block.Data, bytes.data(), bytes.size());
    const int32_t result = c->Request(rmCodeOf(rmCode::ISSENDFILE));
    return result < 0 ? -1 : c->Block.Length;
  };
  const std::string full(1024, 'f');
  EXPECT_EQ(block(1, full), 1024);
  EXPECT_EQ(block(2, "short"), 5);
  EXPECT_EQ(dstest::ReadFile(target), full + "short");
  EXPECT_EQ(block(3, ""), 0);   // closing block after it: done already
  EXPECT_EQ(dstest::ReadFile(target), full + "short");

  EXPECT_EQ(block(1, full), 1024);
  EXPECT_EQ(dstest::ReadFile(target), full + "short");   // not yet complete
  EXPECT_EQ(block(2, ""), 0);
  EXPECT_EQ(dstest::ReadFile(target), full);
  EXPECT_EQ(dstest::Listing(dir).count("SCO001.002"), 1u);
}

TEST_F(ProgramTest, MalformedBlocksFailAndTheConnectionLivesOn) {
  auto c = Learner("Beta", "Anne");
  UserRec r{};
  ASSERT_EQ(ReadLearner(*c, 2, 1, &r), 0);
  struct Case {
    const char* what;
    int32_t code;
    std::function<void(isamRequest&)> fill;
  } cases[] = {
      {"unknown code", 99, nullptr},
      {"negative code", -7, nullptr},
      {"request not served", rmCodeOf(rmCode::ISBUILD), nullptr},
      {"name without its NUL", rmCodeOf(rmCode::ISOPEN), [](isamRequest& b) { std::memset(b.Name, 'A', sizeof b.Name); }},
      {"upload over 1024", rmCodeOf(rmCode::ISSENDFILE),
       [](isamRequest& b) { std::strcpy(b.Name, "SCO001.002"); b.Sequence = 1; b.Length = 1025; }},
      {"upload of negative length", rmCodeOf(rmCode::ISSENDFILE),
       [](isamRequest& b) { std::strcpy(b.Name, "SCO001.002"); b.Sequence = 1; b.Length = -1; }},
      {"upload out of order", rmCodeOf(rmCode::ISSENDFILE),
       [](isamRequest& b) { std::strcpy(b.Name, "SCO001.002"); b.Sequence = 3; b.Length = 10; }},
      {"download out of order", rmCodeOf(rmCode::ISGETFILE),
       [](isamRequest& b) { std::strcpy(b.Name, "USERS.idx"); b.Sequence = 2; }},
      {"download from block 0", rmCodeOf(rmCode::ISGETFILE),
       [](isamRequest& b) { std::strcpy(b.Name, "USERS.idx"); b.Sequence = 0; }},
      {"key of nine parts", rmCodeOf(rmCode::ISSTART), [](isamRequest& b) { b.Key.SetLayout(1); b.Key.Count = 9; }},
      {"key length over the record", rmCodeOf(rmCode::ISSTART), [](isamRequest& b) { b.Key.SetLayout(1); b.Length = 500; }},
      {"identification without NULs", -1, [](isamRequest& b) { std::memset(b.Data, 'B', rmIdentSize); }},
  };
  for (const Case& k : cases) {
    if (k.fill) k.fill(c->Block);
    EXPECT_EQ(c->Request(k.code), -1) << k.what;
    EXPECT_NE(c->Block.Error, 0) << k.what;
    UserRec again{};
    EXPECT_EQ(ReadLearner(*c, 2, 1, &again), 0) << "after " << k.what;
  }
  // Half a block, then a closed connection; a block of noise.
  {
    plat::TcpClient raw;
    raw.connect("127.0.0.1", port, 2000);
    raw.write_all("not a whole block", 17);
  }
  {
    auto noise = Client();
    for (size_t i = 0; i < sizeof noise->Block.Name; ++i) noise->Block.Name[i] = static_cast<char>(i * 31);
    EXPECT_EQ(noise->Request(41), -1);
  }
  EXPECT_EQ(ReadLearner(*c, 2, 1, &r), 0);
  EXPECT_EQ(ReadLearner(*Learner("Beta", "Bob"), 2, 2, &r), 0);
  EXPECT_TRUE(program->Running());
  EXPECT_EQ(dstest::Listing(dir).count("SCO001.002"), 0u);

  // One log line per request, never a record's bytes.
  const std::string log = program->OutputWith("ISREAD(24)");
  EXPECT_NE(log.find("ISREAD(24)"), std::string::npos) << log;
  const std::string password = Stored(2, 1).PasswordBytes();
  ASSERT_FALSE(password.empty());
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find("TULIP"), std::string::npos);
}

}  // namespace
