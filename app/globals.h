// The program-wide objects of the main window's unit: made before the
// program's forms, freed by the main window's destruction (the catalogue,
// the tables, the history file) or after the program (the configuration).
#pragma once

#include <cstdint>
#include <string>

class TBFile;
class TMessages;
class ioIsam;

// The COMMON catalogue of the current language.
extern TMessages* CommonMessages;
// The scramble key word of the COMMON catalogue's header, given to every
// catalogue opened after it.
extern int16_t CommonKey;
// The local GROUP and USERS tables (opened by the user browser).
extern ioIsam* GroupTable;
extern ioIsam* UserTable;
// The learner's history file, over a stream of its own.
extern TBFile* HistoryFile;
// 1 when the program runs from a CD-ROM: no user record, score, context or
// option file is written then.
extern uint8_t ReadOnlyMedia;
// 0 while the program starts, 1 once the start-up succeeded.
extern int32_t ApplicationTag;
// The application's title (COMMON message 7).
extern std::string ApplicationTitle;

// Makes the objects above (the catalogue empty, the tables not open) and
// sets the program's state as at a fresh start: every configuration value
// empty, no option bit, the shared name table initialised.
void CreateProgramGlobals();
// Frees the history file and its stream (the main window's destruction).
void DeleteHistoryFile();
// Frees what the main window left and empties the configuration values.
void DestroyProgramGlobals();
