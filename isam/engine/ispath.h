// The tree operations on an open file: its index file serves as the node
// store, its free list gives and takes node numbers, and failures raise in
// the operation under way.
#pragma once

#include "isam/btree/isgrow.h"
#include "isam/btree/isnav.h"
#include "isam/btree/isshrink.h"

struct isfile;

class isfilestore final : public isnodestore {
public:
  explicit isfilestore(isfile* file) : file_(file) {}
  int32_t nodesize() const override;
  void read(int32_t node, uint8_t* buf) override;
  void write(int32_t node, const uint8_t* buf) override;
  int32_t take() override;
  void give(int32_t node) override;
  [[noreturn]] void raise(int error) override;
  // Reports the failed check; the change under way is abandoned (105).
  void fatal(const char* unit, int line) override;

private:
  isfile* file_;
};

// Every cursor's buffers: kind 64 after another writer (roots are read
// again at once), kind 80 after a failed change (changed buffers only).
void ispath_drop(isfile* file, int kind);
// Writes index i's changed nodes; every index when i is not below the
// cursor count.
void ispath_flush(isfile* file, int index);
