// Option parsing over the program's argument vector (GetOpt) or over a list
// of words (GetOptList).
//
// The options text lists the letters; a letter followed by ':' takes a
// value. The first option word fixes the switch character, '-' or '/'. Both
// parsers keep their state in globals and serve one pass over their input;
// ResetOptionState starts them afresh (for tests).
#pragma once

#include "core/tarray.h"

extern unsigned int OptInd;   // next word of the argument vector (from 1)
extern char* OptNext;         // position in the current word; null between words
extern char OptSwitch;        // the switch character; 0 before the first word
extern char* OptArg;          // value of the last option that takes one

extern unsigned int ListOptInd;
extern char* ListOptNext;
extern char ListOptSwitch;
extern char* ListOptArg;

// The next option letter, '?' for an error (errno := EINVAL), -1 at the end
// of the options. `offset` characters are skipped at the start of each
// option word.
int GetOpt(int argc, char* const* argv, const char* options, int offset = 0);

// The same over the words of a list, from word 0, with ListOptArg for
// values. A letter not listed skips the rest of its word.
int GetOptList(TArray<char*>& list, const char* options);

// Both parsers back to their initial state.
void ResetOptionState();
