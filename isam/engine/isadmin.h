// The handle table and the sharing of a table's OS files within the
// process, and the bodies of the table administration calls (build, open,
// close, erase, rename and the switches); the public calls wrap them in
// their frames.
#pragma once

#include "isam/engine/isentry.h"

// One per table open in the process; handles of the same name share it.
struct isshared {
  int16_t counter = 0;
};

// The handle table: a handle is its entry's place.
struct isfileentry {
  isfile* file = nullptr;
  isshared* shared = nullptr;
};
extern std::vector<isfileentry> isfiletab;   // its size is the entry count

void isadmin_countup(isshared* shared, int kind);
void isadmin_countdown(isshared* shared, int kind);
void isadmin_register(isfile* file);
void isadmin_unregister(isfile* file);
int isadmin_findname(const std::string& name);
int isadmin_sharers(const isshared* shared);
bool isadmin_contains(const isfile* file);
isshared* isadmin_shared(const isfile* file);

// I/O error of the last failed name body (0 for an engine error).
extern int32_t isadmin_failio;

// Name bodies: the new structure, or none with errno set to the error.
isfile* isadmin_build(const char* name, int reclen, int maxlen, const isamKey* key,
                      int32_t mode);
isfile* isadmin_open(const char* name, int32_t mode);
isfile* isadmin_openbare(const char* name);
void isadmin_closebare(isfile* file);
// True on success (errno 0); false with errno set.
bool isadmin_erase(const char* name);
bool isadmin_rename(const char* oldname, const char* newname);
// A temporary table name in the directory of name: its last component
// replaced by prefix and the process id in at least five digits
// ("ist01234").
std::string isadmin_tempname(const std::string& name, const char* prefix);
// Removes the lock file of a temporary table name once its table is gone
// or renamed (none there: nothing); errno stays.
void isadmin_droplock(const std::string& name);
// Puts the closed table fresh in the place of the closed table name (both
// in one directory): name goes aside under a temporary name, fresh takes
// its name and is opened with mode, and then the table aside is erased. At
// no step is name's table found only under a temporary name: any failure
// before the open puts everything back and opens the original with mode
// instead, with *swapped false and errno (and isadmin_failio) the failure.
// The open structure, or none when even the original cannot be opened.
isfile* isadmin_swap(const std::string& name, const std::string& fresh, int32_t mode, bool* swapped);
// Moves an open structure to handle slot (when that slot is free), so that
// a table closed and opened again keeps its caller's handle.
void isadmin_moveto(isfile* file, int slot);
// Closes and frees the structure; false (errno set) leaves it open, except
// that a handle closed with a damaged free-list state is freed and gives
// false with 105.
bool isadmin_close(isfile* file);
void isadmin_closeall();

// Bodies run inside an operation frame.
void isadmin_setappend(isfile* file, int flag);
void isadmin_setstrict(isfile* file, int flag);
void isadmin_setlockmode(isfile* file, int32_t bits);

// The start position of a newly opened table: physical order for a table
// without primary key, else the first entry of the first index.
void isadmin_startpos(isfile* file);
// Positions on the first entry of the current index (none: record 0).
void isadmin_seekfirst(isfile* file);
