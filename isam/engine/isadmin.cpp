// The life of a table: the handle table, attaching and sharing the OS files
// within the process, building, opening, closing, erasing and renaming, and
// the per-table and per-handle switches.
#include "isam/engine/isadmin.h"

#include "isam/btree/isbe.h"
#include "isam/engine/iscursor.h"
#include "isam/engine/isfree.h"
#include "isam/engine/isheader.h"
#include "isam/engine/iskd.h"
#include "isam/engine/isrw.h"
#include "isam/engine/isseek.h"
#include "isam/file/isdata.h"
#include "isam/file/isjournal.h"
#include "isam/file/islock.h"
#include "isam/file/issystem.h"
#include "platform/dospath.h"

#include <cerrno>
#include <climits>
#include <cstdio>

std::vector<isfileentry> isfiletab;
int32_t isadmin_failio = 0;

namespace {

constexpr size_t kTableStep = 10;

bool validSlot(int slot) { return slot >= 0 && static_cast<size_t>(slot) < isfiletab.size(); }

int newSlot() {
  for (size_t i = 0; i < isfiletab.size(); ++i)
    if (!isfiletab[i].file) return static_cast<int>(i);
  size_t first = isfiletab.size();
  isfiletab.resize(first + kTableStep);
  return static_cast<int>(first);
}

// Record length stored in bytes 13-14 of the index file.
int peekRecLen(isfile* f) {
  uint8_t b[2];
  issystem_read(f, ISK_IDX, b, 2, 13);
  return static_cast<int>(isbe_get2(b));
}

void closeOwnFiles(isfile* f) {
  isjournal_close(f);
  issystem_close(f, ISK_IDX);
  issystem_close(f, ISK_DAT);
  issystem_close(f, ISK_LCK);
}

// Joins the OS files of the table: those of another handle of the same
// name, or its own, opened here with the open lock taken.
void attach(isfile* f, int slot) {
  int other = isadmin_findname(f->tablename);
  if (other >= 0) {
    isfile* o = isfiletab[static_cast<size_t>(other)].file;
    if (o->exclusive() || f->exclusive()) isentry_raise(f, ISEFLOCKED, 0);
    f->idxfd = o->idxfd;
    f->datfd = o->datfd;
    f->lckfd = o->lckfd;
    f->journal = o->journal;
    isfiletab[static_cast<size_t>(slot)].shared = isfiletab[static_cast<size_t>(other)].shared;
    return;
  }
  try {
    if (f->idxfd < 0) issystem_open(f, ISK_IDX, f->tablename);
    if (f->datfd < 0 && peekRecLen(f) != 0) issystem_open(f, ISK_DAT, f->tablename);
    if (!f->nolockfile()) issystem_create(f, ISK_LCK, f->tablename);
    if (f->exclusive())
      islock_openexcl(f);
    else
      islock_openshared(f);
    isjournal_open(f);
    // A change a dead process left half done is put back before the header
    // is read.
    if (isjournal_hot(f)) {
      islock_hdrexcl(f);
      islock_hdrrelease(f);
    }
  } catch (...) {
    closeOwnFiles(f);
    f->heldlocks = 0;
    throw;
  }
  isfiletab[static_cast<size_t>(slot)].shared = new isshared;
}

void detach(isfile* f, int slot) {
  isshared* sh = isfiletab[static_cast<size_t>(slot)].shared;
  if (isadmin_sharers(sh) < 2) {
    try {
      islock_openrelease(f);
    } catch (...) {
      // Closing the lock file drops the lock anyway.
    }
    closeOwnFiles(f);
    f->heldlocks = 0;
    delete sh;
  } else {
    f->idxfd = f->datfd = f->lckfd = -1;
    f->journal.reset();
  }
  isfiletab[static_cast<size_t>(slot)].shared = nullptr;
}

// Frees a structure whose handle has gone (or never existed).
void freeFile(isfile* f) {
  if (f->nindexes > 0) {
    try {
      iscursor_drop(f, f->nindexes);
    } catch (...) {
    }
  }
  isfree_release(f);
  delete f;
}

// A structure that failed before it was registered owns what it opened.
void discard(isfile* f) {
  if (f->handleslot == 0) closeOwnFiles(f);
  else isadmin_unregister(f);
  freeFile(f);
}

bool emptyName(const char* name) { return !name || !*name; }

// Removes the files a failed build created, so that the name can be built
// again.
void removeCreated(isfile* f, bool idx, bool dat) {
  int saved = errno;
  for (int kind : {ISK_IDX, ISK_DAT}) {
    if ((kind == ISK_IDX && !idx) || (kind == ISK_DAT && !dat)) continue;
    try {
      issystem_remove(f, kind, f->tablename);
    } catch (const israise&) {
    }
  }
  errno = saved;
}

// Removes a table's journal, put back when the table was attached: it holds
// nothing a later handle needs.
void removeJournal(isfile* f, const std::string& table) {
  isjournal_close(f);
  issystem_removejournal(table);
}

}  // namespace

// ------------------------------------------------------------ sections
void isadmin_enter(int kind) {
  if (kind != 48 && kind != 96) isentry_fatal("fatal isam error %s(%d)", "isadmin", 299);
}
void isadmin_leave(int kind) {
  if (kind != 48 && kind != 96) isentry_fatal("fatal isam error %s(%d)", "isadmin", 321);
}
void isadmin_countup(isshared* sh, int kind) {
  if (kind == ISC_READ) {
    if (sh->counter < INT16_MAX) ++sh->counter;
  } else if (kind != ISC_WRITE) {
    isentry_fatal("fatal isam error %s(%d)", "isadmin", 387);
  }
}
void isadmin_countdown(isshared* sh, int kind) {
  (void)kind;
  if (sh->counter > 0) --sh->counter;
}

// ------------------------------------------------------------ handles
bool isadmin_contains(const isfile* f) {
  return f && validSlot(f->handleslot - 1) &&
         isfiletab[static_cast<size_t>(f->handleslot - 1)].file == f;
}

isshared* isadmin_shared(const isfile* f) {
  return isadmin_contains(f) ? isfiletab[static_cast<size_t>(f->handleslot - 1)].shared : nullptr;
}

int isadmin_findname(const std::string& name) {
  for (int i = static_cast<int>(isfiletab.size()) - 1; i >= 0; --i) {
    const isfile* o = isfiletab[static_cast<size_t>(i)].file;
    if (o && o->tablename == name) return i;
  }
  return -1;
}

int isadmin_sharers(const isshared* sh) {
  int n = 0;
  for (const isfileentry& e : isfiletab)
    if (sh && e.shared == sh) ++n;
  return n;
}

bool isadmin_conflict(isfile* f, int32_t n, bool wait) {
  // Handles of this process run in this thread: a conflict with one of them
  // cannot end while we wait, so the wait flag changes nothing.
  (void)wait;
  isshared* sh = isadmin_shared(f);
  if (!sh) return false;
  for (int i = static_cast<int>(isfiletab.size()) - 1; i >= 0; --i) {
    const isfileentry& e = isfiletab[static_cast<size_t>(i)];
    if (!e.file || e.file == f || e.shared != sh) continue;
    if (e.file->heldlocks & ISH_WHOLEDATA) return true;
    for (int32_t r : e.file->locklist)
      if (r != 0 && (n == 0 || r == n)) return true;
  }
  return false;
}

void isadmin_register(isfile* f) {
  int slot = newSlot();
  attach(f, slot);
  isfiletab[static_cast<size_t>(slot)].file = f;
  f->handleslot = slot + 1;
}

void isadmin_unregister(isfile* f) {
  int slot = f->handleslot - 1;
  if (!validSlot(slot) || isfiletab[static_cast<size_t>(slot)].file != f) return;
  detach(f, slot);
  isfiletab[static_cast<size_t>(slot)].file = nullptr;
  f->handleslot = 0;
}

void isadmin_moveto(isfile* f, int slot) {
  const int from = f->handleslot - 1;
  if (!validSlot(slot) || !validSlot(from) || slot == from || isfiletab[static_cast<size_t>(slot)].file) return;
  isfiletab[static_cast<size_t>(slot)] = isfiletab[static_cast<size_t>(from)];
  isfiletab[static_cast<size_t>(from)] = isfileentry{};
  f->handleslot = slot + 1;
}

// ------------------------------------------------------------ bodies
isfile* isadmin_build(const char* name, int reclen, int maxlen, const isamKey* key,
                      int32_t mode) {
  isfile* f = new isfile;
  if (mode < ISNOLOCK) mode |= ISMANULOCK;
  bool madeIdx = false, madeDat = false;
  bool ok = isentry_run(f, ISC_ADMIN, [&] {
    f->openmode = mode;
    f->serialwidth = IS_SERIALWIDTH;
    f->nodesize = IS_NODESIZE;
    f->reclen = reclen;
    f->slotlen = reclen + 1;
    f->maxlen = 0;
    if (emptyName(name)) isentry_raise(f, ISEBADARG, 0);
    // The record length is a 2-byte field of the header.
    if (reclen < 0 || reclen > 0xFFFF - 11) isentry_raise(f, ISEBADARG, 0);
    if (mode & ISVARLEN) {
      if (maxlen >= IS_MAXVARLEN || maxlen <= reclen) isentry_raise(f, ISEBADARG, 0);
      f->maxlen = maxlen;
      f->slotlen += 6;
    }
    if (mode & ISMASKED) f->slotlen += 4;
    if (reclen == 0 && (f->slotlen > 1 || (mode & ISAUTOLOCK))) isentry_raise(f, ISEBADARG, 0);
    if (!key || !iskd_check(reclen, key)) isentry_raise(f, ISEBADKEY, 0);
    f->tablename = name;
    // The index file is written whole under no name and given its name
    // last, after the data file is made: a build cut short leaves no index
    // file, so no table (at most an empty data file).
    issystem_createnew(f, ISK_IDX, f->tablename);
    isheader_init(f);
    iskd_store(f, key);
    isheader_write(f);
    if (reclen != 0) {
      issystem_create(f, ISK_DAT, f->tablename);
      madeDat = true;
      issystem_close(f, ISK_DAT);
      f->recbuf.assign(static_cast<size_t>(f->slotlen), 0);
    }
    issystem_name(f, ISK_IDX, f->tablename, isjournal_sync());
    madeIdx = true;
    issystem_close(f, ISK_IDX);
    isadmin_register(f);
    f->recnum = 0;
    f->reclenstat = 0;
  });
  if (ok) return f;
  errno = f->errnum;
  isadmin_failio = f->ioerr;
  if (f->handleslot == 0) closeOwnFiles(f);
  removeCreated(f, madeIdx, madeDat);
  discard(f);
  return nullptr;
}

isfile* isadmin_open(const char* name, int32_t mode) {
  if (!(mode & (ISNOLOCK | ISAUTOLOCK | ISMANULOCK | ISEXCLLOCK))) mode |= ISMANULOCK;
  // The table's files and their link files lie in one directory: it is
  // listed once for all of them.
  plat::HostPathScope paths;
  isfile* f = new isfile;
  bool ok = isentry_run(f, ISC_ADMIN, [&] {
    if (emptyName(name)) isentry_raise(f, ISEBADARG, 0);
    f->tablename = name;
    // Whether the slots carry masks is the table's own (header flag 1): a
    // caller's bit would misread every slot and be stored into the header.
    f->openmode = mode & ~(ISWANTVAR | ISMASKED);
    isadmin_register(f);
    // Under the header lock: another process's change may be writing the
    // header and the key descriptions this very moment. The first seek
    // below reads under the same lock.
    islock_hdrshared(f);
    isheader_read(f);
    iskd_load(f);
    if ((mode & ISWANTVAR) && f->maxlen) f->openmode |= ISVARLEN;
    f->slotlen = f->reclen + 1 + (f->masked() ? 4 : 0);
    if ((f->openmode & ISVARLEN) || f->maxlen) isentry_raise(f, ISEBADARG, 0);
    if (f->reclen != 0) {
      if (f->datfd < 0) isentry_corrupt(f, "isadmin", 400);
      f->recbuf.assign(static_cast<size_t>(f->slotlen), 0);
    } else if (f->openmode & ISAUTOLOCK) {
      isentry_raise(f, ISEBADARG, 0);
    }
    isadmin_startpos(f);
    islock_hdrrelease(f);
    f->stateflags |= ISS_NEXTCURR;
    f->reclenstat = 0;
  });
  if (ok) return f;
  errno = f->errnum;
  isadmin_failio = f->ioerr;
  discard(f);
  return nullptr;
}

void isadmin_startpos(isfile* f) {
  if ((f->stateflags & ISS_NOPRIMARY) || f->nindexes == 0) {
    f->curindex = f->nindexes;
    f->physpos = 1;
    f->recnum = 1;
    return;
  }
  f->curindex = 0;
  f->recnum = 0;
  f->physpos = 0;
  isadmin_seekfirst(f);
}

bool isadmin_close(isfile* f) {
  bool ok = isentry_run(f, ISC_ADMIN, [&] {
    if (f->reclen != 0 && f->datfd >= 0) islock_releaseall(f);
    isadmin_unregister(f);
  });
  if (!ok) {
    errno = f->errnum;
    isadmin_failio = f->ioerr;
    return false;
  }
  bool clean = f->nodefree.bufstate != 2 && f->slotfree.bufstate != 2;
  freeFile(f);
  if (!clean) errno = ISEBADFILE;
  return clean;
}

void isadmin_closeall() {
  for (int i = static_cast<int>(isfiletab.size()) - 1; i >= 0; --i) {
    isfile* f = isfiletab[static_cast<size_t>(i)].file;
    if (!f) continue;
    if (!isadmin_close(f)) {
      // A handle that cannot close properly is still taken apart: the table
      // is freed whole.
      isadmin_unregister(f);
      freeFile(f);
    }
  }
  isfiletab.clear();
  isfiletab.shrink_to_fit();
}

// ------------------------------------------------------------ erase, rename
isfile* isadmin_openbare(const char* name) {
  isfile* f = new isfile;
  bool ok = isentry_run(f, ISC_ADMIN, [&] {
    if (emptyName(name)) isentry_raise(f, ISEBADARG, 0);
    f->tablename = name;
    f->openmode = ISEXCLLOCK;
    isadmin_register(f);
    // Only the record length is needed; a damaged header must not keep a
    // table from being erased.
    f->reclen = peekRecLen(f);
    issystem_close(f, ISK_IDX);
    issystem_close(f, ISK_DAT);
  });
  if (ok) return f;
  errno = f->errnum;
  isadmin_failio = f->ioerr;
  discard(f);
  return nullptr;
}

void isadmin_closebare(isfile* f) {
  isadmin_unregister(f);
  freeFile(f);
}

bool isadmin_erase(const char* name) {
  isfile* f = isadmin_openbare(name);
  if (!f) return false;
  bool ok = isentry_run(f, ISC_ADMIN, [&] {
    issystem_remove(f, ISK_IDX, f->tablename);
    if (f->reclen != 0) issystem_remove(f, ISK_DAT, f->tablename);
    removeJournal(f, f->tablename);
  });
  int err = f->errnum;
  isadmin_failio = f->ioerr;
  isadmin_closebare(f);
  errno = ok ? 0 : err;
  return ok;
}

bool isadmin_rename(const char* oldname, const char* newname) {
  if (emptyName(newname)) {
    errno = ISEBADARG;
    isadmin_failio = 0;
    return false;
  }
  isfile* f = isadmin_openbare(oldname);
  if (!f) return false;
  std::string to = newname;
  bool ok = isentry_run(f, ISC_ADMIN, [&] {
    issystem_rename(f, ISK_IDX, f->tablename, to);
    if (f->reclen == 0) return;
    try {
      issystem_rename(f, ISK_DAT, f->tablename, to);
    } catch (const israise&) {
      // Put the index file back, so the table stays whole under its name.
      int32_t err = f->errnum, io = f->ioerr;
      f->opclass = ISC_ADMIN;
      try {
        issystem_rename(f, ISK_IDX, to, f->tablename);
      } catch (const israise&) {
      }
      f->errnum = err;
      f->ioerr = io;
      throw;
    }
    removeJournal(f, f->tablename);
  });
  int err = f->errnum;
  isadmin_failio = f->ioerr;
  isadmin_closebare(f);
  errno = ok ? 0 : err;
  return ok;
}

std::string isadmin_tempname(const std::string& name, const char* prefix) {
  char last[32];
  std::snprintf(last, sizeof last, "%s%05ld", prefix, static_cast<long>(issystem_lockid(nullptr)));
  const size_t cut = name.find_last_of("/\\:");
  return (cut == std::string::npos ? std::string() : name.substr(0, cut + 1)) + last;
}

void isadmin_droplock(const std::string& name) {
  const int saved = errno;
  try {
    issystem_remove(nullptr, ISK_LCK, name);
  } catch (const israise&) {
  }
  errno = saved;
}

isfile* isadmin_swap(const std::string& name, const std::string& fresh, int32_t mode, bool* swapped) {
  *swapped = false;
  const std::string aside = isadmin_tempname(name, "isa");
  int err = 0, io = 0;
  auto failed = [&] {
    err = errno;
    io = isadmin_failio;
  };
  if (!isadmin_rename(name.c_str(), aside.c_str())) {
    failed();
  } else if (!isadmin_rename(fresh.c_str(), name.c_str())) {
    failed();
    isadmin_rename(aside.c_str(), name.c_str());
  } else if (isfile* f = isadmin_open(name.c_str(), mode)) {
    *swapped = true;
    // The table is in place; a copy aside that cannot be erased is left.
    if (isadmin_erase(aside.c_str())) isadmin_droplock(aside);
    errno = 0;
    isadmin_failio = 0;
    return f;
  } else {
    failed();
    if (isadmin_rename(name.c_str(), fresh.c_str())) isadmin_rename(aside.c_str(), name.c_str());
  }
  isadmin_droplock(aside);
  isfile* f = isadmin_open(name.c_str(), mode);
  errno = err;
  isadmin_failio = io;
  return f;
}

// ------------------------------------------------------------ switches
void isadmin_setappend(isfile* f, int flag) {
  if (f->reclen == 0) isentry_raise(f, ISEBADARG, 0);
  islock_hdrexcl(f);
  isentry_refresh(f);
  if (flag == 0) {
    if (f->stateflags & ISS_APPEND) {
      f->stateflags &= static_cast<uint16_t>(~ISS_APPEND);
      for (int32_t n = f->slotfree.highestnum; n >= 1; --n)
        if (isdata_isfree(f, n)) isfree_push(f, ISF_SLOTS, n);
    }
  } else if (!(f->stateflags & ISS_APPEND)) {
    isfree_clearslots(f, ISF_SLOTS);
    f->stateflags |= ISS_APPEND;
  }
  isfree_flush(f);
  isheader_write(f);
  islock_hdrrelease(f);
}

void isadmin_setstrict(isfile* f, int flag) {
  if (flag)
    f->stateflags |= ISS_STRICT;
  else
    f->stateflags &= static_cast<uint16_t>(~ISS_STRICT);
}

void isadmin_setlockmode(isfile* f, int32_t bits) {
  islock_hdrshared(f);
  isentry_refresh(f);
  if (((bits & ISAUTOLOCK) && f->reclen == 0) || f->exclusive() || (bits & ISEXCLLOCK))
    isentry_raise(f, ISEBADARG, 0);
  if ((f->openmode & ISAUTOLOCK) && (bits & ISMANULOCK)) islock_releaseall(f);
  // Whether the handle uses a lock file was settled when it was opened.
  int32_t keep = f->openmode & (0xFF | ISNOLOCK);
  islock_hdrrelease(f);
  f->openmode = keep | (bits & ~(0xFF | ISNOLOCK));
}

void isadmin_seekfirst(isfile* f) {
  f->recnum = 0;
  if (iscursor* c = isrw_cursor(f)) {
    c->comparelen = c->key->keylen;
    islock_hdrshared(f);
    isseek(f, nullptr, ISFIRST);
    islock_hdrrelease(f);
  }
}
