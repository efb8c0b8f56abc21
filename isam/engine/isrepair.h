// Rebuilding a table from its data slots, for a table whose indexes or
// free lists are damaged or hold leaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct isrepairreport {
  int32_t slots = 0;     // slots the data file holds
  int32_t live = 0;      // live records among them
  int32_t kept = 0;      // records the rebuilt table holds
  int32_t indexes = 0;   // indexes rebuilt
  // One line per live record left out, with the reason.
  std::vector<std::string> dropped;
};

// Rebuilds the table name, which no handle may have open: its live slots,
// read in physical order straight from the data file (never through an
// index), are written into a fresh table with the same key descriptions,
// record masks, unique-id counter and user area; the fresh table then
// takes the table's name and the old one is erased. A record whose key
// repeats in an index without duplicates is left out (and listed). What
// the rebuild needs of the index file is its header's record length, node
// size and flags and the chain of key descriptions; when these cannot be
// read, or the data file does not hold a whole number of slots of that
// layout, the call fails (105 for damage) and leaves the table as it is. Records are numbered
// 1 to n in physical order. 0 on success, else -1 (iserror and isioerror
// say why).
int isrepair(const char* name, isrepairreport* report) noexcept;
