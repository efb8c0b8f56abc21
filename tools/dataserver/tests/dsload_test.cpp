// A short run of the load benchmark: fifty learners' clients for two
// seconds. Only its outcome is checked here (no request failed, no update
// lost); its speed is the benchmark's business.
#include <gtest/gtest.h>

#include "tools/dataserver/testkit/load.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

TEST(DataServerLoad, FiftyLearnersLoseNoUpdate) {
  dstest::ScratchDir scratch;
  dstest::LoadOptions options;
  options.clients = 50;
  options.runFor = std::chrono::seconds(2);
  dstest::LoadFigures figures;
  std::string error;
  ASSERT_TRUE(dstest::RunLoad(scratch.path, options, &figures, &error)) << error;
  EXPECT_GT(figures.requests, 50 * 7) << "every client ran at least one whole loop";
  EXPECT_EQ(figures.failures, 0) << figures.firstProblem;
  EXPECT_EQ(figures.lost, 0) << figures.firstProblem;
}

}  // namespace

namespace {

// The same against the server program with several worker processes, while
// another process writes the same tables through the engine: every record
// and score file is as last written, the other writer's too.
TEST(DataServerLoad, FiftyLearnersLoseNoUpdateOnWorkersBesideAnotherWriter) {
  dstest::ScratchDir scratch;
  dstest::LoadOptions options;
  options.clients = 50;
  options.runFor = std::chrono::seconds(2);
  options.program = DATASERVER_PROGRAM;
  options.workers = 4;
  options.otherWriter = true;
  dstest::LoadFigures figures;
  std::string error;
  ASSERT_TRUE(dstest::RunLoad(scratch.path, options, &figures, &error)) << error;
  EXPECT_GT(figures.requests, 50 * 7) << "every client ran at least one whole loop";
  EXPECT_GT(figures.otherWrites, 10) << "the other writer wrote meanwhile";
  EXPECT_EQ(figures.failures, 0) << figures.firstProblem;
  EXPECT_EQ(figures.lost, 0) << figures.firstProblem;
}

}  // namespace
