/*
 * Runs the scenec command line inside the test process, with string streams in place of the
 * console, and compares exit codes and both outputs in full. A second test holds the command
 * tables in the README against the text that CommandTable makes now.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tools/scenec/cli.h"

namespace {

TEST(ScenecCommandLine, HelpOnStandardOutputAndBadCommandLinesOnStandardError) {
  for (const char* help : {"-h", "--help"}) {
    std::ostringstream out, err;
    EXPECT_EQ(scenec::Main({help}, out, err), 0) << help;
    EXPECT_EQ(out.str(), scenec::kUsage);
    EXPECT_EQ(err.str(), "");
  }
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case bad[] = {
      {{"-x", "a.scn"}, "scenec: unknown option -x\n"},
      {{"a.scn", "-o"}, "scenec: -o needs a value\n"},
      {{"a.scn", "b.scn"}, "scenec: one source only\n"},
      {{}, "scenec: no source named\n"},
  };
  for (const Case& c : bad) {
    std::ostringstream out, err;
    // A bad command line gives 2, with the error and then the usage text on the error stream only.
    EXPECT_EQ(scenec::Main(c.args, out, err), 2) << c.error;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), std::string(c.error) + scenec::kUsage);
  }
}

}  // namespace

#include <fstream>
#include <iterator>

#include "tools/scenec/command_table.h"

namespace {

// The README's tables between the two marks are the ones the command list
// makes; on a change, the expected text below is what to put there.
TEST(ScenecReadme, CommandTablesAgreeWithTheCommandList) {
  std::ifstream in(SCENEC_README);
  ASSERT_TRUE(in) << SCENEC_README;
  // The extra parentheses keep this from being read as a function declaration.
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string open = "<!-- commands: made from the command list -->\n";
  const std::string close = "<!-- end of commands -->";
  const size_t from = all.find(open);
  const size_t to = all.find(close);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // With the marks in the wrong order, the length taken below would wrap round to a huge count.
  ASSERT_LT(from, to);
  // The added line breaks stand for the blank lines between the marks and the tables.
  EXPECT_EQ(all.substr(from + open.size(), to - from - open.size()), "\n" + scenec::CommandTable() + "\n")
      << "expected between the marks:\n\n" << scenec::CommandTable();
}

}  // namespace
