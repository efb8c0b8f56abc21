// The public calls: handle resolution, the copy-in and copy-out of the
// status values, and the guard that keeps every exception inside.
#include "isam/engine/isapi.h"

#include "isam/btree/iskey.h"

#include <cerrno>

namespace {

// Fits only right after a name body has returned none or false: errno must still hold that body's
// error, so no other call may come between them.
int nameFailure() {
  iserror = errno;
  isioerror = isadmin_failio;
  return -1;
}

// A new handle also clears the error of an earlier call.
int newHandle(isfile* f) {
  // Handles count from 0 and handleslot from 1, so a structure in handleslot 3 is returned as
  // handle 2.
  isrecord = f->recnum;
  islength = f->reclenstat;
  iserror = 0;
  isioerror = 0;
  return f->handleslot - 1;
}

}  // namespace

// Gives none both for a number outside the table and for an entry that holds no structure. It
// leaves iserror alone, so a caller that must report the closed handle sets ISENOTOPEN itself.
isfile* ishandlefile(int handle) noexcept {
  if (handle < 0 || static_cast<size_t>(handle) >= isfiletab.size()) return nullptr;
  return isfiletab[static_cast<size_t>(handle)].file;
}

// The table is searched for the pointer first, so a structure no longer registered gives -1
// without being dereferenced.
int isfilehandle(const isfile* file) noexcept {
  return isadmin_contains(file) ? file->handleslot - 1 : -1;
}

isfile* isfromhandle(int handle) {
  isfile* f = ishandlefile(handle);
  if (!f) {
    iserror = ISENOTOPEN;
    return nullptr;
  }
  // Only the record number and the length are inputs of a call; the two error values travel
  // outwards only, in isfinish.
  f->recnum = isrecord;
  f->reclenstat = islength;
  return f;
}

// The status values are copied out on failure as well; ok decides nothing but the return value.
int isfinish(isfile* f, bool ok) {
  isrecord = f->recnum;
  islength = f->reclenstat;
  iserror = f->errnum;
  isioerror = f->ioerr;
  return ok ? 0 : -1;
}

// ------------------------------------------------------------ name calls
int isbuild(const char* name, int reclen, const isamKey* key, int32_t mode) noexcept {
  return isguard([&] {
    isfile* f = isadmin_build(name, reclen, 0, key, mode);
    return f ? newHandle(f) : nameFailure();
  });
}

// ISVARLEN is added whatever mode the caller passes, while isbuild hands the same body a maxlen of
// 0.
int isbuildvar(const char* name, int reclen, int maxlen, const isamKey* key,
               int32_t mode) noexcept {
  return isguard([&] {
    isfile* f = isadmin_build(name, reclen, maxlen, key, mode | ISVARLEN);
    return f ? newHandle(f) : nameFailure();
  });
}

int isopen(const char* name, int32_t mode) noexcept {
  return isguard([&] {
    isfile* f = isadmin_open(name, mode);
    return f ? newHandle(f) : nameFailure();
  });
}

int iserase(const char* name) noexcept {
  return isguard([&] {
    // Success clears iserror alone; isrecord, islength and isioerror keep what an earlier call
    // left there.
    if (!isadmin_erase(name)) return nameFailure();
    iserror = 0;
    return 0;
  });
}

int isrename(const char* oldname, const char* newname) noexcept {
  return isguard([&] {
    if (!isadmin_rename(oldname, newname)) return nameFailure();
    iserror = 0;
    return 0;
  });
}

int isclose(int handle) noexcept {
  return isguard([&] {
    isfile* f = ishandlefile(handle);
    if (!f) {
      iserror = ISENOTOPEN;
      return -1;
    }
    // The other status values stay, on failure too.
    if (!isadmin_close(f)) {
      iserror = errno;
      return -1;
    }
    iserror = 0;
    return 0;
  });
}

int iscloseall() noexcept {
  return isguard([&] {
    isadmin_closeall();
    iserror = 0;
    return 0;
  });
}

// ------------------------------------------------------------ switches
int issetappend(int handle, int flag) noexcept {
  return isframed(handle, ISC_WRITE, [&](isfile* f) { isadmin_setappend(f, flag); });
}

int issetstrict(int handle, int flag) noexcept {
  return isframed(handle, ISC_SETTING, [&](isfile* f) { isadmin_setstrict(f, flag); });
}

int issetlockmode(int handle, int32_t bits) noexcept {
  return isframed(handle, ISC_SETTING, [&](isfile* f) { isadmin_setlockmode(f, bits); });
}

// ------------------------------------------------------------ outside the frame
int isflush(int handle) noexcept { return handle >= 0 ? 0 : -1; }

// Reads the field without a frame, so no status value is copied in or out, and iserror keeps its
// old value on success. A null mode only tests whether the handle is open.
int isgetmode(int handle, int32_t* mode) noexcept {
  isfile* f = ishandlefile(handle);
  if (!f) {
    iserror = ISENOTOPEN;
    return -1;
  }
  if (mode) *mode = f->openmode;
  return 0;
}

int issetfilter(int handle, isfilterfn filter) noexcept {
  isfile* f = ishandlefile(handle);
  if (!f) {
    iserror = ISENOTOPEN;
    return -1;
  }
  f->readfilter = filter;
  return 0;
}

// A result of 0 means either an empty mask or a handle that is not open. Only the second sets
// iserror, and success does not clear it.
int32_t isgetmask(int handle) noexcept {
  isfile* f = ishandlefile(handle);
  if (!f) {
    iserror = ISENOTOPEN;
    return 0;
  }
  return f->exclmask;
}

int issetmask(int handle, int32_t mask) noexcept {
  isfile* f = ishandlefile(handle);
  if (!f) {
    iserror = ISENOTOPEN;
    return -1;
  }
  f->exclmask = mask;
  return 0;
}

// For an open handle the pointer leads into its structure and must not be used after isclose has
// freed it. The next framed call overwrites the value from isrecord. A handle that is not open
// gets the global instead.
int32_t* isrecordref(int handle) noexcept {
  isfile* f = ishandlefile(handle);
  return f ? &f->recnum : &isrecord;
}
int32_t* islengthref(int handle) noexcept {
  isfile* f = ishandlefile(handle);
  return f ? &f->reclenstat : &islength;
}
int32_t* iserrorref(int handle) noexcept {
  isfile* f = ishandlefile(handle);
  return f ? &f->errnum : &iserror;
}
int32_t* isioerrorref(int handle) noexcept {
  isfile* f = ishandlefile(handle);
  return f ? &f->ioerr : &isioerror;
}

int isprobe() noexcept { return 1; }
int isprobeentry() noexcept { return 1; }
