// Node transfers of the index file: node n (from 1) lies at byte
// (n - 1) x nodesize.
#pragma once

#include "isam/file/isfile.h"

// Node n (1 .. highest node number) of nodesize bytes; a number outside
// that range is a damaged pointer and raises 105.
void isidxio_read(isfile* file, uint8_t* buffer, int32_t n);
void isidxio_write(isfile* file, const uint8_t* buffer, int32_t n);
void isidxio_mark(isfile* file, uint8_t* buffer, uint8_t first, uint8_t second);
