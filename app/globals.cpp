/*
 * Builds and tears down the program-wide objects held in raw global pointers. Creation starts with
 * the teardown, so a repeated call leaks nothing. Teardown nulls each pointer it deletes and
 * deleting null does nothing, so it may also run twice.
 */
#include "app/globals.h"

#include "core/appflags.h"
#include "core/bfile.h"
#include "core/config.h"
#include "isam/ioisam.h"
#include "messages/tmessages.h"

TMessages* CommonMessages = nullptr;
int16_t CommonKey = 0;
ioIsam* GroupTable = nullptr;
ioIsam* UserTable = nullptr;
TBFile* HistoryFile = nullptr;
uint8_t ReadOnlyMedia = 0;
int32_t ApplicationTag = 0;
std::string ApplicationTitle;

namespace {
void EmptyConfig() {
  for (int i = 0; i < kConfigKeys; ++i) AppConfig.Set(i, "%s", "");
}
}  // namespace

void CreateProgramGlobals() {
  DestroyProgramGlobals();
  EmptyConfig();
  AppFlags = 0;
  ReadOnlyMedia = 0;
  ApplicationTag = 0;
  CommonKey = 0;
  ApplicationTitle.clear();
  InitSharedHeader();
  CommonMessages = new TMessages("", 0);
  GroupTable = new ioIsam;
  UserTable = new ioIsam;
  // The file owns its stream.
  HistoryFile = new TBFile(new ioBFile);
}

void DestroyProgramGlobals() {
  // What the main window's destruction has not freed (a program that never
  // got so far).
  delete CommonMessages;
  CommonMessages = nullptr;
  delete GroupTable;
  GroupTable = nullptr;
  delete UserTable;
  UserTable = nullptr;
  // Goes through the shared function because the history file may already have been freed on its
  // own; the cleared pointer prevents a second delete.
  DeleteHistoryFile();
  EmptyConfig();
}

void DeleteHistoryFile() {
  delete HistoryFile;
  HistoryFile = nullptr;
}
