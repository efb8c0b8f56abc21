// The remaining record-level calls: the current key, the unique-id
// counter, and the index administration calls that end with ENOSYS for now
// (the frame still checks the handle and the access direction first).
#include "isam/btree/iskey.h"
#include "isam/engine/isapi.h"
#include "isam/engine/isheader.h"
#include "isam/engine/ispath.h"
#include "isam/file/islock.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

[[noreturn]] void notYet(isfile* f) { isentry_raise(f, ENOSYS, 0); }

}  // namespace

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
  if (f->curindex >= f->nindexes || !f->cursors[f->curindex]) return nullptr;
  return reinterpret_cast<char*>(f->cursors[f->curindex]->savedkey);
}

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
