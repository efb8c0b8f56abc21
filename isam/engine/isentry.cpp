// Status variables, error texts, the operation frame and its raise, and the
// fatal-error report.
#include "isam/engine/isentry.h"

#include "isam/engine/isadmin.h"
#include "isam/engine/isfree.h"
#include "isam/engine/isheader.h"
#include "isam/engine/ispath.h"
#include "isam/file/ischange.h"
#include "isam/file/isjournal.h"
#include "isam/file/islock.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

int32_t isrecord = 0;
int32_t islength = 0;
int32_t iserror = 0;
int32_t isioerror = 0;

const char* const isamErrors[ISAM_LAST_ERROR - ISAM_FIRST_ERROR + 1] = {
    "illegal duplicate",               // 100
    "file not open",                   // 101
    "illegal argument",                // 102
    "illegal key description",         // 103
    "out of isam file handles",        // 104
    "isam file is corrupt",            // 105
    "can't get exclusive access",      // 106
    "record is locked",                // 107
    "index already defined",           // 108
    "illegal primary key operation",   // 109
    "start or end file reached",       // 110
    "record not found",                // 111
    "no current record",               // 112
    "file is locked",                  // 113
    "file name is too long",           // 114
    "can't create lock file",          // 115
    "can't allocate memory",           // 116
    "bad custom collating",            // 117
    "error reading log file",          // 118
    "log file is corrupt",             // 119
    "unable to open log",              // 120
    "unable to write log",             // 121
    "transaction not found",           // 122
    "out of shared memory",            // 123
    "no current transaction",          // 124
    "no NFS",                          // 125
    "bad row ID",                      // 126
    "no primary key",                  // 127
    "logging not allowed",             // 128
    "too many users",                  // 129
    "no DBS",                          // 130
    "no free",                         // 131
    "varlen record too big",           // 132
    "existing audit trail",            // 133
    "out of room in lock table",       // 134
};

namespace {
isfatalfn fatalHook = nullptr;
}

isfatalfn isfatalhook(isfatalfn hook) noexcept {
  fatalHook = hook;
  return hook;
}

void isentry_fatal(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (fatalHook) fatalHook(text);
}

bool isentry_begin(isfile* file, int opclass) {
  if (opclass != ISC_ADMIN) {
    if (!file) {
      errno = ISENOTOPEN;
      return false;
    }
    if (!isadmin_contains(file)) {
      errno = ISEBADFILE;
      return false;
    }
  }
  if ((opclass == ISC_READ && file->access() == ISOUTPUT) ||
      (opclass == ISC_WRITE && file->access() == ISINPUT)) {
    file->errnum = ISEBADARG;
    file->ioerr = 0;
    return false;
  }
  file->errnum = 0;
  file->ioerr = 0;
  file->opclass = opclass;
  return true;
}

void isentry_refresh(isfile* file) {
  if (!file->exclusive()) {
    int32_t before = file->generation;
    isheader_read(file);
    ischange_noteheader(file);
    if (file->generation != before) {
      isfree_drop(file, ISC_READ);
      ispath_drop(file, ISC_READ);
    }
  }
}

void isentry_abandon(isfile* file, int error, int ioerror) {
  if (!file) {
    errno = error;
    return;
  }
  if (file->opclass == 0)
    isentry_fatal("isam crash [%d/%x]", static_cast<int>(file->errnum),
                  static_cast<unsigned>(file->ioerr));
  int cls = file->opclass;
  file->opclass = 0;
  file->errnum = error;
  file->ioerr = ioerror;
  // Nothing the change staged reaches the files.
  isjournal_rollback(file);
  file->gencounted = false;
  file->freednodes.clear();
  file->takennodes.clear();
  if (cls == ISC_WRITE || (cls == ISC_SETTING && (file->heldlocks & (ISH_OPENEXCL | ISH_HDREXCL)))) {
    // What the interrupted change held in memory is no longer trusted,
    // nor what it read back from its own staged writes: all cached nodes
    // and list heads go (the roots are read again by the next operation:
    // a root the change made exists only in its dropped writes). A failure
    // while re-reading is itself a raise outside an operation: it is
    // reported and the handle keeps the first error.
    try {
      isfree_drop(file, ISC_READ);
      ispath_drop(file, ISC_WRITE);
      if (file->idxfd >= 0 && !file->hdrbuf.empty()) isheader_read(file);
    } catch (const israise&) {
    } catch (const std::bad_alloc&) {
    }
    file->errnum = error;
    file->ioerr = ioerror;
  }
  // An unlock that fails raises in turn; that raise must not try the
  // release again, or the raises would never end.
  static bool releasing = false;
  if (!releasing) {
    releasing = true;
    try {
      islock_hdrrelease(file);
    } catch (...) {
      // Given up for lost: closing the lock file drops it.
      file->heldlocks &= static_cast<uint8_t>(~(ISH_HDRSHARED | ISH_HDREXCL));
      file->errnum = error;
      file->ioerr = ioerror;
    }
    releasing = false;
  }
  errno = error;
}

void isentry_raise(isfile* file, int error, int ioerror) {
  isentry_abandon(file, error, ioerror);
  throw israise{file};
}

void isentry_fail(isfile* file, const char* unit, int check) {
  isentry_fatal("fatal isam error %s(%d)", unit, check);
  isentry_raise(file, ISEBADFILE, 0);
}

void isentry_commit(isfile* file) {
  if (file) isjournal_commit(file);
}

void isentry_end(isfile* file) noexcept {
  if (!file || !(file->heldlocks & (ISH_HDRSHARED | ISH_HDREXCL))) return;
  int32_t err = file->errnum, io = file->ioerr;
  int cls = file->opclass;
  try {
    file->opclass = cls ? cls : ISC_ADMIN;
    islock_hdrrelease(file);
  } catch (...) {
  }
  file->opclass = cls;
  if (err) {
    file->errnum = err;
    file->ioerr = io;
  }
}
