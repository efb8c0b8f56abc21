// TLogerr: the text file. It knows where each line starts, hands out lines
// one after the other or from line n, and writes whole lines, each flushed
// at once, with printf-style formatting. It is the program's log writer too.
#pragma once

#include <cstdint>

#include "core/bfile.h"
#include "core/tarray.h"

class TLogerr : public TBFile {
 public:
  char Terminator;
  uint32_t LineLength;  // longest terminated line plus 1, at least 1024
  uint32_t Line;        // number (from 1) of the line the next read returns
  TArray<long>* Lines;  // offset of the start of each line

  // A closed file, to be opened later with Open.
  TLogerr();
  // Opens at once; the caller tests IsOpen.
  TLogerr(const char* name, int mode, char terminator);
  ~TLogerr();

  bool Open(const char* name, int mode, char terminator);
  // With an empty directory the name is a path.
  bool OpenIn(const char* name, const char* dir, int mode, char terminator);
  bool BuildIndex(char terminator);
  // Reads line `line` (0: the next one) into a buffer of LineLength + 1
  // bytes, without its terminator.
  bool ReadLine(char* buffer, uint32_t line);
  bool GoToLine(uint32_t n);
  // Writes the text as one line (terminator bytes in it become blanks; the
  // text is changed in place) and flushes it.
  bool WriteLine(char* text);
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void ReplaceChar(char* text, char from, char to);
};
