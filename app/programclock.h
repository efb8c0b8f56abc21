// ProgramClock: the wall clock the program reads for what it stores (the
// learner record's question start, the seconds of the score file) and
// writes in its trace. It runs with the system's clock until it is fixed;
// a fixed clock moves only when it is advanced (a scripted run).
#pragma once

#include <cstdint>
#include <string>

class ProgramClock {
 public:
  // Seconds since 1970 (UTC).
  static int64_t Now();
  // Fixes the clock at seconds since 1970; it stands until advanced.
  static void Fix(int64_t seconds);
  // Moves a fixed clock on by seconds; nothing on the running clock.
  static void Advance(int64_t seconds);
  // Back to the system's clock.
  static void Release();
  // "YYYY-MM-DD HH:MM:SS" (UTC) as seconds since 1970; false when the text
  // is not such a time.
  static bool Parse(const std::string& text, int64_t* seconds);
};
