// Shared pieces of the record engine tests: a scratch directory per test,
// a one-part key, file bytes, and engine calls run inside a frame.
#pragma once

#include "isam/engine/isapi.h"
#include "isam/btree/iskey.h"
#include "isam/file/issystem.h"
#include "platform/testing/scratchdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// The record length of the tables IsamTest::build makes.
constexpr int kBuiltLen = 96;

class IsamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("isamtest");
    ASSERT_FALSE(scratch_->path.empty());
    dir_ = scratch_->path;
#ifdef TOLMIX_FAULT_SEAM
    issystem_nofaults();
#endif
    issetwait(30000, 60000);
    isfatalhook(nullptr);
    isrecord = islength = iserror = isioerror = 0;
  }
  void TearDown() override {
    iscloseall();
#ifdef TOLMIX_FAULT_SEAM
    issystem_nofaults();
#endif
    isfatalhook(nullptr);
    scratch_.reset();
    ASSERT_FALSE(exists(dir_));
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static isamKey longKey(int16_t start = 4, int16_t flags = 0) {
    isamKey k{};
    k.flags = flags;
    k.nparts = 1;
    k.parts[0] = {start, 4, 2};
    return k;
  }
  static isamKey noKey() { return isamKey{}; }

  // A table of kBuiltLen-byte records with a long key at offset 4.
  int build(const std::string& name = "T", int32_t mode = ISINOUT) {
    isamKey k = longKey();
    return isbuild(path(name).c_str(), kBuiltLen, &k, mode);
  }
  // A record of such a table: every byte payload, the key at offset 4.
  static void fill(char* r, int32_t key, char payload) {
    std::memset(r, payload, kBuiltLen);
    isputlong(key, r + 4);
  }
  // Writes that record on handle h: true when it was written.
  static bool put(int h, int32_t key, char payload) {
    char r[kBuiltLen];
    fill(r, key, payload);
    return iswrite(h, r) == 0;
  }

  static std::vector<uint8_t> bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static bool exists(const std::string& file) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0;
  }
  static void poke(const std::string& file, long offset, std::vector<uint8_t> b) {
    int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, b.data(), b.size(), offset), static_cast<ssize_t>(b.size()));
    ::close(fd);
  }

  // Runs engine internals on an open handle inside an operation frame.
  template <class Body>
  static int inFrame(int handle, int opclass, Body&& body) {
    return isframed(handle, opclass, body);
  }

  std::optional<plat_test::ScratchDir> scratch_;
  std::string dir_;
};

// A fixture that collects the fatal-error reports in reports_.
class ReportingTest : public IsamTest {
 protected:
  void SetUp() override {
    IsamTest::SetUp();
    reports_.clear();
    isfatalhook(collect);
  }
  static void collect(const char* text) { reports_.push_back(text); }
  static inline std::vector<std::string> reports_;
};
