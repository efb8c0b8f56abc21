// Shared pieces of the record read, write and deletion tests: 32-byte
// records with an id (long at 0), a name (8 characters at 4) and a payload
// (12-31), tables with one or more indexes, and the consistency check.
#pragma once

#include <algorithm>

#include "isam/engine/ischeck.h"
#include "isam/engine/iscursor.h"
#include "isam/engine/iskd.h"
#include "isam/tests/isfixture.h"
#include "isam/engine/isentry.h"
#include "isam/engine/isheader.h"
#include "isam/engine/isfree.h"
#include "isam/file/islock.h"

#include <cstring>
#include <string>
#include <vector>

constexpr int kRecLen = 32;

struct Rec {
  char b[kRecLen];
  char* data() { return b; }
  const char* data() const { return b; }
  int32_t id() const { return isgetlong(b); }
  std::string name() const {
    std::string s(b + 4, 8);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::string payload() const { return std::string(b + 12, 20).substr(0, std::string(b + 12, 20).find('\0')); }
};

inline Rec rec(int32_t id, const char* name = "", const char* payload = "") {
  Rec r{};
  isputlong(id, r.b);
  isputchar(name, r.b + 4, 8);
  std::memcpy(r.b + 12, payload, std::min<size_t>(std::strlen(payload), 20));
  return r;
}

class RecordTest : public IsamTest {
 protected:
  static isamKey idKey(int16_t flags = 0) {
    isamKey k{};
    k.flags = flags;
    k.nparts = 1;
    k.parts[0] = {0, 4, ISKIND_LONG};
    return k;
  }
  static isamKey nameKey(int16_t flags = 0) {
    isamKey k{};
    k.flags = flags;
    k.nparts = 1;
    k.parts[0] = {4, 8, ISKIND_CHAR};
    return k;
  }

  int table(const isamKey& primary, int32_t mode = ISINOUT, const std::string& name = "R") {
    int h = isbuild(path(name).c_str(), kRecLen, &primary, mode);
    EXPECT_GE(h, 0) << iserror;
    return h;
  }
  int reopen(const std::string& name = "R", int32_t mode = ISINOUT) {
    int h = isopen(path(name).c_str(), mode);
    EXPECT_GE(h, 0) << iserror;
    return h;
  }

  // Adds an index to a table (still empty).
  static void addIndex(int h, const isamKey& key) {
    ASSERT_EQ(inFrame(h, ISC_WRITE, [&](isfile* f) {
                islock_hdrexcl(f);
                isentry_refresh(f);
                iskd_store(f, &key);
                isfree_flush(f);
                isheader_write(f);
                islock_hdrrelease(f);
              }),
              0);
  }

  static void write(int h, const Rec& r) { ASSERT_EQ(iswrite(h, r.data()), 0) << iserror; }

  // Ids in the order of an index (0: physical order).
  static std::vector<int32_t> ids(int h, const isamKey* key) {
    std::vector<int32_t> out;
    Rec r{};
    isamKey none{};
    if (isstart(h, key ? key : &none, 0, r.data(), ISFIRST) != 0) return {-iserror};
    while (isread(h, r.data(), ISNEXT) == 0) out.push_back(r.id());
    return out;
  }

  // Everything the check reports, damage and leaks.
  static std::string faults(int h) { return report(h, true); }

  // The faults that later changes would build on: everything but the leaks
  // (live records missing from an index, nodes lost to the free lists) that
  // a change cut short may leave.
  static std::string damage(int h) { return report(h, false); }

  static std::string report(int h, bool leaks) {
    ischeckreport report;
    int rc = ischeck(h, &report);
    if (rc < 0) return "check failed with " + std::to_string(iserror);
    std::string out;
    for (const std::string& f : report.faults) out += f + "\n";
    if (leaks)
      for (const std::string& f : report.leaks) out += f + "\n";
    if (rc != (report.faults.empty() ? 0 : 1)) out += "check returned " + std::to_string(rc) + "\n";
    return out;
  }

  // The ids of the live slots of a table without masks, read from its data
  // file in physical order.
  std::vector<int32_t> liveSlots(const std::string& name) const {
    std::vector<uint8_t> b = bytes(path(name + ".dat"));
    std::vector<int32_t> out;
    for (size_t at = 0; at + kRecLen + 1 <= b.size(); at += kRecLen + 1)
      if (b[at + kRecLen] == 0x0A) out.push_back(isgetlong(reinterpret_cast<const char*>(b.data() + at)));
    return out;
  }

  // File bytes from an offset.
  std::vector<uint8_t> fileBytes(const std::string& file, size_t from = 0) const {
    std::vector<uint8_t> b = bytes(path(file));
    return from < b.size() ? std::vector<uint8_t>(b.begin() + static_cast<long>(from), b.end())
                           : std::vector<uint8_t>{};
  }
};
