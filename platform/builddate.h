// When the program was built: two texts written by the build itself.
//
// The date is "<month> <day> <year>" with one of the month abbreviations
// of kBuildMonths, the time "HH:MM:SS" (local time of the build machine,
// or SOURCE_DATE_EPOCH in UTC when the build sets it).
#pragma once

namespace plat {

// The month abbreviations of the build date, January first.
inline constexpr const char* kBuildMonths[12] = {"Jan", "Fév", "Mar", "Avr", "Mai", "Jun",
                                                 "Jul", "Ao",  "Sep", "Oct", "Nov", "Déc"};

const char* BuildDate();
const char* BuildTime();

}  // namespace plat
