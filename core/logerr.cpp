/*
 * Gives line access to a text file through an index of line starts. Opening scans the file once,
 * recording offsets and the longest line; ReadLine then reads on sequentially or jumps through
 * GoToLine, and WriteLine adds each new line's offset before writing it. Printf formats its text
 * and passes it to WriteLine.
 */
#include "core/logerr.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

TLogerr::TLogerr() : TBFile(new ioBFile), Terminator(0), LineLength(0), Line(0),
                     Lines(new TArray<long>(10)) {}

// Delegating first makes sure that Lines exists when Open builds the index.
TLogerr::TLogerr(const char* name, int mode, char terminator) : TLogerr() {
  Open(name, mode, terminator);
}

TLogerr::~TLogerr() {
  delete Lines;
  Lines = nullptr;
  TBFile::Close();
}

bool TLogerr::Open(const char* name, int mode, char terminator) {
  return OpenIn(name, "", mode, terminator);
}

bool TLogerr::OpenIn(const char* name, const char* dir, int mode, char terminator) {
  mode &= ~kOpenAtEnd;
  if (dir && *dir)
    TBFile::OpenIn(name, dir, mode, kShareDefault);
  else
    TBFile::Open(name, mode, kShareDefault);
  // Reset before the scan, since BuildIndex only ever raises it.
  LineLength = 1024;
  BuildIndex(terminator);
  return IsOpen != 0;
}

// With '\n' and one-byte line ends, "ab\ncd\n" gives the offsets 0, 3 and 6; the last one stands
// for an empty line after the final terminator. An empty file has one line, at 0.
bool TLogerr::BuildIndex(char terminator) {
  Terminator = terminator;
  Line = 1;
  Lines->Clear();
  if (!Stream->IsOpen()) return false;
  if (Seek(0, SEEK_SET)) Lines->Insert(static_cast<int32_t>(Lines->Count), 0L, 1);
  Stream->Turn(1);
  uint32_t counter = 0;
  for (int c; (c = Stream->GetByte()) != EOF;) {
    if (static_cast<char>(c) != terminator) {
      ++counter;
      continue;
    }
    Lines->Insert(static_cast<int32_t>(Lines->Count), std::ftell(Stream->fp), 1);
    // A line of 1024 bytes makes this 1025, so a buffer of LineLength + 1 holds the line, its
    // terminator and the closing zero.
    if (counter >= LineLength) LineLength = counter + 1;
    counter = 0;
  }
  // Clears the end-of-file state that the scan leaves behind.
  std::clearerr(Stream->fp);
  return Seek(0, SEEK_SET);
}

bool TLogerr::ReadLine(char* buffer, uint32_t line) {
  if (!buffer) return false;
  buffer[0] = 0;
  if (!Stream->IsOpen()) return false;
  if (line > 0) {
    if (!GoToLine(line)) return false;
  } else if (Line > Lines->Count) {
    return false;
  }
  TBFile::ReadLine(buffer, static_cast<int>(LineLength + 1), Terminator);
  ++Line;
  return true;
}

// An invalid number leaves both Line and the file position as they were.
bool TLogerr::GoToLine(uint32_t n) {
  if (!Stream->IsOpen() || n == 0 || n > Lines->Count) return false;
  Line = n;
  return Seek(Lines->Get(static_cast<int32_t>(n - 1)), SEEK_SET);
}

bool TLogerr::WriteLine(char* text) {
  if (!Stream->IsOpen() || !text) return false;
  ReplaceChar(text, Terminator, ' ');
  // An appending stream writes at the end whatever its position says.
  long start = (Mode & kOpenAppend) ? Size() : std::ftell(Stream->fp);
  Lines->Insert(static_cast<int32_t>(Lines->Count), start, 1);
  Write(text, static_cast<int>(std::strlen(text)), 1);
  Write(&Terminator, 1, 1);
  return Flush();
}

bool TLogerr::Printf(const char* format, ...) {
  if (!format) return false;
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass for a longer text needs its own copy.
  va_copy(again, args);
  std::vector<char> text(std::strlen(format) + 1024);
  int n = std::vsnprintf(text.data(), text.size(), format, args);
  if (n >= 0 && static_cast<size_t>(n) >= text.size()) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
  }
  va_end(again);
  va_end(args);
  if (n < 0) text[0] = 0;
  return WriteLine(text.data());
}

void TLogerr::ReplaceChar(char* text, char from, char to) {
  if (!text) return;
  for (; *text; ++text)
    if (*text == from) *text = to;
}
