# Writes the build's date and time into OUTPUT (a C++ source), with the
# month abbreviations of platform/builddate.h. Run at every build; the file
# is rewritten only when its text changes.
set(months "Jan" "Fév" "Mar" "Avr" "Mai" "Jun" "Jul" "Ao" "Sep" "Oct" "Nov" "Déc")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(utc UTC)
else()
  set(utc)
endif()
string(TIMESTAMP month "%m" ${utc})
string(TIMESTAMP day "%d" ${utc})
string(TIMESTAMP year "%Y" ${utc})
string(TIMESTAMP clock "%H:%M:%S" ${utc})
math(EXPR index "${month} - 1")
math(EXPR day "${day} + 0")
list(GET months ${index} abbreviation)
set(text "// Written by the build (platform/builddate.cmake).
#include \"platform/builddate.h\"

namespace plat {
const char* BuildDate() { return \"${abbreviation} ${day} ${year}\"; }
const char* BuildTime() { return \"${clock}\"; }
}  // namespace plat
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
