// What the file layer needs of the operation frame above it: the raise that
// abandons the operation under way, the fatal-error report, the sections
// of the process and the record locks other handles of this process hold.
// The engine's frame (engine/isentry.cpp) and its handle table
// (engine/isadmin.cpp) provide them.
#pragma once


#include <cstdint>

struct isfile;

// Thrown by isentry_raise and caught by the frame of the operation.
struct israise {
  isfile* file;
};

// Records the error and abandons the operation under way.
[[noreturn]] void isentry_raise(isfile* file, int error, int ioerror);
// Fatal-error report: formats into 256 characters and calls the hook.
void isentry_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A failed consistency check: reports "fatal isam error <unit>(<check>)"
// and raises 105 in the operation under way. Use it for any impossible or
// damaged state, so that no operation goes on past it.
[[noreturn]] void isentry_fail(isfile* file, const char* unit, int check);
// The same for a value read from a file that is out of range.
[[noreturn]] inline void isentry_corrupt(isfile* file, const char* unit, int check) {
  isentry_fail(file, unit, check);
}

// Sections of the process: 48 around the lock tables, 96 around record locks.
void isadmin_enter(int kind);
void isadmin_leave(int kind);
// Another handle of this process on the same table holds record n (0: any
// record) locked. REQUIRES: inside section 96.
bool isadmin_conflict(isfile* file, int32_t n, bool wait);
