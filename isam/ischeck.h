// Consistency check of an open table: its index trees, free lists and data
// slots against one another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ischeckreport {
  std::vector<std::string> faults;  // one line per fault found
  int32_t leakednodes = 0;  // nodes neither reachable nor free (left by a change cut short)
  int32_t liverecords = 0;
  int32_t treenodes = 0;
};

// Checks, under the shared header lock:
// - every index tree is ordered (keys and duplicate serials ascend through
//   the leaves, separators bound their subtrees) and balanced (every child is
//   one level below its parent, no node but a root is empty);
// - no node is reachable twice, nor reachable and on the free list;
// - every live record is in every index it belongs to exactly once, under
//   its own key, and no index entry points at a deleted or missing slot;
// - the free lists hold only unreachable nodes and deleted slots, each once.
// Returns 0 when the table is consistent, 1 when faults were found (listed
// in the report), -1 when the check could not run (iserror says why).
int ischeck(int handle, ischeckreport* report) noexcept;
