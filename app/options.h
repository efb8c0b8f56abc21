// The option letters of the program: those of the Flag= value, then those
// of the command line.
//
// Flag= (option string "r:x:SDiwCtgbeV?"), its words cut at blanks:
//   D designer  x SECONDS automatic mode  i Language menu  w no splash
//   C context per question  r FILE trace  S silent  b Prev button
//   g no scenes  e Option menu  t no per-question context  V ? nothing
// Command line (option string "l:s:"):
//   l CODE language   s G:U:S:N preset group, user, step and automatic
//   interval (N other than 0 also means automatic mode)
// Letters not listed and letters without their value are ignored, and so is
// a value out of range: an x interval outside 1..86400 seconds (0 would
// answer without pause), an s value that is not four numbers with group
// and user in 0..255, step in 1..1023 and interval in 0..86400, a language
// code that is not a plain name.
#pragma once

#include <cstdint>
#include <string>

struct ProgramOptions {
  uint32_t flags = 0;          // AppFlags bits
  int autoSeconds = 0;         // automatic-mode interval
  std::string traceFile;       // r
  std::string language;        // l, empty when not given
  int presetGroup = -1, presetUser = -1, presetStep = -1;   // s
};

constexpr int kMaxAutoSeconds = 86400;

// Parses the Flag= value into options (starting the option parser afresh).
void ParseFlagOptions(const char* flagValue, ProgramOptions* options);
// Then the command line; an s interval other than 0 replaces an x interval.
void ParseCommandLine(int argc, char** argv, ProgramOptions* options);
