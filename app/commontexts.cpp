/*
 * Builds the table of argument formats on its first use and checks a date stamp against the
 * accepted year or month.
 */
#include "app/commontexts.h"

#include <ctime>

const char** CommonFormats() {
  static const char* table[kCommonFormatCount + 1] = {};
  static bool made = false;
  if (!made) {
    // An entry not set below stays an empty format; a null pointer here would end the list early.
    for (int i = 0; i < kCommonFormatCount; ++i) table[i] = "";
    table[7] = "%s %d %d";
    table[55] = "%02d %d";
    table[56] = "%.10s %s %d %s";
    table[57] = "%d %02.1lf";
    table[58] = "%d %-d";
    table[59] = "%d %d %.80s";
    table[67] = table[68] = table[69] = table[75] = "%d";
    table[77] = "%d %d %s %d";
    table[81] = "%s %d";
    table[100] = "%lX %lX %lX %lX";
    table[110] = table[111] = table[112] = "%02X";
    table[kCommonFormatCount] = nullptr;
    made = true;
  }
  return table;
}

bool CommonDateAccepted(uint32_t stamp) {
  const std::time_t t = std::time_t(stamp);
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  // tm counts years from 1900 and months from 0, so December is tm_mon 11.
  return local.tm_year + 1900 == kCommonStampYear || local.tm_mon + 1 == kCommonStampMonth;
}
