// The operation frame: every engine call runs its body in one. The frame
// checks the handle and the call's class, catches the raise of the file
// layer (isam/file/isframe.h) and of the engine, and releases a header lock
// still held at its end.
#pragma once

#include "isam/file/isfile.h"
#include "isam/file/isframe.h"

#include <new>

// Steps of an operation frame. isentry_begin: false when the operation
// fails at once (errno or the handle's errnum set).
bool isentry_begin(isfile* file, int opclass);
// Reads the header again unless the file is open exclusively; on a changed
// generation the free-list buffers and every cursor's nodes are dropped.
void isentry_refresh(isfile* file);
// The steps of a raise without the throw (for failures that arrive as a
// C++ exception other than israise).
void isentry_abandon(isfile* file, int error, int ioerror);
// Writes out the change the body left staged (a table held alone keeps it
// staged until here); raises as the failing transfer did.
void isentry_commit(isfile* file);
// End of every frame: releases a header lock still held.
void isentry_end(isfile* file) noexcept;

// Runs body() in an operation frame of the class. True on success, false
// when the operation failed (the handle's errnum and ioerr say why).
template <class Body>
bool isentry_run(isfile* file, int opclass, Body&& body) {
  if (!isentry_begin(file, opclass)) return false;
  try {
    body();
    isentry_commit(file);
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
