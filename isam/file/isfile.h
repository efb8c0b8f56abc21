// One open handle of the record engine: its OS files, its locks, its
// buffers, its cursors and the copies of its status values, with the flags
// and classes every layer reads from it.
#pragma once

#include "isam/isam.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct iscursor;   // one per index (isam/btree/iskey.h)
struct isjournal;  // the table's rollback journal (isam/file/isjournal.h)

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
  // Shared by the handles of the table in this process, as the OS files are.
  std::shared_ptr<isjournal> journal;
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
  // The record the handle's last read locked that it did not hold locked
  // before (0: none); a record the read filter then rejects gives it back.
  int32_t newlylocked = 0;
  int32_t exclmask = 0;
  std::vector<uint8_t> hdrbuf;    // header node (nodesize bytes)
  std::vector<uint8_t> recbuf;    // one slot (slotlen bytes)
  int opclass = 0;
  int32_t recnum = 0;             // the handle's copies of the status values
  int32_t reclenstat = 0;
  int32_t errnum = 0;
  int32_t ioerr = 0;
  int32_t physpos = 0;
  // Reads without the header lock (isam/file/ischange.h): the change
  // counter the header and cached nodes were read at (odd: none), and
  // while such a read is under way the counter it began at and its word.
  uint64_t changeseen = 1;
  uint64_t changeat = 0;
  const uint64_t* changeword = nullptr;
  bool unlocked = false;

  int access() const { return openmode & 3; }
  bool exclusive() const { return (openmode & ISEXCLLOCK) != 0; }
  bool nolockfile() const { return (openmode & ISNOLOCK) != 0; }
  bool masked() const { return (openmode & ISMASKED) != 0; }
};
