// The option letters of Flag= and of the command line.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/appflags.h"

namespace {


// Checks how option text turns into a ProgramOptions, with tables of inputs and expected fields.
// Parse applies the Flag= text first and the command line second to the same object, so the
// command line adds to or overrides what Flag= set. Each call starts from a new object, which
// keeps the cases independent.
ProgramOptions Parse(const char* flag, std::vector<std::string> args = {}) {
  ProgramOptions o;
  ParseFlagOptions(flag, &o);
  // The program's name takes the place of argv[0]. It goes in before the pointers are collected,
  // since inserting can move the strings.
  args.insert(args.begin(), "tolmix");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is not counted: the length passed on is args.size().
  argv.push_back(nullptr);
  ParseCommandLine(int(args.size()), argv.data(), &o);
  return o;
}

TEST(OptionsTest, FlagLetters) {
  struct Case {
    const char* flag;
    uint32_t flags;
    int seconds;
  } cases[] = {
      {"", 0, 0},
      {"-D", kFlagDesigner, 0},
      {"-x 5 -D", kFlagAutomatic | kFlagDesigner, 5},
      {"-x 5 -D -x", kFlagAutomatic | kFlagDesigner, 5},   // a last -x without value
      {"-iwCSbget", kFlagLanguageMenu | kFlagNoSplash | kFlagSaveContext | kFlagSilent |
                        kFlagPrevButton | kFlagNoScenes | kFlagOptionMenu | kFlagNoContext, 0},
      {"-V -?", 0, 0},
      {"-q -Z", 0, 0},              // letters not listed
      {"-x 0", 0, 0},               // no interval: never a timer without pause
      {"-x 1", kFlagAutomatic, 1},
      {"-x 86400", kFlagAutomatic, 86400},
      {"-x 86401", 0, 0},
      {"-x -5", 0, 0},
      {"-x 5s", 0, 0},
      {"-x 99999999999999999999", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    ProgramOptions o = Parse(c.flag);
    EXPECT_EQ(o.flags, c.flags);
    EXPECT_EQ(o.autoSeconds, c.seconds);
  }
  // -r takes the next word as its file name, and the letters after it are still read.
  ProgramOptions r = Parse("-r LOG\\TRACE.TXT -D");
  EXPECT_EQ(r.flags, kFlagTrace | kFlagDesigner);
  EXPECT_EQ(r.traceFile, "LOG\\TRACE.TXT");
}

// -s takes exactly four numbers, group:user:step:seconds, with at most 255, 255, 1023 and 86400
// and a step of at least 1. One bad field drops the whole preset, and the three numbers stay -1.
// Seconds of 0 leave the interval to Flag=: with "-x 5" the result is 5, while 9 seconds replace
// the 5.
TEST(OptionsTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* flag;
    uint32_t flags;
    int group, user, step, seconds;
    const char* language;
  } cases[] = {
      {{"-s", "2:7:1:0"}, "", kFlagPresetUser, 2, 7, 1, 0, ""},
      {{"-s", "2:7:1:9"}, "", kFlagPresetUser | kFlagAutomatic, 2, 7, 1, 9, ""},
      {{"-s", "2:7:1:9"}, "-x 5", kFlagPresetUser | kFlagAutomatic, 2, 7, 1, 9, ""},
      {{"-s", "2:7:1:0"}, "-x 5", kFlagPresetUser | kFlagAutomatic, 2, 7, 1, 5, ""},
      {{"-s", "255:255:1023:86400"}, "", kFlagPresetUser | kFlagAutomatic, 255, 255, 1023, 86400, ""},
      {{"-s", "256:1:1:0"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s", "1:256:1:0"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s", "1:1:0:0"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s", "1:1:1024:0"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s", "1:1:1:86401"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s", "-1:1:1:0"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s", "1:1:1"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s", "1:1:1:0:0"}, "", 0, -1, -1, -1, 0, ""},
      {{"-s"}, "", 0, -1, -1, -1, 0, ""},
      {{"-l", "FR"}, "", 0, -1, -1, -1, 0, "FR"},
      {{"-l", "..\\..\\X"}, "", 0, -1, -1, -1, 0, ""},
      {{"-l"}, "", 0, -1, -1, -1, 0, ""},
      {{"-l", "IT", "-z"}, "", 0, -1, -1, -1, 0, "IT"},   // an unknown letter after it
  };
  for (const Case& c : cases) {
    // Some cases consist of the letter alone, so the second argument is read only if there is one.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + " / " + c.flag);
    ProgramOptions o = Parse(c.flag, c.args);
    EXPECT_EQ(o.flags, c.flags);
    EXPECT_EQ(o.presetGroup, c.group);
    EXPECT_EQ(o.presetUser, c.user);
    EXPECT_EQ(o.presetStep, c.step);
    EXPECT_EQ(o.autoSeconds, c.seconds);
    EXPECT_EQ(o.language, c.language);
  }
}

}  // namespace
