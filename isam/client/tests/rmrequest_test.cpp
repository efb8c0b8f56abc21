/*
 * Pins down the request block as bytes on the wire and the small types around it: the code table,
 * the key description, the identification fields and the error texts. The block tests fill a block
 * in memory, encode it and compare bytes at literal offsets, so a moved field or a changed byte
 * order fails here. A round trip then checks that decoding loses nothing. No server or table file
 * is needed; the one state outside the tests' own objects is iserror.
 */
#include "isam/client/rmrequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "isam/isam.h"

namespace {

TEST(RequestBlock, CodesFollowTheNameTable) {
  EXPECT_EQ(rmCodeOf(rmCode::ISOPEN), 21);
  EXPECT_EQ(rmCodeOf(rmCode::ISREAD), 24);
  EXPECT_EQ(rmCodeOf(rmCode::ISREWCURR), 28);
  EXPECT_EQ(rmCodeOf(rmCode::ISSTART), 34);
  EXPECT_EQ(rmCodeOf(rmCode::ISGETFILE), 40);
  EXPECT_EQ(rmCodeOf(rmCode::ISSENDFILE), 41);
  EXPECT_STREQ(rmCodeName(21), "ISOPEN");
  EXPECT_STREQ(rmCodeName(41), "ISSENDFILE");
  EXPECT_STREQ(rmCodeName(-1), "IDENTIFY");
  EXPECT_STREQ(rmCodeName(42), "?");
  EXPECT_STREQ(rmCodeName(-2), "?");
  // The whole table, in the order that gives each request its code.
  const char* const names[] = {
      "ISADDINDEX", "ISAUDIT",     "ISBEGIN",    "ISBUILD",     "ISCHECKINDEX", "ISCHECKDATA",
      "ISCLOSE",    "ISCLUSTER",   "ISCOMMIT",   "ISDELCURR",   "ISDELETE",     "ISDELINDEX",
      "ISDELREC",   "ISERASE",     "ISFLUSH",    "ISGLOBIDXINFO", "ISINDEXINFO", "ISLOCK",
      "ISLOCKCHECK", "ISLOGCLOSE", "ISLOGOPEN",  "ISOPEN",      "ISPHYSTART",   "ISPHYSTARTRD",
      "ISREAD",     "ISRECOVER",   "ISRELEASE",  "ISRENAME",    "ISREWCURR",    "ISREWREC",
      "ISREWRITE",  "ISROLLBACK",  "ISSETUNIQUE", "ISSTARTINIT", "ISSTART",     "ISSTARTRD",
      "ISUNIQUEID", "ISUNLOCK",    "ISWRCURR",   "ISWRITE",     "ISGETFILE",    "ISSENDFILE",
  };
  // The assertion ends the test on a mismatch, because the loop below would index past names if
  // rmCodeCount were larger.
  ASSERT_EQ(sizeof names / sizeof names[0], static_cast<size_t>(rmCodeCount));
  for (int32_t code = 0; code < rmCodeCount; ++code) EXPECT_STREQ(rmCodeName(code), names[code]) << code;
  EXPECT_EQ(rmCodeOf(rmCode::IDENTIFY), -1);
  EXPECT_EQ(rmCodeOf(rmCode::ISFLUSH), 14);
}

TEST(RequestBlock, WireFormIsLittleEndianAtFixedOffsets) {
  isamRequest b;
  b.Id = 0x04030201;
  b.Code = 34;
  b.Result = -1;
  b.Error = -2;
  std::strcpy(b.Name, "USERS");
  b.Mode = 0x802;
  b.Length = 1024;
  b.Sequence = 3;
  b.Data[0] = 'x';
  b.Data[1023] = 'y';
  b.Key.SetLayout(1);
  uint8_t w[isamRequest::Size];
  rmEncode(b, w);
  // Id 0x04030201 must come out as 1, 2, 3, 4; the negative Result and Error show two's
  // complement, -2 being fe ff ff ff.
  const uint8_t head[] = {1, 2, 3, 4, 34, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::memcmp(w, head, sizeof head), 0);
  EXPECT_EQ(std::memcmp(w + 16, "USERS", 6), 0);
  EXPECT_EQ(w[536], 0x02);
  EXPECT_EQ(w[537], 0x08);
  EXPECT_EQ(w[541], 0x04);   // 1024
  EXPECT_EQ(w[544], 3);
  EXPECT_EQ(w[548], 'x');
  EXPECT_EQ(w[1571], 'y');
  // Key: flags 0, two parts (8, 4, long), (4, 4, long).
  const uint8_t key[] = {0, 0, 2, 0, 8, 0, 4, 0, 2, 0, 4, 0, 4, 0, 2, 0};
  EXPECT_EQ(std::memcmp(w + 1572, key, sizeof key), 0);
  // The eight bytes kept 0 end the block.
  const uint8_t zeros[8] = {};
  // The key starts at 1572 with 4 bytes of flags and count, then ten parts of 6 bytes, which ends
  // at 1636.
  EXPECT_EQ(std::memcmp(w + 1636, zeros, sizeof zeros), 0);
}

TEST(RequestBlock, DecodeReversesEncode) {
  std::mt19937 rng(7);
  uint8_t w[isamRequest::Size], again[isamRequest::Size];
  for (int round = 0; round < 20; ++round) {
    // Random bytes also fill the tail and give names without a NUL and impossible part counts, so
    // decoding must carry every byte over unjudged. The fixed seed repeats the same blocks on each
    // run.
    for (uint8_t& byte : w) byte = static_cast<uint8_t>(rng());
    isamRequest b;
    rmDecode(w, b);
    rmEncode(b, again);
    ASSERT_EQ(std::memcmp(w, again, sizeof w), 0);
  }
}

TEST(TableKey, LayoutsAndParts) {
  isamTableKey k;
  EXPECT_EQ(k.SetLayout(2), 2);
  EXPECT_EQ(k.Part[0].Length, 24);
  EXPECT_EQ(k.SetLayout(10), 1);
  EXPECT_EQ(k.Flags, 14);
  EXPECT_EQ(k.Part[0].Length, 128);
  EXPECT_EQ(k.SetLayout(4), -1);
  EXPECT_EQ(k.Count, 1);
  EXPECT_EQ(isamTableKey::RoundLength(21), 24);
  EXPECT_EQ(isamTableKey::RoundLength(256), 128);
  k.Init(0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(k.AddPart(0, 4, 2), 0);
  // Ten parts are the limit: the eleventh is refused and Count stays 10.
  EXPECT_EQ(k.AddPart(0, 4, 2), -1);
  EXPECT_EQ(k.Count, 10);
}

TEST(RequestBlock, IdentificationFieldsHoldTwentyCharacters) {
  char ident[rmIdentSize];
  // Filling with x first means that any zero found later was written by the call.
  std::memset(ident, 'x', sizeof ident);
  rmMakeIdentification("TOLMIX", "A GROUP NAME OF 23 CHS", "ANNE", ident);
  EXPECT_STREQ(ident, "TOLMIX");
  // The 22-character name loses its last two, leaving byte 41 for the NUL.
  EXPECT_STREQ(ident + 21, "A GROUP NAME OF 23 C");
  EXPECT_STREQ(ident + 42, "ANNE");
  EXPECT_EQ(ident[62], 0);
}

TEST(TableBase, ErrorTexts) {
  EXPECT_STREQ(isamCall::ErrorString(111), "record not found");
  EXPECT_STREQ(isamCall::ErrorString(2), std::strerror(2));
  // A code without a text gives an empty string, not a null pointer.
  for (int code : {49, 99, 135, -1}) EXPECT_STREQ(isamCall::ErrorString(code), "") << code;
  isamCall t;
  EXPECT_EQ(t.Handle, -1);
  EXPECT_EQ(t.Key.Flags, 14);
  iserror = 111;
  EXPECT_STREQ(t.ErrorText("%s", "C:\\DATA\\USERS"), "C:\\DATA\\USERS : record not found");
  EXPECT_EQ(t.LastError, 111);
  const std::string none;
  EXPECT_STREQ(t.ErrorText(none.c_str()), "record not found");
  // iserror outlives this test, so it is cleared for whatever runs next.
  iserror = 0;
}

}  // namespace
