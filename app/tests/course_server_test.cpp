// The course run against a data server on loopback: identification and the
// remote open at the start, the learner's record written there first, the
// uploads at Stop and at the end of the course, a server lost mid-run.
#include "app/tests/course_fixture.h"

#include <fstream>
#include <thread>

#include "isam/isam.h"
#include "isam/rmisam.h"
#include "tools/dataserver/dsengine.h"
#include "tools/dataserver/dsserver.h"

namespace {

// Group number times 256 plus learner number: group 1, learner 1 gives 257.
constexpr int kTag = 1 * 256 + 1;

// Runs the server on a thread of the test process, with its own copy of the learner tables in a
// folder beside the local ones, so both sides can be compared.
class CourseServer : public CourseFixture {
 public:
  // The base comes first: it creates the drive and the program path that the server folder relies
  // on.
  void SetUp() override {
    CourseFixture::SetUp();
    serverDir_ = drive_.host("server");
    ASSERT_NO_FATAL_FAILURE(WriteUserDb(serverDir_, "group;1;Morning\nuser;1;1;ANNA\n"));
    StartServer();
  }
  // The client is dropped before its server ends. StopServer opens the local tables again, and the
  // base then closes them.
  void TearDown() override {
    client_.reset();
    StopServer();
    CourseFixture::TearDown();
  }
  // Port 0 lets the system pick a free port. Listening starts before the thread, so the port
  // number is known when the client is made.
  void StartServer() {
    store_ = std::make_unique<ds::EngineStore>(serverDir_);
    server_ = std::make_unique<ds::Server>(*store_, serverDir_, [](const std::string&) {});
    server_->Listen("127.0.0.1", 0);
    runner_ = std::thread([this] { server_->Run(); });
    client_ = std::make_unique<rmIsam>("127.0.0.1", server_->Port(), 2000);
    ASSERT_TRUE(client_->Connect());
  }
  // The server shares the process's record engine, whose handles its end
  // closes: the local tables are opened again.
  void StopServer() {
    // Makes a second call harmless: a test may stop the server itself, and TearDown calls this
    // again.
    if (!server_) return;
    // Run must have returned before the server is destroyed, hence stop, join, reset. The store
    // goes after the server, which was built on a reference to it.
    server_->Stop();
    runner_.join();
    server_.reset();
    store_.reset();
    Users.Close();
    Groups.Close();
    ASSERT_NE(Groups.Open("T:\\DATA\\CHEM\\EN\\GROUP", 2), -1);
    ASSERT_NE(Users.Open("T:\\DATA\\CHEM\\EN\\USERS", 2), -1);
  }
  // A missing file reads as an empty string.
  std::string ServerFile(const std::string& name) {
    std::ifstream in(serverDir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Opens the server's table directly instead of asking through the client, so it also works after
  // the server has stopped.
  UserRec ServerUser() {
    ioIsam t;
    t.Key.SetLayout(1);
    EXPECT_NE(t.Open("T:\\server\\USERS", 2), -1);
    UserRec r = UserRec::Template();
    EXPECT_EQ(t.Start(0, &r, 5), 0);
    EXPECT_EQ(t.Read(&r, 5), 0);
    t.Close();
    return r;
  }
  CourseDriver& ServerDriver() {
    CourseDriver& d = NewDriver();
    // The fixture keeps ownership of the client; the driver gets a plain pointer.
    d.Server = client_.get();
    return d;
  }

  std::string serverDir_;
  std::unique_ptr<ds::EngineStore> store_;
  std::unique_ptr<ds::Server> server_;
  std::thread runner_;
  std::unique_ptr<rmIsam> client_;
};

TEST_F(CourseServer, TheRecordGoesToTheServerAndTheFilesAtStop) {
  CourseDriver& d = ServerDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  EXPECT_TRUE(port.systemBoxes.empty());
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();
  // Answering sends no files; the two uploads appear in the status bar after Stop, score first and
  // history second.
  EXPECT_TRUE(port.status.empty());
  d.Stop(false);
  ASSERT_EQ(port.status.size(), 2u);
  EXPECT_EQ(port.status[0], "Sending T:\\DATA\\CHEM\\EN\\SCO001.001");
  EXPECT_EQ(port.status[1], "Sending T:\\DATA\\CHEM\\EN\\HST001.001");
  EXPECT_EQ(ServerFile("SCO001.001"), Score());
  EXPECT_EQ(ServerFile("HST001.001"), HistoryText());
  EXPECT_EQ(HistoryText(), "#F3 E1 Q1 2:2 N1 \r\n");
  // Ends the server so that its table is closed before ServerUser opens it.
  StopServer();
  const UserRec remote = ServerUser(), local = StoredUser();
  EXPECT_EQ(remote.Points, 10);
  // Compares whole records byte by byte, so a field that differs on either side fails the test.
  EXPECT_EQ(std::memcmp(&remote, &local, sizeof remote), 0);
}

TEST_F(CourseServer, AFinishedCourseIsUploaded) {
  AppConfig.Set(kCfgEvaluate, "%s", "1");
  CourseDriver& d = ServerDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  // Answer 1 is wrong, as Q1 expects 2; the files are uploaded all the same, and without a call to
  // Stop.
  d.Question.ChosenAnswer = 1;
  d.EvaluateAnswer();
  d.NextQuestion();   // Evaluate=1: the course ends
  EXPECT_EQ(port.runsEnded, 1);
  EXPECT_EQ(ServerFile("SCO001.001"), Score());
  EXPECT_EQ(ServerFile("HST001.001"), HistoryText());
}

TEST_F(CourseServer, AnUnknownLearnerDoesNotStart) {
  // The server's tables know another learner under that number.
  StopServer();
  // The folder is cleared once the server has closed its tables, then filled with BORIS under the
  // same group and number as ANNA, so the lookup finds a record whose name differs.
  std::filesystem::remove_all(serverDir_);
  std::filesystem::create_directories(serverDir_);
  userdb::UserDb db(serverDir_);
  std::string error;
  ASSERT_TRUE(db.Create(&error)) << error;
  std::istringstream bulk("group;1;Morning\nuser;1;1;BORIS\n");
  std::vector<userdb::Entry> entries;
  ASSERT_TRUE(userdb::ParseBulk(bulk, ScramblerKey(), &entries, &error)) << error;
  ASSERT_TRUE(db.Add(entries, &error)) << error;
  StartServer();
  CourseDriver& d = ServerDriver();
  EXPECT_FALSE(d.StartCourse(kTag));
  ASSERT_EQ(port.systemBoxes.size(), 1u);
  // Compares the 22 characters up to and including the space; what follows is left open.
  EXPECT_EQ(port.systemBoxes[0].substr(0, 22), "?:\\DATA\\CHEM\\EN\\USERS ");
  EXPECT_FALSE(d.Running());
  EXPECT_TRUE(port.questions.empty());
}

TEST_F(CourseServer, AServerLostMidRunIsReportedAndTheLocalCopyKept) {
  CourseDriver& d = ServerDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  // The client object stays alive, so the driver still has a server to call and has to notice the
  // failure by itself.
  StopServer();
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();
  ASSERT_FALSE(port.status.empty());
  EXPECT_EQ(port.status[0], "server: learner record not saved");
  EXPECT_EQ(StoredUser().Points, 10);      // the local record is written
  d.Stop(false);
  // The history is the second file sent, so its failure is the last status text.
  EXPECT_EQ(port.status.back(), "upload failed: T:\\DATA\\CHEM\\EN\\HST001.001");
  EXPECT_EQ(Score().size(), ScoreFileSize(3));
}

}  // namespace
