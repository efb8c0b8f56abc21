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
