// The header node of a table (node 1 of the index file): node size,
// record length, counts, the free lists' heads, the highest node and record
// numbers, the generation, the flags and the user area.
#pragma once

#include "isam/file/isfile.h"

void isheader_init(isfile* file);
void isheader_read(isfile* file);
// Reads only what the layout of the table's nodes and slots needs (node
// size, record and maximum lengths, serial width, the first key-description
// node, the flags, the unique-id counter), for a table whose free lists
// may be damaged: the highest node number becomes the count of nodes the
// index file holds, and the free lists are left empty.
void isheader_readlayout(isfile* file);
// REQUIRES: the header lock held exclusively (or a table being built).
void isheader_write(isfile* file);
void isheader_putcounts(isfile* file);
void isheader_putfree(isfile* file, int list);
int isheader_nodesize(isfile* file);
void isheader_getflags(isfile* file);
void isheader_putflags(isfile* file);
bool isheader_userarea(isfile* file, int direction, uint8_t* area10);
