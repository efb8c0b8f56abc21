// Read-only views of a table's index and data files through shared
// mappings, and the lock file's first page, where waiting writers count
// themselves. A mapping follows every write to its file at once (one page
// cache), so a view needs no system call while the file has not grown past
// it. Mappings belong to OS handles: ismap_drop before a handle closes.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes [offset, offset + count) of the file open as fd, or none when
// the file does not hold them (or cannot be mapped): the caller then reads
// with a system call, which reports the error. A handle is mapped only
// from its kMapAfter-th read on: mapping and unmapping cost more than the
// few reads of a handle opened for one look.
const uint8_t* ismap_view(int fd, int64_t offset, size_t count);

// A writable view of the bytes [offset, offset + count) of the file open
// read-write as fd, or none (the caller writes with a system call). size is
// the file's size as the caller knows it to be now: the view never reaches
// past it, since a page past a file's end cannot be touched. Like views,
// from the kMapAfter-th call for the handle on.
uint8_t* ismap_writeview(int fd, int64_t offset, size_t count, int64_t size);

// The counts of writers ([0]) and readers ([1]) waiting for the header
// lock, 32-bit in this machine's byte order, in the lock file open as fd
// (see isam/README.md); none when the page cannot be mapped. The file must
// hold at least one byte (the lock-id counter). Only a process that has
// made the file hold the page (ismap_growlock) changes a count.
// now: map at once; else only from the kMapAfter-th call for the handle on.
uint32_t* ismap_waiters(int fd, bool now);
// Makes sure the lock file holds the whole page of the counts (a zero byte
// at its end), so that they are kept with the file; false on failure.
bool ismap_growlock(int fd);

// Forgets the mappings of an OS handle about to be closed.
void ismap_drop(int fd);
