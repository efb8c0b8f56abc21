// The rollback journal of a table (<name>.jnl): every change is all or
// nothing across a kill of its process.
//
// While a handle holds the table for a change (the header lock exclusively
// or the table alone) its index and data writes are staged in memory and
// reads see them. The change ends in one of two ways:
//   commit:   the before-images of every node, slot and header region the
//             change overwrites, with both file sizes, go to the journal in
//             one write; then the staged writes reach the files; then the
//             journal is marked done. Cut short anywhere, the journal
//             still holds what undoes it.
//   rollback: the staged writes are dropped (and what commit had already
//             written is put back from the journal).
// A journal left hot (marked, not done) belongs to a change whose process
// died or whose rollback failed: the next handle that takes the header lock
// puts the before-images back before it reads anything (isjournal_recover).
// The journal's format is in isam/README.md.
//
// For a call that changes a table: begin = take the header lock
// exclusively (islock_hdrexcl, then isentry_refresh) or the table alone;
// record = write through isidxio, isdata and isheader as ever; commit =
// isentry_commit(file) or letting the exclusive lock go. A raise before the
// commit, or from it, leaves the files as they were; what the call changed
// in memory it puts back itself.
#pragma once

#include "isam/file/isfile.h"

#include <cstddef>
#include <cstdint>

// Gives the handle its table's journal, shared with the table's other
// handles in the process; a handle without a lock file has none. The file
// is opened when it exists and made by the first change that needs it.
void isjournal_open(isfile* file);
// Forgets the journal (the last handle of the table closes it).
void isjournal_close(isfile* file);

// The handle's writes are staged now (it holds the table for a change and
// has a journal).
bool isjournal_staging(const isfile* file);
// Stages a write of an index or data file region; reads overlay it.
void isjournal_stage(isfile* file, int kind, const void* buffer, size_t count, int64_t offset);
// Reads a region through the staged writes; false when none overlaps it
// (the caller reads the file itself).
bool isjournal_read(isfile* file, int kind, void* buffer, size_t count, int64_t offset);
// The size of a file with the staged writes (looked at once a change, or
// known from this process's last change while no other has come between).
int64_t isjournal_size(isfile* file, int kind);
// Writes a change out as above; nothing staged does nothing. Raises with
// the failing transfer's error after rolling back.
// REQUIRES: the handle still holds the table for the change.
void isjournal_commit(isfile* file);
// Undoes the change under way; never raises (a journal it cannot put back
// stays hot for the next holder of the header lock).
void isjournal_rollback(isfile* file) noexcept;

// Notes a whole node or slot read from its file, which later changes use
// for their before-images without reading it again; a header unlike the
// one noted before drops everything noted (another process changed the
// table). A header read while the handle holds the table for a change
// makes what is noted usable until the lock is let go (isjournal_released).
void isjournal_noteread(isfile* file, int kind, const void* buffer, size_t count, int64_t offset);
void isjournal_released(isfile* file);
// Notes a write of an index or data file made outside a change (not
// staged): what the journal knows of the files' sizes no longer holds.
void isjournal_unstaged(isfile* file);

// The journal holds a change not completed (one look at a mapped word; a
// table without a journal file looks for one each time).
bool isjournal_hot(isfile* file);
// Puts a hot journal's before-images back, cuts the files to their sizes
// and marks it done; a journal whose bytes do not check out was never
// acted on and is only marked done. Raises on a failed transfer.
// REQUIRES: the header lock held exclusively or the table alone.
void isjournal_recover(isfile* file);

// With sync on, every commit and recovery also flushes the journal and the
// files with fdatasync where that makes the change durable (the setting of
// issetsync in isam/isam.h).
bool isjournal_sync();
