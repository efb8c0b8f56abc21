/*
 * Keeps the program's option values in a table indexed like the first sixteen NameTable entries.
 * LoadConfig reads the option file line by line and hands each non-empty line to Parse, which
 * finds the key and stores the rest, while Set and Get work by index. Stored texts are copies made
 * by keep, which records them in texts_ so that replacing a value leaves earlier pointers usable.
 */
#include "core/config.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/logerr.h"
#include "core/syserror.h"
#include "platform/dospath.h"

// The order is binding: Parse uses the position of a key as the index of its value, so the first
// sixteen entries must follow ConfigKey. Patterns serve as printf formats, so a changed conversion
// needs matching arguments wherever the entry is used.
const char* NameTable[kNameTableSize] = {
    "Language=", "Gaz=", "Unit=", "CheckID=", "Evaluate=", "Start=", "Level=", "IPserv=",
    "IPport=", "RootDir=", "Directory=", "Editor=", "Flag=", "Symbol=", "Resolution=", "Random=",
    "PRODUCT.DAT",                        // 16
    "PWD.DAT",                            // 17
    "TMP.DAT",                            // 18
    "BMP\\%s.BMP",                        // 19
    "BMP\\MASK\\%s.BMP",                  // 20
    "BMP\\%s.ICO",                        // 21
    "SND\\%s.WAV",                        // 22
    "AVI\\%s.AVI",                        // 23
    "%s\\FLUID.DAT",                      // 24
    "%s.INI",                             // 25
    "%s\\INI.%03d",                       // 26
    "%s\\INI%03d.%03d",                   // 27
    "%s\\SCO%03d.%03d",                   // 28
    "%s\\HST%03d.%03d",                   // 29
    "%s\\CTX\\CTX%03d.%03d",              // 30
    "%s\\CTX\\%sS%02dQ%02dN%d.CTX",       // 31
    "%s\\LDE\\%s%s",                      // 32
    "%s%s.ZLM",                           // 33
    "%s\\%s\\%s\\GROUP",                  // 34
    "%s\\%s\\%s\\USERS",                  // 35
    "MSG\\%s\\%s.MSG",                    // 36
    "MSG\\%s\\%s.PDF",                    // 37
    "MSG\\%s\\%s%s.MSG",                  // 38
    "MSG\\%s\\COMMON\\%s\\%s.PDF",        // 39
    "%s\\MSG\\%s\\COMMON\\DIAG%02d.MSG",  // 40
    "%s\\MSG\\%s\\COMMON\\BRK %s.MSG",    // 41
    "MSG\\%s\\%sSTEP%02dN%d.MSG",         // 42
    "MSG\\%s\\%sSTEP%02d.MSG",            // 43
    "MSG\\%s\\%sLEVEL%02d.MSG",           // 44
    "MSG\\%s\\%sSTEP%02d.MSG",            // 45
    "",                                   // 46: set by InitSharedHeader
};

void InitSharedHeader() { NameTable[kNameStepPattern] = NameTable[kNameStepSource]; }

Config AppConfig;

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithKey(const char* line, const char* key) {
  for (; *key; ++key, ++line)
    if (!*line || lowerAscii(*line) != lowerAscii(*key)) return false;
  return true;
}

}  // namespace

// Fills all sixteen slots so that Parse and Set can replace an existing entry with Put.
Config::Config() : Values(new TArray<char*>(kConfigKeys)) {
  for (int i = 0; i < kConfigKeys; ++i) Values->Insert(i, keep("", 0), 1);
}

Config::~Config() {
  delete Values;
  for (char* t : texts_) delete[] t;
}

char* Config::keep(const char* text, size_t n) {
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n);
  copy[n] = 0;
  texts_.push_back(copy);
  return copy;
}

// Because the keys end in "=", none is the beginning of another and the first match is the only
// one. For example, "language=EN" stores "EN" at index 0; blanks after the "=" remain part of the
// value.
bool Config::Parse(const char* line) {
  if (!line) return false;
  for (int i = 0; i < kConfigKeys; ++i) {
    if (!startsWithKey(line, NameTable[i])) continue;
    const char* rest = line + std::strlen(NameTable[i]);
    return Values->Put(i, keep(rest, std::strlen(rest)));
  }
  return false;
}

bool Config::Set(int index, const char* format, ...) {
  char text[kConfigValueMax + 1] = {};
  if (format) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = 0;
  }
  // The index is checked before keep runs, so a rejected call adds no copy to texts_.
  if (index < 0 || index >= static_cast<int>(Values->Count)) {
    Values->Get(index);  // reports the bad index like any other access
    return false;
  }
  return Values->Put(index, keep(text, std::strlen(text)));
}

const char* Config::Get(int index) {
  const char* v = Values->Get(index);
  return v ? v : "";
}

std::string ProgramBasePath() {
  std::string path = plat::ProgramPath();
  plat::DosParts parts = plat::SplitDos(path);
  return parts.drive + parts.dir + parts.name;
}

int LoadConfig() {
  // Eight spare bytes cover the ".INI" that the pattern adds and the closing zero.
  std::vector<char> path(ProgramBasePath().size() + 8);
  std::snprintf(path.data(), path.size(), NameTable[kNameIniPattern], ProgramBasePath().c_str());
  // Mode 32 is kOpenKeep, so a missing option file is not created.
  TLogerr file(path.data(), 32, '\n');
  if (!file.IsOpen) {
    SystemErrorBox(path.data(), 2);
    return -1;
  }
  // Sized only after opening, because the line index built there settles LineLength.
  std::vector<char> line(file.LineLength + 1);
  // A key that occurs twice keeps its last value, and lines without a known key are passed over.
  while (file.ReadLine(line.data(), 0))
    if (line[0]) AppConfig.Parse(line.data());
  return 0;
}
