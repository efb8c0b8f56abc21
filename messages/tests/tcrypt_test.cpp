/*
 * Checks the scrambling of texts, its checksum and the choice of the key. Stored builds the
 * scrambled form independently, and the tests compare it in both directions: Scramble has to turn
 * it into plain text and Encode has to produce it. The key test changes process-wide state, the
 * environment and the override, and clears both at its end.
 */
#include "messages/tcrypt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Stored(int32_t key, const std::string& plain) {
  // The writer's form, built by hand: XOR with the digits, then reverse.
  std::string digits = std::to_string(key);
  // The XOR comes before the reversal, so digit i belongs to position i of the plain text;
  // Scramble has to reverse first to meet the same digits.
  std::string x = plain;
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<char>(x[i] ^ (digits[i % digits.size()] - '0'));
  return std::string(x.rbegin(), x.rend());
}

}  // namespace

TEST(TCrypt, EmptyInputAllocatesNothing) {
  TCrypt c(1234);
  EXPECT_STREQ(c.Scramble("abc", 0), "");
  EXPECT_EQ(c.Buffer, nullptr);
  EXPECT_EQ(c.Size, 0u);
  EXPECT_STREQ(c.ScrambleText(""), "");
  EXPECT_FALSE(c.Reserve(0));
}

TEST(TCrypt, ScrambleReversesThenCombinesDigits) {
  TCrypt c(1234);
  // Reversed "ABCDEFGH" is "HGFEDCBA"; bytes 0 and 4 take the first digit 1.
  std::string out = c.Scramble("ABCDEFGH", 8);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], 'H' ^ 1);
  EXPECT_EQ(out[1], 'G' ^ 2);
  EXPECT_EQ(out[3], 'E' ^ 4);
  EXPECT_EQ(out[4], 'D' ^ 1);
}

TEST(TCrypt, StoredFormComesBackPlain) {
  for (int32_t key : {1234, 7193, 0, 105, -42}) {
    std::string plain = "Alarm: pressure 3.5 bar\r\nline two";
    std::string stored = Stored(key, plain);
    TCrypt c(key);
    EXPECT_EQ(std::string(c.Scramble(stored.data(), static_cast<uint32_t>(stored.size()))), plain)
        << key;
    TCrypt w(key);
    std::string enc(w.Encode(plain.data(), static_cast<uint32_t>(plain.size())), plain.size());
    EXPECT_EQ(enc, stored) << key;
  }
}

// Two passes give x[i] ^ d[i] ^ d[n-1-i]. At position 0 of seven bytes the digits are 1 and 3 (6 %
// 4 = 2), so 'A' comes back as 'A' ^ 2 = 'C'.
TEST(TCrypt, NotItsOwnInverse) {
  TCrypt c(1234);
  std::string once = c.ScrambleText("ABCDEFG");
  TCrypt d(1234);
  EXPECT_NE(std::string(d.ScrambleText(once.c_str())), "ABCDEFG");
}

// '-' minus '0' is 0x2D - 0x30 = -3, which is 0xFD as a byte.
TEST(TCrypt, NegativeKeyUsesMinusAsFirstDigit) {
  TCrypt c(-5);
  std::string out(c.Scramble("ab", 2), 2);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), static_cast<unsigned char>('b' ^ 0xFD));
  EXPECT_EQ(out[1], 'a' ^ 5);
}

TEST(TCrypt, BufferGrowsAndIsReused) {
  TCrypt c(1111);
  c.Scramble("abcdef", 6);
  char* first = c.Buffer;
  c.Scramble("ab", 2);
  EXPECT_EQ(c.Buffer, first);
  c.Scramble("abcdefghijkl", 12);
  EXPECT_EQ(c.Size, 12u);
}

TEST(TCrypt, Checksum) {
  EXPECT_EQ(TCrypt::Checksum("", 4001), 0u);
  // The value fits 97 * 64 + 98 = 6306, less 4001.
  EXPECT_EQ(TCrypt::Checksum("ab", 4001), 2305u);
  // Bytes are unsigned.
  EXPECT_EQ(TCrypt::Checksum("\xff", 4001), 255u);
}

TEST(ScramblerKeySetting, DefaultEnvironmentAndOverride) {
  unsetenv("TOLMIX_SCRAMBLER_KEY");
  SetScramblerKey(0);
  EXPECT_EQ(ScramblerKey(), kDefaultScramblerKey);
  setenv("TOLMIX_SCRAMBLER_KEY", "4321", 1);
  EXPECT_EQ(ScramblerKey(), 4321);
  setenv("TOLMIX_SCRAMBLER_KEY", "12345", 1);   // not four digits: ignored
  EXPECT_EQ(ScramblerKey(), kDefaultScramblerKey);
  // An explicit key wins over the environment; setting 0 withdraws it.
  SetScramblerKey(2468);
  EXPECT_EQ(ScramblerKey(), 2468);
  SetScramblerKey(0);
  unsetenv("TOLMIX_SCRAMBLER_KEY");

  int32_t k = 0;
  EXPECT_TRUE(ParseScramblerKey("1000", &k));
  EXPECT_EQ(k, 1000);
  // "0999" and "-123" do have four characters, but the value must be four digits from 1000 up.
  for (const char* bad : {"0999", "99", "12a4", "", "-123"}) EXPECT_FALSE(ParseScramblerKey(bad, &k)) << bad;
  EXPECT_FALSE(ParseScramblerKey(nullptr, &k));
}
