// The start-up download from a data server running in this process, on
// tables made by the table builder.
#include "app/tests/program_fixture.h"
#include "app/tests/fixture_data.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "isam/isam.h"
#include "isam/rmisam.h"
#include "tools/dataserver/dsengine.h"
#include "tools/dataserver/dsserver.h"
#include "tools/userdb/userdb.h"

namespace {

// Runs a data server on its own thread over a freshly built table folder, then starts the program
// against it and compares the local table files with the server's byte for byte. SetUp brings the
// server up before it writes the ini, because the ini needs the port. The tests differ in what
// lies in the two folders before Start: no local tables, old local ones, or tables missing on the
// server.
class DownloadTest : public ProgramFixture {
 public:
  void SetUp() override {
    ProgramFixture::SetUp();
    serverDir_ = drive_.host("server");
    ASSERT_NO_FATAL_FAILURE(
        WriteUserDb(serverDir_, "group;1;MORNING\nuser;1;1;JEAN DUPONT\nuser;1;2;ANNE MARTIN\n"));
    // Closes the tables that building the database left open in this process, before the server's
    // store takes over the folder.
    iscloseall();
    // Lock files exist beside the tables once they have been opened.
    ASSERT_TRUE(std::filesystem::exists(serverDir_ + "/GROUP.lck"));
    store_ = std::make_unique<ds::EngineStore>(serverDir_);
    server_ = std::make_unique<ds::Server>(*store_, serverDir_, [](const std::string&) {});
    // Port 0 lets the system pick a free port. Port() knows the number only after this call, so
    // Listen has to come before WriteIni.
    server_->Listen("127.0.0.1", 0);
    runner_ = std::thread([this] { server_->Run(); });
    WriteIni({"Language=EN", "IPserv=localhost", "IPport=" + std::to_string(server_->Port()),
              "Flag=-w"});
  }
  void TearDown() override {
    program_.reset();
    // Stop makes Run return, and without that join would wait forever. The server goes before the
    // store because it was built on a reference to it.
    server_->Stop();
    runner_.join();
    server_.reset();
    store_.reset();
    ProgramFixture::TearDown();
  }
  std::string ServerFile(const std::string& name) {
    // Binary mode keeps the table bytes unchanged for the comparison.
    std::ifstream in(serverDir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static constexpr const char* kLocal = "DATA/CHEM/EN/";
  std::string serverDir_;
  std::unique_ptr<ds::EngineStore> store_;
  std::unique_ptr<ds::Server> server_;
  std::thread runner_;
};

TEST_F(DownloadTest, AMachineWithoutLocalTablesGetsThem) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(systemBoxes_.empty());
  EXPECT_TRUE(winBoxes_.empty());
  for (const char* f : {"GROUP.idx", "GROUP.dat", "USERS.idx", "USERS.dat"}) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(drive_.exists(std::string(kLocal) + f));
    EXPECT_EQ(drive_.read(std::string(kLocal) + f), ServerFile(f));
  }
  // Lock and link files are never fetched; nothing else lands there.
  size_t files = 0;
  // Counts the regular files of the folder, so a fifth file fails the test whatever its name.
  for (const auto& e : std::filesystem::directory_iterator(drive_.host(kLocal))) files += e.is_regular_file();
  EXPECT_EQ(files, 4u);
  EXPECT_EQ(Win().StatusBar->SimpleText(), "");
  ASSERT_NE(Win().Server, nullptr);
  EXPECT_TRUE(Win().Server->Connected());
}

TEST_F(DownloadTest, LocalCopiesAreReplacedWholeAndTheirLockFilesKept) {
  // The old contents differ from the server's, so a file that was not replaced shows up in the
  // comparison.
  for (const char* f : {"GROUP.idx", "GROUP.dat", "USERS.idx", "USERS.dat", "GROUP.lck"})
    drive_.write(std::string(kLocal) + f, std::string("old ") + f);
  ASSERT_TRUE(Start());
  for (const char* f : {"GROUP.idx", "GROUP.dat", "USERS.idx", "USERS.dat"})
    EXPECT_EQ(drive_.read(std::string(kLocal) + f), ServerFile(f)) << f;
  EXPECT_EQ(drive_.read(std::string(kLocal) + "GROUP.lck"), "old GROUP.lck");
}

TEST_F(DownloadTest, AFailedFetchIsReportedAndLeavesTheLocalCopy) {
  // Only the USERS pair is taken away; GROUP can still be fetched, which shows that one failed
  // file does not hold up the others.
  for (const char* f : {"USERS.idx", "USERS.dat"}) std::filesystem::remove(serverDir_ + "/" + f);
  for (const char* f : {"USERS.idx", "USERS.dat"})
    drive_.write(std::string(kLocal) + f, std::string("local ") + f);
  ASSERT_TRUE(Start());   // the local copy will do
  EXPECT_EQ(drive_.read(std::string(kLocal) + "GROUP.idx"), ServerFile("GROUP.idx"));
  // One box for each missing file, the index first; the count is asserted because both entries are
  // read below.
  ASSERT_EQ(systemBoxes_.size(), 2u);
  EXPECT_EQ(systemBoxes_[0].text,
            "T:\\DATA\\CHEM\\EN\\USERS.idx: not fetched from the data server; the local copy stays");
  EXPECT_EQ(systemBoxes_[1].text,
            "T:\\DATA\\CHEM\\EN\\USERS.dat: not fetched from the data server; the local copy stays");
  for (const char* f : {"USERS.idx", "USERS.dat"})
    EXPECT_EQ(drive_.read(std::string(kLocal) + f), std::string("local ") + f);
}

}  // namespace
