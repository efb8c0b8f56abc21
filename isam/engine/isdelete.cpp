// Deletion: by primary key (isdelete), by record number (isdelrec) and the
// current record (isdelcurr).
// The steps are in isam/engine/isdel.cpp.
#include "isam/engine/isapi.h"
#include "isam/engine/isdel.h"
#include "isam/engine/isrw.h"
#include "isam/file/islock.h"

namespace {

// The header is refreshed only once the exclusive lock is held, so no other handle can change it
// before body runs. A raise in body skips the release here; isentry_abandon then does it.
template <class Body>
int deleting(int h, Body&& body) {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    islock_hdrexcl(f);
    isentry_refresh(f);
    body(f);
    islock_hdrrelease(f);
  });
}

}  // namespace

int isdelete(int h, const char* record) noexcept {
  return deleting(h, [&](isfile* f) {
    if (!record) isentry_raise(f, ISEBADARG, 0);
    // The search also makes the entry it finds current, which isdel_keyonly relies on when there
    // is no data file and n goes unused.
    int32_t n = isrw_findprimary(f, record);
    if (isrw_hasdata(f))
      isdel_record(f, n);
    else
      isdel_keyonly(f, false);
  });
}

int isdelrec(int h, int32_t n) noexcept {
  return deleting(h, [&](isfile* f) {
    if (!isrw_hasdata(f)) isentry_raise(f, ISEBADARG, 0);
    isdel_record(f, n);
  });
}

int isdelcurr(int h) noexcept {
  return deleting(h, [&](isfile* f) {
    if (f->stateflags & ISS_NOCURR) isentry_raise(f, ISENOCURR, 0);
    if (isrw_hasdata(f))
      isdel_record(f, isrw_current(f));
    else
      isdel_keyonly(f, true);
  });
}
