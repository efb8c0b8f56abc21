// Random and mutated blocks against the request handler: it must answer
// every block, never crash, and never touch a file outside its directory
// or a file there that is not a table's or the learner's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <set>

#include "tools/dataserver/dssession.h"
#include "tools/dataserver/tests/memstore.h"

namespace {

// Drives one request handler with a long seeded run of blocks, some raw noise and others built
// from the previous reply with fields changed, then looks at what is left on disk and in the
// store. The names below mix table files, learners' files, drive prefixes and paths that climb out
// of the directory.
const char* const kNames[] = {
    "USERS", "GROUP", "USERS.idx", "USERS.dat", "GROUP.idx", "GROUP.dat", "USERS.lck", "GROUP.lnk",
    "SCO007.002", "HST007.002", "SCO008.002", "?:\\C:\\X\\SCO007.002", "../outside.txt",
    "?:\\..\\outside.txt", "/tmp/outside.txt", "..", "", "?:", "?:\\", "C:\\USERS.dat", "sub/HST007.002",
};

TEST(DataServerFuzz, RandomAndMutatedBlocksAreAnsweredAndStayInTheDirectory) {
  dstest::ScratchDir scratch;
  const std::string parent = scratch.path;
  const std::string dir = parent + "/tables";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  dstest::WriteFile(parent + "/outside.txt", "untouched");
  for (const char* f : {"USERS.idx", "USERS.dat", "GROUP.idx", "GROUP.dat", "USERS.lck"})
    dstest::WriteFile(dir + "/" + f, std::string(1500, f[0]));

  dstest::MemStore store(dir);
  store.groups = {dstest::GroupRecord(2, "BETA")};
  store.users = {dstest::UserRecord(7, 2, "ANNE", "SECRET"), dstest::UserRecord(8, 2, "BOB")};
  // Kept from before the run, to compare with the record at the end.
  const std::string bob = store.users[1];

  // A fixed seed gives the same draws on every run, so a failure can be repeated.
  std::mt19937 rng(20261218);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  uint8_t wire[isamRequest::Size], reply[isamRequest::Size];
  for (int round = 0; round < 40; ++round) {
    // Identification starts afresh each round, while the store and the files carry over through
    // all 40 rounds of 500 blocks.
    ds::Session session(store, dir);
    isamRequest last;
    for (int step = 0; step < 500; ++step) {
      isamRequest b;
      if (pick(4) == 0) {
        // Raw random bytes.
        for (uint8_t& byte : wire) byte = static_cast<uint8_t>(rng());
        rmDecode(wire, b);
      } else {
        // A plausible request with a few fields mutated.
        b = last;
        // Mostly codes from -2 to 43, now and then any 32-bit value.
        b.Code = pick(10) == 0 ? static_cast<int32_t>(rng()) : pick(46) - 2;
        // Identification is forced more often, or few steps would get past it.
        if (pick(8) == 0) b.Code = -1;
        std::strcpy(b.Name, kNames[pick(sizeof kNames / sizeof kNames[0])]);
        // Fills the field to its last byte, leaving no terminating zero.
        if (pick(20) == 0) std::memset(b.Name, 'N', sizeof b.Name);
        b.Sequence = pick(6) == 0 ? static_cast<int32_t>(rng()) : pick(5);
        const int32_t lengths[] = {0, 1, 148, 1023, 1024, 1025, -1, 0x7fffffff};
        b.Length = lengths[pick(8)];
        b.Mode = pick(3) == 0 ? static_cast<int32_t>(rng()) : pick(8);
        if (b.Code == -1 && pick(2) == 0) {
          // Clears three fields of 21 bytes; the group goes in at 21 and the user at 42.
          std::memset(b.Data, 0, 63);
          std::strcpy(b.Data + 21, "BETA");
          std::strcpy(b.Data + 42, pick(2) ? "ANNE" : "BOB");
        }
        if (pick(3) == 0) {
          b.Key.SetLayout(pick(2));
          if (pick(5) == 0) b.Key.Count = static_cast<int16_t>(rng());
          if (pick(5) == 0) b.Key.Part[0].Start = static_cast<int16_t>(rng());
        }
        // Up to three single-bit flips on the encoded form, so any field may be hit.
        for (int flips = pick(4); flips > 0; --flips) {
          rmEncode(b, wire);
          wire[pick(isamRequest::Size)] ^= static_cast<uint8_t>(1u << pick(8));
          rmDecode(wire, b);
        }
      }
      rmEncode(b, wire);
      session.HandleBlock(wire, reply);
      rmDecode(reply, last);
      // The reply must carry the Id of the block sent; it is also the base for the next mutation.
      ASSERT_EQ(last.Id, b.Id);
      ASSERT_TRUE(last.Result >= -1);
    }
  }
  EXPECT_EQ(dstest::ReadFile(parent + "/outside.txt"), "untouched");
  EXPECT_EQ(dstest::Listing(parent), (std::set<std::string>{"outside.txt", "tables"}));
  // Learners 7 and 8 of group 2 account for the SCO and HST names.
  const std::set<std::string> allowed = {"USERS.idx", "USERS.dat", "GROUP.idx", "GROUP.dat",
                                         "USERS.lck", "SCO007.002", "HST007.002", "SCO008.002",
                                         "HST008.002"};
  for (const std::string& name : dstest::Listing(dir)) EXPECT_TRUE(allowed.count(name)) << name;
  EXPECT_EQ(dstest::ReadFile(dir + "/USERS.lck"), std::string(1500, 'U'));
  // Whoever rewrote BOB's record (only BOB may) kept his numbers and name.
  EXPECT_EQ(store.User(1).substr(0, 36), bob.substr(0, 36));
}

}  // namespace
