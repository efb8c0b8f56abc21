// Consistency check of an open table: its index trees, free lists and data
// slots against one another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ischeckreport {
  std::vector<std::string> faults;  // one line per fault found
  // What costs room but misleads no read or change: nodes neither
  // reachable nor free (only counted in leakednodes) and unused slots on no
  // free list (one line each in leaks).
  std::vector<std::string> leaks;
  int32_t leakednodes = 0;
  int32_t unindexed = 0;  // index entries missing for live records (faults)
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
// - the free lists hold only unreachable nodes and deleted slots, each once;
// - the header counts no node and no slot the files do not hold.
// A live record missing from an index is damage: a keyed read does not
// find it and a write of its unique key would be let in twice.
// Returns 0 when the table is consistent, 1 when faults were found (listed
// in the report), -1 when the check could not run (iserror says why).
// Leaks alone leave the return 0.
int ischeck(int handle, ischeckreport* report) noexcept;
