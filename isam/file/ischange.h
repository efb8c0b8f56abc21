// The table's change counter: a 64-bit word in the lock file's first page
// (bytes 88-95, this machine's order) that a change makes odd before its
// first write reaches the index or data file and even after its last. A
// read without the header lock notes the counter, reads, and keeps what it
// read only when the counter is still the even value it noted (a
// sequence lock); otherwise it takes the header lock as ever.
#pragma once

#include "isam/file/isfile.h"

#include <cstdint>

// Thrown by ischange_check in a read without the header lock that saw the
// table change under it: the read is thrown away and done again locked.
struct isretry {};

// The counter word of the handle's lock file, mapped; none without a lock
// file or while the handle has not mapped its lock file's first page yet.
// now: map it at once (see ismap_waiters).
uint64_t* ischange_word(isfile* file, bool now);

// A change is about to write the index or data file: the counter becomes
// odd. Raises when the lock file cannot hold or map the counter.
// REQUIRES: the header lock held exclusively or the table alone.
void ischange_begin(isfile* file);
// The change's last write is done: the counter becomes even again.
void ischange_end(isfile* file);
// Under the header lock (either mode) no change is under way: a counter
// left odd by a change that ended in a failure or a dead process is made
// even (after any hot journal was put back). Notes the counter as the one
// the handle's header was read at (ischange_seen).
void ischange_settle(isfile* file);

// Starts a read without the header lock: 1 with the counter noted when it
// is even and the handle may read so, 0 when the counter is odd (a change
// under way: ischange_await may be worth it), -1 when the handle is to
// read locked (a lock file mapped, not
// opened exclusively or without locks, no header lock held, no read fault
// of the fault seam pending; while writers are counted as waiting, one
// read in 16 goes locked, so that a dead writer's count is cleared). Every read of the file layer then checks the
// counter (ischange_check) until ischange_finish.
int ischange_start(isfile* file);
// A read without the header lock that could not start or was thrown away
// may try again: true once the counter is even, within a few tens of
// microseconds; false when the handle may not read so or a change goes on.
bool ischange_await(isfile* file);
// Inside a read without the header lock: throws isretry when the counter
// moved since ischange_start. Outside one it does nothing.
void ischange_check(const isfile* file);
// Ends a read without the header lock. whole: it completed on one whole
// state, and the handle's header now stands at the counter noted.
void ischange_finish(isfile* file, bool whole);
// The handle's header and cached nodes stand at the counter noted by the
// read under way (no header read needed).
bool ischange_current(const isfile* file);

// The handle has just read its header under the header lock: notes the
// counter it stands at (under the shared lock only: a change under way may
// have staged a header it may yet drop).
void ischange_noteheader(isfile* file);

// Reads completed without the header lock, and reads that began so and
// ended otherwise (done again under it, or raised), since the process
// began.
long ischange_fastreads();
long ischange_retries();
