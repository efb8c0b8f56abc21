// Configuration values: sixteen texts, one per key of the key table, held by
// the program's one Config, AppConfig; the shared name table of keys, file
// names and path patterns; and the reading of the program's option file.
#pragma once

#include <string>
#include <vector>

#include "core/tarray.h"

// Positions of the keys in the key table (and of their values).
enum ConfigKey : int {
  kCfgLanguage = 0,
  kCfgGaz = 1,
  kCfgUnit = 2,
  kCfgCheckID = 3,
  kCfgEvaluate = 4,
  kCfgStart = 5,
  kCfgLevel = 6,
  kCfgIPserv = 7,
  kCfgIPport = 8,
  kCfgRootDir = 9,
  kCfgDirectory = 10,
  kCfgEditor = 11,
  kCfgFlag = 12,
  kCfgSymbol = 13,
  kCfgResolution = 14,
  kCfgRandom = 15,
  kConfigKeys = 16,
};

// Entries 0 to 15 are the keys ("Language=" ...), 16 to 45 file names and
// path patterns, 46 the step-catalogue pattern set by InitSharedHeader.
constexpr int kNameTableSize = 47;
extern const char* NameTable[kNameTableSize];
enum : int {
  kNameProductDat = 16,
  kNameIniPattern = 25,      // "%s.INI"
  kNameGroupIni = 26,        // "%s\INI.%03d"
  kNameUserIni = 27,         // "%s\INI%03d.%03d"
  kNameStepSource = 42,
  kNameStepPattern = 46,
};
// NameTable entry 46 := entry 42. Run once at start-up.
void InitSharedHeader();

// The most characters Config::Set stores.
constexpr size_t kConfigValueMax = 127;

class Config {
 public:
  TArray<char*>* Values;  // 16 texts; empty means not set

  Config();
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // A line that begins with a key (any case, "=" included) sets that key's
  // value to the rest of the line. False when the line has no key.
  bool Parse(const char* line);
  // Formats into at most 127 characters and stores the text at the index.
  // Callers pass outside texts as "%s" with the text as argument.
  bool Set(int index, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The value at the index; the empty text when there is none.
  const char* Get(int index);

 private:
  char* keep(const char* text, size_t n);
  // Every text the values ever held: a replaced value stays valid for
  // whoever still points to it, and all are released with the Config.
  std::vector<char*> texts_;
};

extern Config AppConfig;

// The program's own path cut before the last "." of its file name (the
// whole path when the name has none).
std::string ProgramBasePath();

// Reads <program>.INI into AppConfig: 0 when read, -1 when it could not be
// opened (a system error box with the path has been shown).
int LoadConfig();
