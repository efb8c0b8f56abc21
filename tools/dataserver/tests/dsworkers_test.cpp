// The program with several worker processes: a worker that ends is started
// again, the others serve on, and the whole stops cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "isam/rmisam.h"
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
