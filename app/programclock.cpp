/*
 * Gives the time in seconds from the system clock or from a held value. The two variables below
 * are shared by the whole program; Release clears only the flag, so Advance then does nothing
 * until the next Fix. Parse leaves the clock alone.
 */
#include "app/programclock.h"

#include <cstdio>
#include <ctime>

namespace {

bool fixed = false;
int64_t fixedAt = 0;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 gives 584388 and doe is 135080, together 719468, so the result is 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

int64_t ProgramClock::Now() { return fixed ? fixedAt : int64_t(std::time(nullptr)); }

void ProgramClock::Fix(int64_t seconds) {
  fixed = true;
  fixedAt = seconds;
}

void ProgramClock::Advance(int64_t seconds) {
  if (fixed) fixedAt += seconds;
}

void ProgramClock::Release() { fixed = false; }

bool ProgramClock::Parse(const std::string& text, int64_t* seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, end = 0;
  // The count of 6 leaves out %n; end against the size refuses trailing text.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &end) != 6 ||
      size_t(end) != text.size())
    return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59 ||
      h < 0 || mi < 0 || s < 0)
    return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  *seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  return true;
}
