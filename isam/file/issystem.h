// The engine's file layer: names, opening, whole transfers, sizes, removing,
// renaming and byte-range locks of a table's OS files. Table names are
// DOS-form strings; they become host paths only here (plat::HostPath).
// Every failure inside an operation raises with the C library's error number
// and the file kind + operation code as I/O error.
#pragma once


#include <cstddef>
#include <cstdint>
#include <string>

struct isfile;

// File kinds (also the first part of an I/O error).
enum : int { ISK_IDX = 1, ISK_DAT = 2, ISK_LKI = 4, ISK_LCK = 7, ISK_JNL = 8 };
// Operations (the second part of an I/O error).
enum : int {
  ISO_OPEN = 16,
  ISO_CREATE = 32,
  ISO_SEEK = 48,
  ISO_READ = 64,
  ISO_WRITE = 80,
  ISO_LOCK = 96,
};

// The OS name (DOS form) of a table's file of a kind, and the base name
// (the first line of <name>.lnk when that file exists, else the name).
std::string issystem_path(const std::string& table, int kind);
std::string issystem_link(const std::string& table);

// Opens a table's files by name (its link, index, data, lock and journal
// files) through open instead of open(2), where a program confines the
// engine to a directory: open(context, hostPath, flags, mode) gives a
// descriptor, or -1 with errno set. nullptr: open(2). Process-wide, like
// the engine's status.
using issystem_opener = int (*)(void* context, const char* hostPath, int flags, unsigned mode);
void issystem_setopener(issystem_opener open, void* context);

void issystem_create(isfile* file, int kind, const std::string& table);
// A new file of a kind made under no name yet (where the file system
// cannot, under its name at once); a file of that name already there
// fails with EEXIST as issystem_create does. issystem_name gives it its
// name (never replacing a file; flushed to the disk first when sync).
void issystem_createnew(isfile* file, int kind, const std::string& table);
void issystem_name(isfile* file, int kind, const std::string& table, bool sync);
void issystem_open(isfile* file, int kind, const std::string& table);
void issystem_close(isfile* file, int kind);

// Whole transfers at an offset (-1: where the file stands); 1 on success.
// With no file structure the kind is itself an OS handle and a failure
// returns 0 instead of raising.
int issystem_read(isfile* file, int kind, void* buffer, size_t count, int64_t offset);
int issystem_write(isfile* file, int kind, const void* buffer, size_t count, int64_t offset);
int64_t issystem_size(isfile* file, int kind);
int64_t issystem_tell(isfile* file, int kind);
// Makes the file at least size bytes long (zero bytes at its end); never
// shortens it. While the journal stages a change of an index or data
// file, the zero bytes are a staged write of that change.
void issystem_extend(isfile* file, int kind, int64_t size);

void issystem_remove(isfile* file, int kind, const std::string& table);
// Never replaces an existing file: a taken new name fails with EEXIST.
void issystem_rename(isfile* file, int kind, const std::string& oldtable,
                     const std::string& newtable);

int issystem_gethandle(isfile* file, int kind);

// Transfers of the journal (isam/file/isjournal.h), on OS handles, counted
// by the fault seam like a table file's. The journal of a table opened
// read-write (created when missing and create): its OS handle, or -1 with
// errno set.
int issystem_openjournal(const std::string& table, bool create);
// Removes a table's journal if there is one (never raises).
void issystem_removejournal(const std::string& table);
// Up to count bytes at offset, fewer only at the end of the file: the
// count read, or -1 with errno set.
long issystem_readsome(int fd, void* buffer, size_t count, int64_t offset);
// A whole write at offset; false with errno set.
bool issystem_writeall(int fd, const void* buffer, size_t count, int64_t offset);
// A whole write into a writable view of a file (ismap_writeview), counted
// by the fault seam as one write; false with errno set when the seam fails
// it. The bytes are in the page cache, seen by every other reader of the
// file, once it returns.
bool issystem_writemapped(void* view, const void* buffer, size_t count);
// A read fault (op ISO_READ) of the fault seam is pending: reads go through
// the system calls, where it counts them. Always false without the seam.
bool issystem_readarmed();
void issystem_sethandle(isfile* file, int kind, int fd);

// Byte-range locks (Linux open-file-description locks, every lock exclusive).
// wait: ISW_NONE refuses at once (false); ISW_FILE and ISW_RECORD repeat
// with back-off until the lock is had, and give up after the file or record
// bound (raising 113 or 107). A lock that another handle of this process
// holds on the same file is never waited for: the wait fails at once.
enum : int { ISW_NONE = 0, ISW_FILE = 1, ISW_RECORD = 2 };
bool issystem_lock(isfile* file, int kind, int64_t offset, int64_t length, int wait);
bool issystem_unlock(isfile* file, int kind, int64_t offset, int64_t length);
int32_t issystem_lockid(isfile* file);
// Forgets the locks recorded for an OS handle about to be closed (closing
// it drops them).
void issystem_forgetlocks(int fd);

// How many back-off pauses lock waits have made so far (for tests).
long issystem_pausecount();

#ifdef TOLMIX_FAULT_SEAM
// Fault injection, in builds with the fault seam (CMake option
// TOLMIX_FAULT_SEAM, which the tests turn on): the nth read (op ISO_READ)
// or write (ISO_WRITE) of a table file from now on fails with errno err;
// err 0 ends the process at once with _exit(9) instead (a crash in the
// middle of an operation). nth 0 switches the fault off.
void issystem_fault(int op, long nth, int err);
void issystem_nofaults();
// A read fault is pending (reads then go through the system calls).
bool issystem_readfault();
#endif
