// Reads through the handle's read filter.
#pragma once

#include "isam/file/isfile.h"

// A read through the handle's read filter: readone reads one record with a
// mode (raising when there is none); records the filter rejects are passed
// over in the direction of the mode, and a mode without a direction (current,
// equal) ends with 111. The status error is cleared before each call of the
// filter, so a filter ends the read with an error only by setting one.
// REQUIRES: inside a read frame, the handle has a read filter.
void isread_filtered(isfile* file, char* record, int mode,
                     void (*readone)(isfile* file, char* record, int mode));
