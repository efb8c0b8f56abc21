// Record-level calls. Those whose bodies need the B-tree layer end with
// ENOSYS until that layer is in place; the frame still checks the handle and
// the access direction first.
#include "isam/isapi.h"
#include "isam/iskey.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Runs the record calls as small bodies inside isframed, which hands each body the open file; a
// body ends early by raising through isentry_raise. Calls that pass notYet as their body raise
// ENOSYS there, so their record and key arguments go unused. isselect sets curindex, which
// isposition reports and iscurrkey uses to find the saved key. isreadrec goes straight to a data
// slot by number, while isuniqueid and issetunique change the header's counter under the exclusive
// header lock.
[[noreturn]] void notYet(isfile* f) { isentry_raise(f, ENOSYS, 0); }

}  // namespace

// Repeats readone until the handle's filter accepts a record. After a rejection the search moves
// on in the same direction: ISFIRST continues as ISNEXT, ISLAST as ISPREV and ISGTEQ as ISGREAT,
// so that the rejected record is not met again. Modes without a direction, such as ISEQUAL, end
// with ISENOREC. The loop has no end-of-file test, so readone must raise when no record is left.
void isread_filtered(isfile* f, char* record, int mode,
                     void (*readone)(isfile* file, char* record, int mode)) {
  int handle = f->handleslot - 1;
  readone(f, record, mode);
  for (;;) {
    // Cleared first so that a non-zero value afterwards comes from the filter, whose error then
    // ends the read.
    iserror = 0;
    if (f->readfilter(handle, record, mode)) return;
    if (iserror != 0) isentry_raise(f, iserror, 0);
    switch (mode & 0xFF) {
      case ISFIRST:
      case ISNEXT: mode = ISNEXT; break;
      case ISLAST:
      case ISPREV: mode = ISPREV; break;
      case ISGREAT:
      case ISGTEQ: mode = ISGREAT; break;
      default: isentry_raise(f, ISENOREC, 0);
    }
    readone(f, record, mode);
  }
}

void isadmin_seekfirst(isfile* f) {
  f->recnum = 0;
}

int iswrite(int h, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int iswritelock(int h, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int iswrcurr(int h, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isrewrite(int h, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isrewrec(int h, int32_t, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isrewcurr(int h, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isrewcurrnext(int h, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isdelete(int h, const char*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isdelrec(int h, int32_t) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isdelcurr(int h) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isstart(int h, const isamKey*, int, char*, int) noexcept {
  return isframed(h, ISC_READ, notYet);
}
int isread(int h, char*, int) noexcept { return isframed(h, ISC_READ, notYet); }
int issetcurr(int h, int32_t) noexcept { return isframed(h, ISC_SETTING, notYet); }
int isaddindex(int h, const isamKey*) noexcept { return isframed(h, ISC_WRITE, notYet); }
int isdelindex(int h, const isamKey*) noexcept { return isframed(h, ISC_WRITE, notYet); }

int iscopyrecs(int target, int source, const isamKey*) noexcept {
  return isguard([&] {
    isfile* t = isfromhandle(target);
    isfile* s = t ? isfromhandle(source) : nullptr;
    if (!t || !s) return -1;
    bool ok = isentry_run(s, ISC_READ, [&] { notYet(s); });
    return isfinish(s, ok);
  });
}

int iscluster(int h, const isamKey*) noexcept {
  return isguard([&] {
    isfile* f = isfromhandle(h);
    if (!f) return -1;
    iserror = ENOSYS;
    return -1;
  });
}

int isbuildlike(int h, const char*) noexcept {
  return isguard([&] {
    isfile* f = isfromhandle(h);
    if (!f) return -1;
    iserror = ENOSYS;
    return -1;
  });
}

char* iscurrkey(int h) noexcept {
  isfile* f = ishandlefile(h);
  if (!f) {
    iserror = ISENOTOPEN;
    return nullptr;
  }
  // No selected index, or one without a cursor, gives null and leaves iserror as it was.
  if (f->curindex >= f->nindexes || !f->cursors[f->curindex]) return nullptr;
  return reinterpret_cast<char*>(f->cursors[f->curindex]->savedkey);
}

int isselect(int h, int index, int keep) noexcept {
  return isframed(h, ISC_READ, [&](isfile* f) {
    if (index < 0 || index > f->nindexes) isentry_raise(f, ISEBADKEY, 0);
    // Callers count indexes from 1, curindex from 0, and curindex == nindexes stands for no index.
    // With three indexes, 2 is kept as 1 and 0 as 3.
    f->curindex = index == 0 ? f->nindexes : index - 1;
    if (keep) notYet(f);
  });
}

int isselectcurr(int h, int index, int32_t recnum) noexcept {
  if (isselect(h, index, 0) != 0) return -1;
  return recnum != 0 ? issetcurr(h, recnum) : 0;
}

int isposition(int h, int* index, int32_t* recnum) noexcept {
  return isframed(h, ISC_SETTING, [&](isfile* f) {
    if (index) *index = f->curindex >= f->nindexes ? 0 : f->curindex + 1;
    if (recnum) *recnum = f->recnum;
  });
}

int isreadrec(int h, char* record, int32_t n) noexcept {
  return isframed(h, ISC_READ, [&](isfile* f) {
    if (f->reclen == 0 || n < 1 || n > f->slotfree.highestnum) isentry_raise(f, ISEBADARG, 0);
    isdata_read(f, nullptr, n);
    // The byte after the record is zero in a slot without a live record: recbuf[100] for a length
    // of 100. Testing it before the copy leaves the caller's buffer untouched.
    if (f->recbuf[static_cast<size_t>(f->reclen)] == 0) isentry_raise(f, ISENOREC, 0);
    if (record) std::memcpy(record, f->recbuf.data(), static_cast<size_t>(f->reclen));
    // A masked file keeps the record's index mask in the last four bytes of its slot.
    if (f->masked()) f->exclmask = isbe_get4(f->recbuf.data() + f->slotlen - 4);
  });
}

// Hands out the current counter and stores the next one. The refresh must follow the lock, or two
// processes could take the same value. After INT32_MAX the counter restarts at 1. A null value
// pointer still uses up a number.
int isuniqueid(int h, int32_t* value) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    islock_hdrexcl(f);
    isentry_refresh(f);
    int32_t v = f->uniqueid;
    f->uniqueid = v >= INT32_MAX ? 1 : v + 1;
    isheader_write(f);
    islock_hdrrelease(f);
    if (value) *value = v;
  });
}

int issetunique(int h, int32_t value) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    islock_hdrexcl(f);
    isentry_refresh(f);
    f->uniqueid = value;
    isheader_write(f);
    islock_hdrrelease(f);
  });
}
