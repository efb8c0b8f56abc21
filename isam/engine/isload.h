// Loading the records of a fresh table in one change: the whole table of
// a rebuild (clustering, repair) written with a handful of transfers
// instead of a change per record.
#pragma once

#include "isam/file/isfile.h"

#include <functional>

// Gives the next record and its exclusion mask; false at the end.
using isloadnext = std::function<bool(const char** record, int32_t* mask)>;

// Writes every record next gives into slots 1, 2, ... of an empty table,
// each entered into the indexes its mask leaves it in, in the order of
// isam/engine/isrw.h: the slots past the end first (a cut leaves them
// uncounted), the free lists and header that count them, the index nodes
// (roots last), the header. A repeated key in an index without duplicates
// raises 100 before anything is written.
// REQUIRES: inside a write frame, the table held alone, no slot in use.
void isload_records(isfile* file, const isloadnext& next);
