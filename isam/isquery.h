// Questions a tool may ask about an open table, without the engine's
// handle structure: its record length, its indexes and their key
// descriptions. They change no status variable.
#pragma once

#include <cstdint>

struct isamKey;   // engine key description (isam/iskey.h)

// The record length of the open table; -1 when the handle is not open.
int32_t isquery_reclen(int handle) noexcept;
// The highest record number of the open table (its data file's slots,
// live or deleted): no walk of the table reads more records. -1 when the
// handle is not open.
int32_t isquery_slots(int handle) noexcept;
// The number of indexes of the open table; -1 when the handle is not open.
int isquery_indexes(int handle) noexcept;
// Copies the key description of index i (0 .. isquery_indexes - 1) into
// key; false when the handle is not open or there is no such index.
bool isquery_key(int handle, int index, isamKey* key) noexcept;
