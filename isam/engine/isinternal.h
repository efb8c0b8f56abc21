// The record engine's inner side: the structure of one open handle, the
// handle table, the operation frame with its raise, the header node, the free
// lists, node and slot input and output, memory and big-endian numbers.
// Key descriptions, cursors and B-tree nodes are declared in isam/iskey.h and
// the node headers beside it.
#pragma once

#include "isam/isam.h"
#include "isam/btree/isbe.h"
#include "isam/file/issystem.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

struct iscursor;   // one per index (isam/iskey.h)

constexpr int IS_MAXINDEXES = 16;
constexpr int IS_NODESIZE = 1024;     // node size of every table we build
constexpr int IS_SERIALWIDTH = 4;
constexpr int IS_MAXVARLEN = 0x7F00;  // maximum length must stay below

// State flags of a handle (isfile::stateflags).
enum : uint16_t {
  ISS_NOPRIMARY = 0x01,
  ISS_NEXTCURR = 0x02,
  ISS_PREVCURR = 0x04,
  ISS_KEEPLOCK = 0x08,
  ISS_APPEND = 0x10,
  ISS_STRICT = 0x20,
  ISS_NOCURR = 0x40,
};

// Locks held in the lock file (isfile::heldlocks).
enum : uint8_t {
  ISH_OPENSHARED = 0x01,
  ISH_OPENEXCL = 0x02,
  ISH_HDRSHARED = 0x04,
  ISH_HDREXCL = 0x08,
  ISH_WHOLEDATA = 0x20,
};

// Operation classes.
enum : int {
  ISC_ADMIN = 16,
  ISC_SETTING = 48,
  ISC_READ = 64,
  ISC_WRITE = 80,
};

// Free lists: list 1 holds index nodes, list 2 data slots.
enum : int { ISF_NODES = 1, ISF_SLOTS = 2 };

// State of one free list: its head node in memory and the numbers the
// header keeps for it.
struct isfreelist {
  std::vector<uint8_t> nodebuf;   // head node bytes, sized on first use
  int bufstate = 0;               // 0 not loaded, 1 as on disk, 2 modified
  int32_t headnode = 0;           // first node of the list, 0 = empty
  int32_t highestnum = 0;         // highest node (list 1) or record (list 2)
  int usedlen = 0;                // used length of the loaded head node
};

// One per table open in the process; handles of the same name share it.
struct isshared {
  int16_t counter = 0;
};

// One open handle.
struct isfile {
  std::string tablename;          // the name as the caller gave it
  int32_t openmode = 0;
  uint16_t stateflags = 0;
  int datfd = -1;
  int reclen = 0;
  int slotlen = 0;
  int maxlen = 0;
  int idxfd = -1;
  int nodesize = 0;
  int serialwidth = 0;
  int nindexes = 0;               // cursor count
  int curindex = 0;               // == nindexes: physical order
  int lckfd = -1;
  int32_t lockid = 0;
  int32_t kdnode = 0;
  int32_t generation = 0;
  int32_t uniqueid = 0;
  iscursor* cursors[IS_MAXINDEXES] = {};
  isfreelist nodefree;
  isfreelist slotfree;
  // Nodes a change under way has let go of: they go on the node free list
  // only once nothing written points at them any more (isrw_flushfree).
  std::vector<int32_t> freednodes;
  // Nodes the change under way took for its trees.
  std::vector<int32_t> takennodes;
  // The change under way has counted its generation in a header written
  // before its end: its last header write keeps that count.
  bool gencounted = false;
  std::vector<int32_t> locklist;  // record numbers, 0 = free place
  uint8_t heldlocks = 0;
  int handleslot = 0;             // handle + 1; 0 while not in the table
  isfilterfn readfilter = nullptr;
  int32_t exclmask = 0;
  std::vector<uint8_t> hdrbuf;    // header node (nodesize bytes)
  std::vector<uint8_t> recbuf;    // one slot (slotlen bytes)
  int opclass = 0;
  int32_t recnum = 0;             // the handle's copies of the status values
  int32_t reclenstat = 0;
  int32_t errnum = 0;
  int32_t ioerr = 0;
  int32_t physpos = 0;

  int access() const { return openmode & 3; }
  bool exclusive() const { return (openmode & ISEXCLLOCK) != 0; }
  bool nolockfile() const { return (openmode & ISNOLOCK) != 0; }
  bool masked() const { return (openmode & ISMASKED) != 0; }
};

// ---------------------------------------------------------------- handles
struct isfileentry {
  isfile* file = nullptr;
  isshared* shared = nullptr;
};
extern std::vector<isfileentry> isfiletab;   // its size is the entry count

// ------------------------------------------------------------------ frame
// Thrown by isentry_raise and caught by the frame of the operation.
struct israise {
  isfile* file;
};

// Steps of an operation frame. isentry_begin: false when the operation
// fails at once (errno or the handle's errnum set).
bool isentry_begin(isfile* file, int opclass);
// Reads the header again unless the file is open exclusively; on a changed
// generation the free-list buffers and every cursor's nodes are dropped.
void isentry_refresh(isfile* file);
// Records the error and abandons the operation under way.
[[noreturn]] void isentry_raise(isfile* file, int error, int ioerror);
// The steps of a raise without the throw (for failures that arrive as a
// C++ exception other than israise).
void isentry_abandon(isfile* file, int error, int ioerror);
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

// End of every frame: releases a header lock still held.
void isentry_end(isfile* file) noexcept;

// Runs body() in an operation frame of the class. True on success, false
// when the operation failed (the handle's errnum and ioerr say why).
template <class Body>
bool isentry_run(isfile* file, int opclass, Body&& body) {
  if (!isentry_begin(file, opclass)) return false;
  try {
    body();
  } catch (const israise& r) {
    if (r.file != file && file->errnum == 0 && r.file) {
      file->errnum = r.file->errnum;
      file->ioerr = r.file->ioerr;
    }
    isentry_end(file);
    return false;
  } catch (const std::bad_alloc&) {
    isentry_fatal("fatal isam error %s(%d)", "ISMEMORY", 30);
    isentry_abandon(file, ISENOMEM, 0);
    isentry_end(file);
    return false;
  } catch (...) {
    isentry_abandon(file, ISEBADFILE, 0);
    isentry_end(file);
    return false;
  }
  isentry_end(file);
  return true;
}

// ------------------------------------------------------------------ header
void isheader_init(isfile* file);
void isheader_read(isfile* file);
void isheader_write(isfile* file);
void isheader_putcounts(isfile* file);
// Brings the header on disk up to the highest node and record numbers in
// use, leaving every other field as it was written last: a change writes it
// before anything on disk points at a node or slot past the old end, so
// that a change cut short never leaves them to be handed out again. False
// when nothing had grown.
bool isheader_reserve(isfile* file);
void isheader_putfree(isfile* file, int list);
int isheader_nodesize(isfile* file);
void isheader_getflags(isfile* file);
void isheader_putflags(isfile* file);
bool isheader_userarea(isfile* file, int direction, uint8_t* area10);

// -------------------------------------------------------------- free lists
int32_t isfree_pop(isfile* file, int list);
void isfree_push(isfile* file, int list, int32_t number);
void isfree_flush(isfile* file);
void isfree_drop(isfile* file, int opclass);
void isfree_release(isfile* file);
void isfree_clearslots(isfile* file, int list);
int32_t isfree_count(isfile* file, int list, void (*fn)(const uint8_t* node));
void isfree_load(isfile* file, isfreelist* list);

// ------------------------------------------------------------ data slots
void isdata_read(isfile* file, char* record, int32_t n);
void isdata_write(isfile* file, const char* record, int32_t n);
bool isdata_isfree(isfile* file, int32_t n);
void isdata_clear(isfile* file, int32_t n);

// --------------------------------------------------------- node transfer
// Node n (1 .. highest node number) of nodesize bytes; a number outside
// that range is a damaged pointer and raises 105.
void isidxio_read(isfile* file, uint8_t* buffer, int32_t n);
void isidxio_write(isfile* file, const uint8_t* buffer, int32_t n);
void isidxio_mark(isfile* file, uint8_t* buffer, uint8_t first, uint8_t second);

// ------------------------------------------------------------------ memory
// Zero-filled blocks. Running out throws std::bad_alloc, which the frame
// reports (ISMEMORY 30) and ends the operation with 116.
void* ismemory_alloc(size_t n);
void* ismemory_resize(void* block, size_t oldsize, size_t newsize);
void* ismemory_free(void* block);
void ismemory_fill(void* buffer, int byte, size_t n);

// ----------------------------------------------------------------- locking
bool islock_take(isfile* file, int lockclass, bool exclusive, bool wait);
void islock_drop(isfile* file, int lockclass, bool reshare);
void islock_openshared(isfile* file);
void islock_openexcl(isfile* file);
void islock_opendown(isfile* file);
void islock_openrelease(isfile* file);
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

// --------------------------------------------------------------- reading
// A read through the handle's read filter: readone reads one record with a
// mode (raising when there is none); records the filter rejects are passed
// over in the direction of the mode, and a mode without a direction (current,
// equal) ends with 111. The status error is cleared before each call of the
// filter, so a filter ends the read with an error only by setting one.
void isread_filtered(isfile* file, char* record, int mode,
                     void (*readone)(isfile* file, char* record, int mode));

// ------------------------------------------------------------ administration
void isadmin_enter(int kind);
void isadmin_leave(int kind);
void isadmin_countup(isshared* shared, int kind);
void isadmin_countdown(isshared* shared, int kind);
bool isadmin_conflict(isfile* file, int32_t n, bool wait);
void isadmin_register(isfile* file);
void isadmin_unregister(isfile* file);
int isadmin_findname(const std::string& name);
int isadmin_sharers(const isshared* shared);
bool isadmin_contains(const isfile* file);
isshared* isadmin_shared(const isfile* file);

// ------------------------------------------- from the key and B-tree units
// Declared here with the signatures the administration calls; defined by
// isam/iskey.cpp and isam/ispath.cpp.
bool iskd_check(int32_t reclen, const isamKey* key);
void iskd_store(isfile* file, const isamKey* key);
void iskd_load(isfile* file);
void iscursor_drop(isfile* file, int index);
void ispath_drop(isfile* file, int kind);
void ispath_flush(isfile* file, int index);
