// The server program confined to its directory: links, FIFOs and device
// links planted where it reads learner files and tables are refused, and
// the server goes on serving and stops when told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "isam/records.h"
#include "isam/rmisam.h"
#include "tools/dataserver/testkit/program.h"
#include "tools/dataserver/testkit/roster.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

const std::string kRemote = "?:\\C:\\DATA\\TOLMIX\\EN\\";

class ConfineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(away.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(local.c_str(), 0777), 0);
    std::string error;
    for (const std::string& d : {dir, away})
      ASSERT_TRUE(dstest::BuildRoster(d, {{2, "Beta"}}, {{2, 1, "Anne", {}}}, &error)) << error;
    dstest::WriteFile(secret, "secret");
  }
  void Start() {
    program = std::make_unique<dstest::ServerProgram>(DATASERVER_PROGRAM, dir);
    ASSERT_GT(program->Port(), 0) << program->Output();
  }
  std::unique_ptr<rmIsam> Anne() {
    auto c = std::make_unique<rmIsam>("127.0.0.1", program->Port(), 3000);
    EXPECT_TRUE(c->Connect());
    char ident[rmIdentSize];
    rmMakeIdentification("TOLMIX", "Beta", "Anne", ident);
    identified = c->Identify(ident);
    return c;
  }
  int32_t Download(rmIsam& c, const std::string& file) {
    return c.GetFile((local + "/" + file).c_str(), (kRemote + file).c_str());
  }

  dstest::ScratchDir scratch;
  const std::string dir = scratch.path + "/served";
  const std::string away = scratch.path + "/away";
  const std::string local = scratch.path + "/client";
  const std::string secret = scratch.path + "/secret";
  std::unique_ptr<dstest::ServerProgram> program;
  int32_t identified = -1;
};

TEST_F(ConfineTest, LearnerFilesThatAreNotRegularFilesOfTheDirectoryAreNeverRead) {
  ASSERT_EQ(::symlink(secret.c_str(), (dir + "/SCO001.002").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/HST001.002").c_str(), 0666), 0);
  Start();
  auto c = Anne();
  ASSERT_EQ(identified, 0);
  EXPECT_EQ(Download(*c, "SCO001.002"), -1);   // a link out
  EXPECT_EQ(Download(*c, "HST001.002"), -1);   // a FIFO: refused at once
  ::unlink((dir + "/SCO001.002").c_str());
  ASSERT_EQ(::symlink("/dev/zero", (dir + "/SCO001.002").c_str()), 0);
  EXPECT_EQ(Download(*c, "SCO001.002"), -1);   // a device link
  EXPECT_EQ(dstest::Listing(local), std::set<std::string>{});

  // An upload replaces the link itself: the file it named stays as it was.
  dstest::WriteFile(local + "/up", "score");
  EXPECT_EQ(c->SendFile((kRemote + "SCO001.002").c_str(), (local + "/up").c_str()), 0);
  struct stat st;
  ASSERT_EQ(::lstat((dir + "/SCO001.002").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO001.002"), "score");
  EXPECT_EQ(dstest::ReadFile(secret), "secret");
  EXPECT_EQ(Download(*c, "SCO001.002"), 0);
  EXPECT_EQ(dstest::ReadFile(local + "/SCO001.002"), "score");
  // A FIFO in an upload's place is replaced the same way; a directory
  // there refuses the upload and stays.
  EXPECT_EQ(c->SendFile((kRemote + "HST001.002").c_str(), (local + "/up").c_str()), 0);
  ASSERT_EQ(::lstat((dir + "/HST001.002").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ::unlink((dir + "/HST001.002").c_str());
  ASSERT_EQ(::mkdir((dir + "/HST001.002").c_str(), 0777), 0);
  EXPECT_EQ(c->SendFile((kRemote + "HST001.002").c_str(), (local + "/up").c_str()), -1);
  ASSERT_EQ(::lstat((dir + "/HST001.002").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  for (const std::string& name : dstest::Listing(dir)) EXPECT_NE(name.rfind(".upload-", 0), 0u) << name;
  EXPECT_EQ(program->Stop(), 0);   // the FIFO held nothing up
}

TEST_F(ConfineTest, ALinkFileThatLeadsOutOfTheDirectoryIsRefusedAndLogged) {
  for (const char* s : {".idx", ".dat", ".lck"}) ::unlink((dir + "/USERS" + s).c_str());
  dstest::WriteFile(dir + "/USERS.lnk", away + "/USERS\n");
  const std::string lockBefore = dstest::ReadFile(away + "/USERS.lck");
  const std::set<std::string> awayBefore = dstest::Listing(away);
  Start();
  auto c = Anne();
  EXPECT_EQ(identified, -1);
  EXPECT_EQ(c->Open("?:\\DATA\\USERS", 0x802), -1);
  EXPECT_EQ(Download(*c, "USERS.idx"), -1);
  EXPECT_EQ(Download(*c, "GROUP.idx"), 0);   // the other table is served
  const std::string log = program->OutputWith("table refused");
  EXPECT_NE(log.find("USERS.lnk names a table outside the directory"), std::string::npos) << log;
  EXPECT_EQ(program->Stop(), 0);
  EXPECT_EQ(dstest::Listing(away), awayBefore);
  EXPECT_EQ(dstest::ReadFile(away + "/USERS.lck"), lockBefore);
}

TEST_F(ConfineTest, TableFilesThatAreLinksOrFifosAreRefused) {
  struct Case {
    const char* file;
    bool fifo;
  } cases[] = {{"USERS.idx", false}, {"USERS.dat", true}, {"USERS.lck", false}, {"USERS.lnk", true}};
  for (const Case& k : cases) {
    const std::string at = dir + "/" + k.file;
    const std::string saved = dstest::ReadFile(at);
    ::unlink(at.c_str());
    if (k.fifo)
      ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
    else
      ASSERT_EQ(::symlink((away + "/" + k.file).c_str(), at.c_str()), 0);
    Start();
    auto c = Anne();
    EXPECT_EQ(identified, -1) << k.file;
    EXPECT_EQ(Download(*c, "USERS.dat"), -1) << k.file;
    EXPECT_EQ(program->Stop(), 0) << k.file;
    ::unlink(at.c_str());
    if (std::strcmp(k.file, "USERS.lnk") != 0) dstest::WriteFile(at, saved);
  }
}

// The engine opens a table's journal only at the first change that needs
// it, long after the table's files were checked: a link planted there
// meanwhile is refused, and the change with it, rather than followed out
// of the directory.
TEST_F(ConfineTest, AJournalPlantedAsALinkAfterTheTablesWereCheckedIsRefused) {
  struct Case {
    const char* what;
    std::string target;   // where the link leads
  } cases[] = {{"a link to a file outside", secret}, {"a link to no file yet", away + "/USERS.jnl"}};
  for (const Case& k : cases) {
    ::unlink((dir + "/USERS.jnl").c_str());
    Start();
    auto c = Anne();
    ASSERT_EQ(identified, 0) << k.what;
    ASSERT_EQ(c->Open("?:\\DATA\\USERS", 0x802), 0) << k.what;
    UserRec r{};
    r.GroupId = 2;
    r.UserId = 1;
    c->Key.SetLayout(1);
    ASSERT_EQ(c->Start(0, &r, UserRec::Length, 5), 0) << k.what;
    ASSERT_EQ(c->Read(&r, UserRec::Length, 5), 0) << k.what;
    const std::set<std::string> awayBefore = dstest::Listing(away);
    ASSERT_EQ(::symlink(k.target.c_str(), (dir + "/USERS.jnl").c_str()), 0) << k.what;
    ASSERT_EQ(c->Read(&r, UserRec::Length, 5), 0) << k.what;   // reading needs no journal
    // A new value each time: a rewrite that changes no byte of the record
    // needs no journal.
    r.Step = static_cast<decltype(r.Step)>(7 + (&k - cases));
    EXPECT_EQ(c->RewriteCurrent(&r, UserRec::Length), -1) << k.what;
    EXPECT_EQ(c->Block.Error, EACCES) << k.what;
    EXPECT_EQ(dstest::ReadFile(secret), "secret") << k.what;
    EXPECT_EQ(dstest::Listing(away), awayBefore) << k.what;
    // With the link gone the same change goes through.
    ASSERT_EQ(::unlink((dir + "/USERS.jnl").c_str()), 0) << k.what;
    EXPECT_EQ(c->RewriteCurrent(&r, UserRec::Length), 0) << k.what;
    EXPECT_EQ(program->Stop(), 0) << k.what;
  }
}

}  // namespace
