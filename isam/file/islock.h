// The lock classes of a table in its lock file: the open lock (shared or
// exclusive), the header lock, record locks and the whole-file lock, with
// the handle's list of records it holds locked.
#pragma once

#include "isam/file/isfile.h"

bool islock_take(isfile* file, int lockclass, bool exclusive, bool wait);
void islock_drop(isfile* file, int lockclass, bool reshare);
void islock_openshared(isfile* file);
void islock_openexcl(isfile* file);
void islock_opendown(isfile* file);
void islock_openrelease(isfile* file);
// The handle holds what a read needs (the header lock, shared or
// exclusive, or the table alone, or a read checked against the change
// counter is under way) and what a change needs (the header lock
// exclusively or the table alone); both hold without a lock file.
bool islock_mayread(const isfile* file);
bool islock_maychange(const isfile* file);
void islock_hdrshared(isfile* file);
void islock_hdrexcl(isfile* file);
void islock_hdrrelease(isfile* file);
bool islock_record(isfile* file, int32_t n, bool wait);
void islock_unrecord(isfile* file, int32_t n);
bool islock_probe(isfile* file, int32_t n);
bool islock_held(isfile* file, int32_t n);
bool islock_file(isfile* file);
void islock_releaseall(isfile* file);
int islock_find(isfile* file, int32_t n);
bool islock_osrecord(isfile* file, int32_t n, bool wait);
void islock_osunrecord(isfile* file, int32_t n);
void islock_dropall(isfile* file);
