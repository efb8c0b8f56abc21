// The scripted run's script reading and the program clock it sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "app/programclock.h"
#include "app/roadscript.h"
#include "platform/testing/scratchdir.h"

namespace {

// Parse reports acceptance through its return value, so s is compared only for the accepted rows;
// -1 in the table is a marker, not an expected result.
TEST(ProgramClockTest, ParsesUtcTimesAndRefusesOthers) {
  struct Case {
    const char* text;
    int64_t seconds;  // -1: refused
  };
  // 2000-03-01 shows that the leap day of 2000 counts: day 10957 + 31 + 29 = 11017, times 86400
  // gives 951868800.
  const Case cases[] = {
      {"1970-01-01 00:00:00", 0},
      {"2026-12-19 10:00:00", 1797674400},
      {"2024-02-29 23:59:59", 1709251199},
      {"2000-03-01 00:00:00", 951868800},
      {"2025-02-29 00:00:00", -1},  // not a leap year
      {"1900-02-29 00:00:00", -1},
      {"2026-12-19 24:00:00", -1},
      {"2026-12-19 23:60:00", -1},
      {"2026-13-01 00:00:00", -1},
      {"2026-04-31 00:00:00", -1},
      {"1969-12-31 23:59:59", -1},
      {"2026-12-19 10:00:00 ", -1},
      {"2026-12-19", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    int64_t s = -7;
    EXPECT_EQ(ProgramClock::Parse(c.text, &s), c.seconds >= 0) << c.text;
    if (c.seconds >= 0) {
      EXPECT_EQ(s, c.seconds) << c.text;
    }
  }
}

TEST(ProgramClockTest, AFixedClockMovesOnlyWhenAdvanced) {
  ProgramClock::Advance(100);  // the running clock is not moved
  const int64_t real = ProgramClock::Now();
  // Had Advance moved the running clock, the difference would be about 100 instead of at most 1.
  EXPECT_LE(real - int64_t(std::time(nullptr)), 1);
  ProgramClock::Fix(1797674400);
  EXPECT_EQ(ProgramClock::Now(), 1797674400);
  ProgramClock::Advance(35);
  EXPECT_EQ(ProgramClock::Now(), 1797674435);
  // The clock is shared by the whole process, so the fixed time is let go before another test
  // reads it.
  ProgramClock::Release();
  EXPECT_GE(ProgramClock::Now(), real);
}

TEST(RoadScriptTest, ReadsItsStepsAndNamesTheLineOfABadOne) {
  struct Case {
    const char* script;
    const char* error;  // nullptr: read
  };
  const Case cases[] = {
      {"# the clock\nclock 2026-12-19 10:00:00\nadvance 0\nadvance 86400\nshot a.png\n", nullptr},
      {"wait 10\nfly away\n", ":2: error: unknown step 'fly'"},
      {"clock 2026-12-19\n", ":1: error: clock wants a time YYYY-MM-DD HH:MM:SS, not '2026-12-19'"},
      {"\nclock\n", ":2: error: clock wants a time"},
      {"advance 86401\n", ":1: error: advance wants seconds from 0 to 86400, not '86401'"},
      {"advance -1\n", ":1: error: advance wants seconds"},
      {"advance 5 s\n", ":1: error: advance wants seconds from 0 to 86400, not '5 s'"},
      {"advance\n", ":1: error: advance wants seconds"},
  };
  plat_test::ScratchDir dir("roadscript");
  for (const Case& c : cases) {
    dir.write("road.txt", c.script);
    RoadScript road;
    testing::internal::CaptureStderr();
    const bool ok = road.Load(dir.host("road.txt"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.error == nullptr) << c.script;
    if (c.error) {
      // The message must hold the script's full path directly followed by the fragment, so a
      // fragment may stop before the end of the message.
      EXPECT_NE(err.find(dir.host("road.txt") + c.error), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

}  // namespace
