// Frames of the public calls.
#pragma once

#include "isam/engine/isadmin.h"

#include <new>

// The handle's structure with the status values copied in; none (iserror
// 101) for a handle that is not open.
isfile* isfromhandle(int handle);
// Copies the handle's status values out; 0 for success, else -1.
int isfinish(isfile* file, bool ok);

// Runs a public call's body so that no exception leaves it: running out of
// memory ends the call with 116, anything unexpected with 105.
template <class Body>
int isguard(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    isentry_fatal("fatal isam error %s(%d)", "ISMEMORY", 30);
    iserror = ISENOMEM;
  } catch (...) {
    iserror = ISEBADFILE;
  }
  return -1;
}

// The full frame of a handle call: resolve, copy in, operate in an
// operation frame of the class, copy out.
template <class Body>
int isframed(int handle, int opclass, Body&& body) noexcept {
  return isguard([&] {
    isfile* f = isfromhandle(handle);
    if (!f) return -1;
    bool ok = isentry_run(f, opclass, [&] { body(f); });
    return isfinish(f, ok);
  });
}
