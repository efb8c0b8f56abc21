// Slot transfers of the data file. Slot n (from 1) lies at byte
// (n - 1) x slotlen; it holds the record, its marker (0x0A live, 0x00
// deleted), 6 unused bytes in variable-length tables and, with masks, the
// 4-byte index exclusion mask at its end. A slot number outside 1 ..
// highest record number raises 112.
#pragma once

#include "isam/file/isfile.h"

void isdata_read(isfile* file, char* record, int32_t n);
void isdata_write(isfile* file, const char* record, int32_t n);
bool isdata_isfree(isfile* file, int32_t n);
void isdata_clear(isfile* file, int32_t n);
