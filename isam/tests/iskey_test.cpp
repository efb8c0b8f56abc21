/*
 * Exercises key descriptions and the key operations built on them, purely in memory with no table
 * opened. The first test runs iskd_check over a table of descriptions at and just past its limits.
 * The others build a description, wrap a copy of it in a cursor through iskey_initcursor, and pass
 * that cursor to the compare, build, scatter and null-test calls. Since the cursor holds its own
 * copy, a description changed afterwards needs a new cursor, while lengths can be adjusted on the
 * cursor itself.
 */
#include "isam/btree/iskey.h"
#include "isam/engine/iskd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The argument order differs from the part's field order: kind comes first here but last in the
// braces.
isamKey one_part(int16_t kind, int16_t length, int16_t start = 0, int16_t flags = 0) {
  isamKey k{};
  k.flags = flags;
  k.nparts = 1;
  k.parts[0] = {start, length, kind};
  return k;
}

// A cursor over a copy of the description.
struct keycursor {
  iscursor c;
  explicit keycursor(const isamKey& k) { iskey_initcursor(&c, new isamKey(k), 4); }
};

// Copies the value in the host's own byte order, so the machine-order cases hold whatever the
// host's endianness.
template <typename T> std::vector<uint8_t> bytes_of(T v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// Reduces a comparison result to -1, 0 or 1, so the tests rely on its sign and not on its
// magnitude.
int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(IsKdCheck, BoundsOfValidDescriptions) {
  struct Case {
    const char* what;
    isamKey key;
    int32_t reclen;
    bool valid;
  };
  isamKey eight{};
  eight.nparts = 8;
  // Parts lie end to end: 8 * 32 = 256 key bytes, the last part covering 224 to 255 of a 300-byte
  // record.
  for (int i = 0; i < 8; i++)
    eight.parts[i] = {static_cast<int16_t>(32 * i), 32, ISKIND_CHAR};
  // The ninth part stays zeroed and adds no bytes, so the part count is what gets this refused.
  isamKey nine = eight;
  nine.nparts = 9;
  isamKey long257 = eight;
  // The last part now ends at 224 + 33 = 257, still inside the 300-byte record, so the total key
  // length alone decides.
  long257.parts[7].length = 33;
  isamKey none{};
  none.flags = 0x7F; // ignored without parts
  // In the "past the record" case the part ends at 7 + 4 = 11, beyond 10; the same part passes
  // when the record length is 0.
  const Case cases[] = {
      {"8 parts of 256 bytes", eight, 300, true},
      {"9 parts", nine, 300, false},
      {"257 bytes", long257, 300, false},
      {"no parts", none, 10, true},
      {"kind 8", one_part(8, 4), 10, false},
      {"long of length 6", one_part(ISKIND_LONG, 6), 10, false},
      {"long of length 8", one_part(ISKIND_LONG, 8), 10, true},
      {"double of 8", one_part(ISKIND_DOUBLE, 8), 10, true},
      {"past the record", one_part(ISKIND_CHAR, 4, 7), 10, false},
      {"index-only file, no bound", one_part(ISKIND_CHAR, 4, 7), 0, true},
      {"negative start", one_part(ISKIND_CHAR, 4, -1), 10, false},
      {"length 0", one_part(ISKIND_CHAR, 0), 10, true},
      {"flags 0x40", one_part(ISKIND_CHAR, 4, 0, 0x40), 10, false},
      {"flags 0x3F", one_part(ISKIND_CHAR, 4, 0, 0x3F), 10, true},
      {"descending with fill", one_part(ISKIND_INT | ISKIND_DESC | 0x2000, 2), 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(iskd_check(c.reclen, &c.key), c.valid) << c.what;
}

TEST(IsKey, CursorSizes) {
  keycursor plain(one_part(ISKIND_CHAR, 4));
  EXPECT_EQ(plain.c.key->keylen, 4);
  EXPECT_EQ(plain.c.serialwidth, 0);
  EXPECT_EQ(plain.c.entrysize, 8);
  // The entry grows to 18 bytes: 8 of key, 4 of serial for duplicates, and 6 more. The compared
  // length stays 8, so it leaves the serial out.
  keycursor dups(one_part(ISKIND_CHAR, 8, 0, ISKEY_DUPS | ISKEY_LEADCOMP | ISKEY_TRAILCOMP));
  EXPECT_EQ(dups.c.serialwidth, 4);
  EXPECT_EQ(dups.c.entrysize, 8 + 4 + 4 + 2);
  EXPECT_EQ(dups.c.comparelen, 8);
  EXPECT_EQ(dups.c.startlen, 8);
}

// Every kind: the sign of compare(a, b), ascending and descending.
TEST(IsKey, CompareByKind) {
  struct Case {
    const char* what;
    int16_t kind;
    std::vector<uint8_t> a, b;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first two rows share their bytes but expect opposite signs: 0xFF leads as the largest char
  // yet makes a long negative. The zero and NaN rows need a total order, which the plain <
  // operator does not give.
  const Case cases[] = {
      {"char unsigned", ISKIND_CHAR, {0x00, 0x00, 0x01, 0x00}, {0xFF, 0x00, 0x00, 0x00}, -1},
      {"long signed first byte", ISKIND_LONG, {0x00, 0x00, 0x01, 0x00}, {0xFF, 0x00, 0x00, 0x00}, 1},
      {"long later bytes unsigned", ISKIND_LONG, {0x00, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0x00, 0x01}, 1},
      {"int negative", ISKIND_INT, {0x80, 0x00}, {0x7F, 0xFF}, -1},
      {"int low byte", ISKIND_INT, {0x01, 0x80}, {0x01, 0x7F}, 1},
      {"string", ISKIND_STRING, {'a', 'b', 0}, {'a', 'c', 0}, -1},
      {"double", ISKIND_DOUBLE, bytes_of(-2.5), bytes_of(1.0), -1},
      {"double large", ISKIND_DOUBLE, bytes_of(1e10), bytes_of(3.0), 1},
      {"double -0 below +0", ISKIND_DOUBLE, bytes_of(-0.0), bytes_of(0.0), -1},
      {"double +0 above -0", ISKIND_DOUBLE, bytes_of(0.0), bytes_of(-0.0), 1},
      {"double NaN above inf", ISKIND_DOUBLE, bytes_of(nan), bytes_of(HUGE_VAL), 1},
      {"float", ISKIND_FLOAT, bytes_of(1.5f), bytes_of(-7.0f), 1},
      {"machine int", ISKIND_MINT, bytes_of<int16_t>(-300), bytes_of<int16_t>(2), -1},
      {"machine int byte order", ISKIND_MINT, bytes_of<int16_t>(0x0100), bytes_of<int16_t>(0x00FF), 1},
      {"machine long", ISKIND_MLONG, bytes_of<int32_t>(65536), bytes_of<int32_t>(-1), 1},
      {"equal", ISKIND_LONG, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
  };
  for (const Case& t : cases) {
    for (bool desc : {false, true}) {
      int16_t kind = static_cast<int16_t>(t.kind | (desc ? ISKIND_DESC : 0));
      keycursor k(one_part(kind, static_cast<int16_t>(t.a.size())));
      // Descending only flips the sign, so equal keys stay at 0.
      int expected = desc ? -t.expected : t.expected;
      EXPECT_EQ(sign(iskey_compare(&k.c, t.a.data(), t.b.data())), expected)
          << t.what << (desc ? " descending" : "");
    }
  }
}

// A multi-unit machine-order part is ordered by the unit that differs.
TEST(IsKey, CompareLaterUnitOfMultiUnitPart) {
  // Length 4 holds two 16-bit units. The first pair ties at 5, and -1 must sort below 1, which an
  // unsigned comparison would reverse.
  keycursor k(one_part(ISKIND_MINT, 4));
  int16_t a[2] = {5, -1}, b[2] = {5, 1};
  EXPECT_LT(iskey_compare(&k.c, reinterpret_cast<uint8_t*>(a), reinterpret_cast<uint8_t*>(b)), 0);
  EXPECT_GT(iskey_compare(&k.c, reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(a)), 0);
}

TEST(IsKey, DescendingPartReversesOnlyItself) {
  isamKey k{};
  k.nparts = 2;
  k.parts[0] = {0, 2, ISKIND_CHAR};
  k.parts[1] = {2, 2, ISKIND_CHAR | ISKIND_DESC};
  keycursor kc(k);
  // Against b the first parts differ, AA before AB, and a reversal of the whole key would flip
  // that. Against c they tie, so the second part decides.
  const uint8_t a[] = {'A', 'A', 'x', 'x'}, b[] = {'A', 'B', 'a', 'a'}, c[] = {'A', 'A', 'a', 'a'};
  EXPECT_LT(iskey_compare(&kc.c, a, b), 0); // the ascending part decides first
  EXPECT_LT(iskey_compare(&kc.c, a, c), 0); // the descending part: "xx" first
}

TEST(IsKey, PartialCompareLength) {
  keycursor k(one_part(ISKIND_CHAR, 8));
  const uint8_t a[] = "ABCD1234", b[] = "ABCD9999";
  EXPECT_LT(iskey_compare(&k.c, a, b), 0);
  // Only "ABCD" is compared now, so the differing digits are never reached; iskey_equal follows
  // the same length.
  k.c.comparelen = 4;
  EXPECT_EQ(iskey_compare(&k.c, a, b), 0);
  EXPECT_TRUE(iskey_equal(&k.c, a, b));
  EXPECT_FALSE(iskey_equal(&k.c, a, nullptr)); // no current entry
}

TEST(IsKey, BuildAndScatter) {
  isamKey k{};
  k.nparts = 2;
  // Key bytes follow part order, not record order: record bytes 6 to 11 become key bytes 0 to 5,
  // and record bytes 0 to 3 become key bytes 6 to 9.
  k.parts[0] = {6, 6, ISKIND_STRING};
  k.parts[1] = {0, 4, ISKIND_LONG};
  keycursor kc(k);
  uint8_t rec[16];
  // The filler would show up in the key if the build copied anything past the text's NUL.
  std::memset(rec, 'z', sizeof rec);
  std::memcpy(rec, "\x00\x00\x01\x02", 4);
  std::memcpy(rec + 6, "ab\0", 3);
  uint8_t key[10];
  iskey_build(&kc.c, key, rec);
  const uint8_t want[10] = {'a', 'b', 0, 0, 0, 0, 0, 0, 1, 2};
  EXPECT_EQ(0, std::memcmp(key, want, 10)); // short text zero-filled

  std::memcpy(rec + 6, "abcdef", 6);
  iskey_build(&kc.c, key, rec);
  EXPECT_EQ(0, std::memcmp(key, "abcdef", 6)); // a full part has no NUL

  uint8_t out[16];
  // The dots reveal stray writes: bytes 4, 5 and 12 to 15 belong to no part and must survive.
  std::memset(out, '.', sizeof out);
  iskey_scatter(&kc.c, out, key);
  EXPECT_EQ(0, std::memcmp(out, "\x00\x00\x01\x02..abcdef....", 16));
  // With a null key pointer, scatter takes its bytes from the cursor's savedkey.
  std::memcpy(kc.c.savedkey, "uvwxyz\x00\x00\x00\x07", 10);
  iskey_scatter(&kc.c, out, nullptr);
  EXPECT_EQ(0, std::memcmp(out, "\x00\x00\x00\x07..uvwxyz....", 16));
}

TEST(IsKey, NullTest) {
  isamKey k{};
  k.nparts = 2;
  // The high byte of the kind carries the part's null fill, here a space (0x20 << 8 = 0x2000).
  k.parts[0] = {0, 2, static_cast<int16_t>(ISKIND_CHAR | (' ' << 8))};
  k.parts[1] = {2, 2, ISKIND_INT};
  {
    keycursor kc(k); // without the flag no key is null
    EXPECT_FALSE(iskey_isnull(&kc.c, reinterpret_cast<const uint8_t*>("  \0\0")));
  }
  k.flags = ISKEY_NULLTEST;
  keycursor kc(k);
  // A key is null only when each part consists of its own fill: spaces, then zeros. The next key
  // fails in its second part, and the all-zero key in its first, where zero is not the fill.
  EXPECT_TRUE(iskey_isnull(&kc.c, reinterpret_cast<const uint8_t*>("  \0\0")));
  EXPECT_FALSE(iskey_isnull(&kc.c, reinterpret_cast<const uint8_t*>("  \0\1")));
  EXPECT_FALSE(iskey_isnull(&kc.c, reinterpret_cast<const uint8_t*>("\0\0\0\0")));
}
