// The remaining record-level calls: the current key and the unique-id
// counter.
#include "isam/btree/iskey.h"
#include "isam/engine/isapi.h"
#include "isam/engine/isheader.h"
#include "isam/engine/ispath.h"
#include "isam/file/islock.h"

#include <cerrno>
#include <climits>
#include <cstring>

char* iscurrkey(int h) noexcept {
  isfile* f = ishandlefile(h);
  if (!f) {
    iserror = ISENOTOPEN;
    return nullptr;
  }
  // isselect with index 0 sets curindex to nindexes, physical order, which has no key; iserror is
  // not set for it.
  if (f->curindex >= f->nindexes || !f->cursors[f->curindex]) return nullptr;
  return reinterpret_cast<char*>(f->cursors[f->curindex]->savedkey);
}

int isuniqueid(int h, int32_t* value) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) {
    // The refresh under the exclusive lock picks up the counter as other handles left it, so two
    // of them do not draw the same id.
    islock_hdrexcl(f);
    isentry_refresh(f);
    int32_t v = f->uniqueid;
    // After 2147483647 the counter goes back to 1 instead of overflowing.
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
    // The next isuniqueid returns this very value: set to 5, it gives 5 and stores 6.
    f->uniqueid = value;
    isheader_write(f);
    islock_hdrrelease(f);
  });
}
