// GROUP and USERS tables damaged at random, one byte or one block of one
// of their four files: `list` and `check` end, with a listing or a refusal,
// and print no more than the tables can hold. Seeded; TOLMIX_FUZZ_ROUNDS
// sets the rounds (default 150), TOLMIX_FUZZ_SEED the seed.
#include "tools/userdb/cli.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "isam/isam.h"

namespace userdb {
namespace {

const char* const kTableFiles[] = {"GROUP.dat", "GROUP.idx", "USERS.dat", "USERS.idx"};

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh directory for one test, removed with its tables afterwards.
struct Scratch {
  std::string path;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "userdbfuzz.XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

class UserDbFuzzTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", dir_, "--key", "4711"});
    out_.str("");
    err_.str("");
    return userdb::Run(args, out_, err_);
  }

  Scratch scratch_;
  const std::string& dir_ = scratch_.path;
  std::ostringstream out_, err_;
};

TEST_F(UserDbFuzzTest, DamagedTablesAreListedAndCheckedWithinBounds) {
  ASSERT_FALSE(dir_.empty());
  if (run({"create"}) != kExitOk) GTEST_SKIP() << err_.str();
  // Enough learners for trees of two levels in every index.
  std::ostringstream load;
  for (int g = 1; g <= 4; ++g) {
    load << "group;" << g << ";Group " << g << "\n";
    for (int u = 1; u <= 60; ++u) load << "user;" << g << ";" << u << ";Learner " << g << "-" << u << "\n";
  }
  spill(dir_ + "/load.txt", load.str());
  ASSERT_EQ(run({"load", dir_ + "/load.txt"}), kExitOk) << err_.str();
  ASSERT_EQ(run({"list"}), kExitOk);
  const size_t sound = out_.str().size();
  std::vector<std::string> pristine;
  for (const char* f : kTableFiles) pristine.push_back(slurp(dir_ + "/" + f));

  const long rounds = envNumber("TOLMIX_FUZZ_ROUNDS", 150);
  const unsigned seed = static_cast<unsigned>(envNumber("TOLMIX_FUZZ_SEED", 20261219));
  std::mt19937 rng(seed);
  issetwait(20, 20);
  isfatalhook([](const char*) {});
  const auto started = std::chrono::steady_clock::now();
  for (long round = 0; round < rounds; ++round) {
    std::vector<std::string> files = pristine;
    const size_t which = rng() % files.size();
    std::string& b = files[which];
    std::ostringstream what;
    what << "round " << round << ": " << kTableFiles[which];
    if (b.empty()) continue;
    if (rng() % 2) {
      size_t at = rng() % b.size();
      b[at] = static_cast<char>(rng());
      what << " byte " << at;
    } else {
      size_t at = rng() % b.size(), len = 1 + rng() % 64;
      const bool zero = rng() % 2;
      for (size_t i = at; i < std::min(b.size(), at + len); ++i) b[i] = zero ? 0 : static_cast<char>(rng());
      what << " block " << at << "+" << len;
    }
    for (size_t i = 0; i < files.size(); ++i) spill(dir_ + "/" + kTableFiles[i], files[i]);
    for (const char* command : {"list", "check"}) {
      const int rc = run({command});
      EXPECT_TRUE(rc == kExitOk || rc == kExitRefused) << what.str() << ": " << command << " " << rc;
      // A listing holds each record at most once: about what the sound
      // tables gave (names may grow where their terminator was hit).
      EXPECT_LT(out_.str().size(), 4 * sound + 4096) << what.str() << ": " << command;
    }
    if (HasFailure()) break;
  }
  isfatalhook(nullptr);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("[ fuzz     ] %ld damaged GROUP/USERS tables in %.1f s, seed %u\n", rounds, seconds, seed);
}

// The first separator of every inner node of the USERS index set above
// every key: the walks of list and check end instead of going round.
TEST_F(UserDbFuzzTest, DisorderedUsersIndexEnds) {
  ASSERT_FALSE(dir_.empty());
  if (run({"create"}) != kExitOk) GTEST_SKIP() << err_.str();
  std::ostringstream load;
  for (int g = 1; g <= 3; ++g) {
    load << "group;" << g << ";Group " << g << "\n";
    for (int u = 1; u <= 100; ++u) load << "user;" << g << ";" << u << ";Learner " << g << "-" << u << "\n";
  }
  spill(dir_ + "/load.txt", load.str());
  ASSERT_EQ(run({"load", dir_ + "/load.txt"}), kExitOk) << err_.str();
  ASSERT_EQ(run({"list"}), kExitOk);
  const size_t sound = out_.str().size();
  std::string idx = slurp(dir_ + "/USERS.idx");
  int inner = 0;
  for (size_t n = 2; n * 1024 <= idx.size(); ++n) {
    char* b = &idx[(n - 1) * 1024];
    if (b[1024 - 3] != 0 || b[1024 - 2] < 1) continue;   // B-tree nodes above the leaves
    for (int i = 2; i < 6; ++i) b[i] = static_cast<char>(0x7F);
    ++inner;
  }
  ASSERT_GT(inner, 0);
  spill(dir_ + "/USERS.idx", idx);
  // A list that goes on from leaf to leaf never reads the inner nodes'
  // separators: it may list every learner once, or stop at the damage.
  const int listed = run({"list"});
  EXPECT_TRUE(listed == kExitOk || listed == kExitRefused) << out_.str();
  EXPECT_LT(out_.str().size(), 2 * sound) << "list";
  EXPECT_EQ(run({"check"}), kExitRefused) << out_.str();
  EXPECT_LT(out_.str().size(), 2 * sound) << "check";
}

}  // namespace
}  // namespace userdb
