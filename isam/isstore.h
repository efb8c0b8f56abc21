// The node store of the B-tree layer over a table's index file: node
// transfers, the node free list and the raise of the operation under way.
#pragma once

#include "isam/isinternal.h"
#include "isam/isnode.h"

class isfilestore final : public isnodestore {
 public:
  explicit isfilestore(isfile* file) : file_(file) {}
  int32_t nodesize() const override { return file_->nodesize; }
  void read(int32_t node, uint8_t* buf) override { isidxio_read(file_, buf, node); }
  void write(int32_t node, const uint8_t* buf) override { isidxio_write(file_, buf, node); }
  int32_t take() override { return isfree_pop(file_, ISF_NODES); }
  void give(int32_t node) override { isfree_push(file_, ISF_NODES, node); }
  [[noreturn]] void raise(int error) override { isentry_raise(file_, error, 0); }
  // A failed consistency check ends the operation (105) after the report.
  void fatal(const char* unit, int line) override { isentry_fail(file_, unit, line); }

 private:
  isfile* file_;
};
