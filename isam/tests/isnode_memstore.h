// An index file kept in memory, for tests of the tree layer.
#pragma once

#include "isam/btree/isnode.h"
#include "isam/btree/ispath.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

// Thrown by memstore::raise, so a test can catch the error number once the tree code has unwound.
struct israised {
  int error;
};

class memstore : public isnodestore {
public:
  explicit memstore(int32_t size = 1024) : size_(size) {}
  int32_t nodesize() const override { return size_; }
  void read(int32_t node, uint8_t* buf) override {
    auto it = disk.find(node);
    if (it == disk.end())
      raise(999); // reading a node that was never written
    // Copies a full node whatever the vector holds, so a test that replaces an entry of disk must
    // keep it size_ bytes long.
    std::memcpy(buf, it->second.data(), size_);
    reads++;
  }
  void write(int32_t node, const uint8_t* buf) override {
    disk[node].assign(buf, buf + size_);
    writelog.push_back(node);
  }
  // The number given back last is reused first. Otherwise highest is raised before it is returned,
  // so a new store starts at node 1.
  int32_t take() override {
    if (!freelist.empty()) {
      int32_t n = freelist.back();
      freelist.pop_back();
      return n;
    }
    return ++highest;
  }
  // Only the number is listed. The bytes stay in disk, so reading a node after it was given back
  // still succeeds.
  void give(int32_t node) override { freelist.push_back(node); }
  [[noreturn]] void raise(int error) override { throw israised{error}; }
  void fatal(const char*, int) override { fatals++; }

  std::map<int32_t, std::vector<uint8_t>> disk;
  std::vector<int32_t> freelist;
  std::vector<int32_t> writelog;
  int32_t highest = 0;
  int reads = 0;
  int fatals = 0;

private:
  int32_t size_;
};
