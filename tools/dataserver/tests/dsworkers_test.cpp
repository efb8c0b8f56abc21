// The program with several worker processes: a worker that ends is started
// again, the others serve on, and the whole stops cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "isam/rmisam.h"
#include "platform/net/tcpclient.h"
#include "tools/dataserver/testkit/program.h"
#include "tools/dataserver/testkit/roster.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

std::vector<pid_t> Children(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t c; f >> c;) out.push_back(c);
  return out;
}

bool Identifies(int port) {
  rmIsam c("127.0.0.1", port, 3000);
  char ident[rmIdentSize];
  rmMakeIdentification("TOLMIX", "Beta", "Anne", ident);
  return c.Connect() && c.Identify(ident) == 0;
}

TEST(DataServerWorkers, AWorkerThatEndsIsStartedAgainAndTheOthersServeOn) {
  dstest::ScratchDir scratch;
  std::string error;
  ASSERT_TRUE(dstest::BuildRoster(scratch.path, {{2, "Beta"}}, {{2, 1, "Anne", {}}}, &error)) << error;
  dstest::ServerProgram program(DATASERVER_PROGRAM, scratch.path, {"--workers", "2"});
  const int port = program.Port();
  ASSERT_GT(port, 0) << program.Output();
  std::vector<pid_t> workers;
  for (int i = 0; i < 200 && workers.size() < 2; ++i) {
    workers = Children(program.Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(workers.size(), 2u);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Identifies(port));
  ASSERT_EQ(::kill(workers[0], SIGKILL), 0);
  EXPECT_NE(program.OutputWith("started again").find("started again"), std::string::npos) << program.Output();
  // Every learner is served again (a connection that went to the ended
  // worker's socket in the moment before it came back may be lost).
  int served = 0;
  for (int i = 0; i < 20; ++i) served += Identifies(port) ? 1 : 0;
  EXPECT_GE(served, 19);
  std::vector<pid_t> now = Children(program.Pid());
  EXPECT_EQ(now.size(), 2u);
  EXPECT_EQ(program.Stop(), 0);
  EXPECT_NE(program.Output().find("IDENTIFY(-1)"), std::string::npos);
}

}  // namespace

namespace {

// A server out of descriptors keeps the new connections waiting instead of
// spinning on them, says so once, and takes them when descriptors are free.
TEST(DataServerWorkers, OutOfDescriptorsConnectionsWait) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  dstest::ScratchDir scratch;
  std::string error;
  ASSERT_TRUE(dstest::BuildRoster(scratch.path, {{2, "Beta"}}, {{2, 1, "Anne", {}}}, &error)) << error;
  dstest::ServerProgram program("/usr/bin/prlimit", scratch.path,
                                {"--nofile=40:40", DATASERVER_PROGRAM, "--workers", "1"});
  const int port = program.Port();
  ASSERT_GT(port, 0) << program.Output();
  ASSERT_TRUE(Identifies(port));   // the tables are open now
  std::vector<std::unique_ptr<plat::TcpClient>> crowd;
  for (int i = 0; i < 60; ++i) {
    crowd.push_back(std::make_unique<plat::TcpClient>());
    crowd.back()->connect("127.0.0.1", port, 2000);   // queued by the system if not taken
  }
  EXPECT_NE(program.OutputWith("connections wait").find("limit: Too many open files, connections wait"),
            std::string::npos)
      << program.Output();
  crowd.clear();
  int served = 0;
  for (int i = 0; i < 50 && served == 0; ++i) {
    served += Identifies(port) ? 1 : 0;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(served, 1);
  EXPECT_EQ(program.Stop(), 0);
}

}  // namespace
