// GROUP and USERS record layouts, templates, range checks and text bounds.
#include "isam/table/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the raw memory of a record, so a comparison covers its length, reserved bytes and gaps as
// well as the named fields.
std::vector<uint8_t> bytesOf(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// Writes the low width bytes of value, lowest first, whatever the host's byte order: 0x0506 with
// width 2 gives 06 05. Going through uint32_t makes -1 four FF bytes. The caller sizes v
// beforehand, since nothing here grows it.
void putLE(std::vector<uint8_t>& v, size_t at, int32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) v[at + i] = static_cast<uint8_t>(uint32_t(value) >> (8 * i));
}

// The first word holds the record's own size, 96, and the second a 1; the remaining 88 bytes must
// be zero.
TEST(RecordsTest, GroupTemplateBytes) {
  std::vector<uint8_t> want(96, 0);
  putLE(want, 0, 96, 4);
  putLE(want, 4, 1, 4);
  GroupRec g = GroupRec::Template();
  EXPECT_EQ(bytesOf(&g, sizeof g), want);
}

// A field missing from the list below must be zero in the template, so a new non-zero default
// needs its own line here.
TEST(RecordsTest, UserTemplateBytes) {
  std::vector<uint8_t> want(148, 0);
  putLE(want, 0, 148, 4);   // Size
  putLE(want, 4, 1, 4);     // UserId
  putLE(want, 8, 1, 4);     // GroupId
  putLE(want, 36, 1, 4);    // Step
  putLE(want, 40, 1, 4);    // StartStep
  putLE(want, 44, 1, 4);    // Level
  putLE(want, 64, -1, 4);   // EvalCountdown
  putLE(want, 116, 1, 4);   // MaxStep
  UserRec u = UserRec::Template();
  EXPECT_EQ(bytesOf(&u, sizeof u), want);
}

// Each field lands at its offset in little-endian order.
TEST(RecordsTest, UserFieldsAtTheirOffsets) {
  UserRec u;
  // Starting from zeros instead of the template leaves the assignments below as the one source of
  // non-zero bytes, and their distinct byte values show a swapped or shifted field.
  std::memset(&u, 0, sizeof u);
  u.QuestionStart = 0x01020304;
  u.ConfigAllowed = 0x0506;
  u.QuestionMode = 0x0708;
  u.MaxStep = 0x090A0B0C;
  std::vector<uint8_t> want(148, 0);
  putLE(want, 84, 0x01020304, 4);
  putLE(want, 88, 0x0506, 2);
  putLE(want, 112, 0x0708, 2);
  putLE(want, 116, 0x090A0B0C, 4);
  EXPECT_EQ(bytesOf(&u, sizeof u), want);
}

// Ids run from 0 to 255, question counts from 0 to 1023 and levels from 1 to 3. Each refused case
// breaks a single limit, so a failure points at one check.
TEST(RecordsTest, RangesTheProgramRelyOn) {
  struct Case {
    int32_t group, user, questions, level;
    bool valid;
  } cases[] = {
      {1, 1, 0, 1, true},       {0, 0, 1023, 3, true},   {255, 255, 10, 2, true},
      {256, 1, 0, 1, false},    {-1, 1, 0, 1, false},    {1, 256, 0, 1, false},
      {1, -5, 0, 1, false},     {1, 1, 1024, 1, false},  {1, 1, -1, 1, false},
      {1, 1, 0, 0, false},      {1, 1, 0, 4, false},
  };
  for (const Case& c : cases) {
    UserRec u = UserRec::Template();
    u.GroupId = c.group;
    u.UserId = c.user;
    u.QuestionCount = c.questions;
    u.Level = c.level;
    EXPECT_EQ(u.Valid(), c.valid) << c.group << " " << c.user << " " << c.questions << " " << c.level;
  }
  GroupRec g = GroupRec::Template();
  EXPECT_TRUE(g.Valid());
  g.GroupId = 256;
  EXPECT_FALSE(g.Valid());
  g.GroupId = -1;
  EXPECT_FALSE(g.Valid());
}

// A name filling its whole field (no NUL, as another tool may leave it) is
// read up to the field's end, and bounding cuts it within the field.
TEST(RecordsTest, TextsStayWithinTheirField) {
  UserRec u = UserRec::Template();
  // Fills the arrays to their last byte, leaving no terminator for the readers to stop at.
  std::memset(u.Name, 'N', sizeof u.Name);
  std::memset(u.Password, 'P', sizeof u.Password);
  EXPECT_EQ(u.NameText(), std::string(24, 'N'));
  EXPECT_EQ(u.PasswordBytes(), std::string(22, 'P'));
  // Bounding gives up the last character for a NUL: 24 bytes of name become 23 characters, 22 of
  // password become 21.
  u.BoundTexts();
  EXPECT_EQ(std::strlen(u.Name), 23u);
  EXPECT_EQ(std::strlen(u.Password), 21u);
  EXPECT_EQ(u.Step, 1);   // neighbours untouched
  EXPECT_EQ(u.QuestionMode, 0);

  GroupRec g = GroupRec::Template();
  std::memset(g.Name, 'G', sizeof g.Name);
  // A marker outside Name, which must survive the bounding below.
  g.Reserved[0] = 'X';
  EXPECT_EQ(g.NameText(), std::string(24, 'G'));
  g.BoundTexts();
  EXPECT_EQ(std::strlen(g.Name), 23u);
  EXPECT_EQ(g.Reserved[0], 'X');
}

// Six bytes hold five characters and the NUL. A six-character text is refused whole instead of
// being cut, and a shorter one clears the rest of the field, so nothing of "abcde" remains behind
// "ab".
TEST(RecordsTest, PutFieldKeepsRoomForTheNul) {
  char field[6];
  std::memset(field, 'x', sizeof field);
  EXPECT_TRUE(PutField(field, sizeof field, "abcde"));
  EXPECT_EQ(std::memcmp(field, "abcde\0", 6), 0);
  EXPECT_FALSE(PutField(field, sizeof field, "abcdef"));
  EXPECT_EQ(std::memcmp(field, "abcde\0", 6), 0);   // untouched
  EXPECT_TRUE(PutField(field, sizeof field, "ab"));
  EXPECT_EQ(std::memcmp(field, "ab\0\0\0\0", 6), 0);
}

}  // namespace
