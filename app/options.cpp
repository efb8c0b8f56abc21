/*
 * Turns the letters of an option string and of the command line into one ProgramOptions record.
 * Both parsers add to the record they are given without clearing it, so the flag string goes first
 * and an s interval can then overwrite one from x. A value that fails its check leaves the record
 * as it was.
 */
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/contentname.h"
#include "core/appflags.h"
#include "core/getopt.h"
#include "core/strutil.h"
#include "core/tarray.h"

namespace {

// A decimal number of at most 9 digits standing alone; false otherwise.
bool ParseNumber(const char* text, int* value) {
  // Nine digits reach 999999999 at most, so the sum below cannot overflow a 32-bit int.
  if (!text || !*text || std::strlen(text) > 9) return false;
  int v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return true;
}

// "G:U:S:N", four numbers within their ranges.
bool ParsePreset(const char* text, int n[4]) {
  std::string s = text ? text : "";
  for (int i = 0; i < 4; ++i) {
    const size_t colon = s.find(':');
    // The last piece takes all that is left: "1:2:3:4:5" ends with "4:5", which ParseNumber
    // refuses for its colon, while "1:2:3" fails at its third piece for want of one.
    const std::string part = i < 3 ? s.substr(0, colon) : s;
    if ((i < 3 && colon == std::string::npos) || !ParseNumber(part.c_str(), &n[i])) return false;
    if (i < 3) s = s.substr(colon + 1);
  }
  // ParseNumber takes no sign, so only the step needs a lower bound.
  return n[0] <= 255 && n[1] <= 255 && n[2] >= 1 && n[2] <= 1023 && n[3] <= kMaxAutoSeconds;
}

}  // namespace

void ParseFlagOptions(const char* flagValue, ProgramOptions* o) {
  ResetOptionState();
  TArray<char*> words;
  SplitByChar(words, flagValue ? flagValue : "", ' ');
  for (int c; (c = GetOptList(words, "r:x:SDiwCtgbeV?")) != -1;) {
    int seconds = 0;
    switch (c) {
      case 'D': o->flags |= kFlagDesigner; break;
      case 'i': o->flags |= kFlagLanguageMenu; break;
      case 'w': o->flags |= kFlagNoSplash; break;
      case 'C': o->flags |= kFlagSaveContext; break;
      case 'S': o->flags |= kFlagSilent; break;
      case 'b': o->flags |= kFlagPrevButton; break;
      case 'g': o->flags |= kFlagNoScenes; break;
      case 'e': o->flags |= kFlagOptionMenu; break;
      case 't': o->flags |= kFlagNoContext; break;
      case 'x':
        // Flag and interval are set together, so automatic mode is not switched on here with an
        // interval of 0.
        if (ParseNumber(ListOptArg, &seconds) && seconds >= 1 && seconds <= kMaxAutoSeconds) {
          o->flags |= kFlagAutomatic;
          o->autoSeconds = seconds;
        }
        break;
      case 'r':
        if (ListOptArg && *ListOptArg) {
          o->flags |= kFlagTrace;
          o->traceFile = ListOptArg;
        }
        break;
      default: break;   // V, ?, and anything refused
    }
  }
  FreeTexts(words);
}

void ParseCommandLine(int argc, char** argv, ProgramOptions* o) {
  for (int c; (c = GetOpt(argc, argv, "l:s:")) != -1;) {
    int n[4];
    switch (c) {
      case 'l':
        if (OptArg && IsContentName(OptArg)) o->language = OptArg;
        break;
      case 's':
        // The numbers in n are read only after all four have passed; "1:2:3:0" presets the user
        // and leaves automatic mode alone.
        if (ParsePreset(OptArg, n)) {
          o->flags |= kFlagPresetUser;
          o->presetGroup = n[0];
          o->presetUser = n[1];
          o->presetStep = n[2];
          // An interval of 0 is no interval: it leaves one given with x.
          if (n[3] != 0) {
            o->autoSeconds = n[3];
            o->flags |= kFlagAutomatic;
          }
        }
        break;
      default: break;
    }
  }
}
