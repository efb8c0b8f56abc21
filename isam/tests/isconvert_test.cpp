// Value conversions of record fields.
#include "isam/isam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(Convert, Integers) {
  char f[4];
  const char ff[2] = {'\xFF', '\xFF'};
  // Two 0xFF bytes read as 65535, not -1: isgetint widens without a sign, while isgetlong below
  // gives back -2 with its sign.
  EXPECT_EQ(isgetint(ff), 65535);
  isputint(-1, f);
  EXPECT_EQ(std::memcmp(f, "\xFF\xFF", 2), 0);
  isputlong(0x01020304, f);
  EXPECT_EQ(std::memcmp(f, "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(isgetlong(f), 0x01020304);
  isputlong(-2, f);
  EXPECT_EQ(isgetlong(f), -2);
}

TEST(Convert, Texts) {
  char field[6] = "#####";
  isputchar("ABCDEF", field, 4);
  EXPECT_EQ(std::string(field, 5), "ABCD#");
  // The shorter text must blank out the C and D of the call before it; the '#' behind the field
  // shows that nothing is written past the given length.
  isputchar("AB", field, 4);
  EXPECT_EQ(std::string(field, 5), "AB  #");
  char out[5];
  isgetchar(field, 4, out);
  EXPECT_STREQ(out, "AB");
  isgetchar("    ", 4, out);
  EXPECT_STREQ(out, "");
}

TEST(Convert, FloatingPointAndNullFlags) {
  char f[8];
  // Starts as neither 0 nor 1, so a call that left the flag untouched would fail the first check
  // on it.
  int16_t null = -1;
  isputdouble(2.5, f);
  EXPECT_EQ(isgetdouble(f), 2.5);
  EXPECT_EQ(isgetdoublenull(f, &null), 2.5);
  EXPECT_EQ(null, 0);
  isputdoublenull(7.0, f, 1);
  EXPECT_EQ(isgetdoublenull(f, &null), 0.0);
  EXPECT_EQ(null, 1);
  isputfloat(NAN, f);
  isgetfloatnull(f, &null);
  EXPECT_EQ(null, 1);
  isputfloatnull(1.5f, f, 0);
  EXPECT_EQ(isgetfloat(f), 1.5f);
}

TEST(Convert, ErrorTexts) {
  EXPECT_STREQ(isamErrors[0], "illegal duplicate");
  // The table is indexed by error number less 100.
  EXPECT_STREQ(isamErrors[105 - 100], "isam file is corrupt");
  EXPECT_STREQ(isamErrors[113 - 100], "file is locked");
  EXPECT_STREQ(isamErrors[134 - 100], "out of room in lock table");
}

}  // namespace
