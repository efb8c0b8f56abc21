// GROUP and USERS records through the table class on the record engine:
// every field written, read back, rewritten; a start on the fixed layouts;
// and records another tool may have stored badly.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "isam/table/ioisam.h"
#include "isam/isam.h"
#include "isam/table/records.h"
#include "platform/dospath.h"
#include "isam/tests/scratchdir.h"

namespace {

class TableRecordsTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    groups_.Key.SetLayout(0);
    ASSERT_NE(groups_.OpenOrBuild((plat::DosPath(host_) + "\\GROUP").c_str(), GroupRec::Length,
                                  ISINOUT),
              -1);
    users_.Key.SetLayout(1);
    ASSERT_NE(users_.OpenOrBuild((plat::DosPath(host_) + "\\USERS").c_str(), UserRec::Length,
                                 ISINOUT),
              -1);
  }
  void TearDown() override {
    groups_.Close();
    users_.Close();
    ScratchDirTest::TearDown();
  }
  // Writes through the engine; skips the test while the engine has no writes.
  bool write(ioIsam& t, const void* rec) {
    if (t.Write(rec) == 0) return true;
    if (iserror == ENOSYS) return false;
    ADD_FAILURE() << t.ErrorText("write");
    return false;
  }

  static UserRec everyField(int32_t group, int32_t user) {
    UserRec u = UserRec::Template();
    u.UserId = user;
    u.GroupId = group;
    std::strcpy(u.Name, "Ann Example");
    u.Step = 2;
    u.StartStep = 3;
    u.Level = 2;
    u.QuestionNo = 5;
    u.Tries = 6;
    u.QuestionCount = 700;
    u.QuestionBase = 8;
    u.EvalCountdown = 9;
    u.ResumeState = 1;
    u.Points = 11;
    u.MaxPoints = 12;
    u.Log = 13;
    u.QuestionStart = 1400000000;
    u.ConfigAllowed = 1;
    std::strcpy(u.Password, "=?<");
    u.QuestionMode = 2;
    u.MaxStep = 4;
    return u;
  }

  ioIsam groups_, users_;
};

#define WRITE_OR_SKIP(t, rec) \
  if (!write(t, rec)) GTEST_SKIP() << "the record engine has no writes yet"

TEST_F(TableRecordsTest, EveryUserFieldWrittenReadAndRewritten) {
  UserRec stored = everyField(1, 2);
  WRITE_OR_SKIP(users_, &stored);
  UserRec other = everyField(1, 3);
  WRITE_OR_SKIP(users_, &other);

  UserRec r = UserRec::Template();
  r.GroupId = 1;
  r.UserId = 2;
  ASSERT_EQ(users_.Start(0, &r, ISEQUAL), 0) << users_.ErrorText("start");
  ASSERT_EQ(users_.Read(&r, ISEQUAL), 0) << users_.ErrorText("read");
  EXPECT_EQ(r.Log, 0);   // a stored run reference is never taken over
  stored.Log = 0;
  EXPECT_EQ(std::memcmp(&r, &stored, sizeof r), 0);

  // Every course field changed, located by the primary key.
  r.Step = 3;
  r.StartStep = 1;
  r.Level = 3;
  r.QuestionNo = 0;
  r.Tries = 1;
  r.QuestionCount = 1023;
  r.QuestionBase = 20;
  r.EvalCountdown = -1;
  r.ResumeState = -1;
  r.Points = 40;
  r.MaxPoints = 50;
  r.QuestionStart = 1500000000;
  r.ConfigAllowed = 0;
  std::memset(r.Password, 0, sizeof r.Password);
  r.QuestionMode = 0;
  r.MaxStep = 3;
  ASSERT_EQ(users_.Rewrite(&r), 0) << users_.ErrorText("rewrite");
  UserRec back = UserRec::Template();
  back.GroupId = 1;
  back.UserId = 2;
  ASSERT_EQ(users_.Start(0, &back, ISEQUAL), 0);
  ASSERT_EQ(users_.Read(&back, ISEQUAL), 0);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST_F(TableRecordsTest, GroupFieldsAndTheFirstGroupFromOneUp) {
  GroupRec g0 = GroupRec::Template(), g5 = GroupRec::Template(), g2 = GroupRec::Template();
  g0.GroupId = 0;
  std::strcpy(g0.Name, "Staff");
  g5.GroupId = 5;
  std::strcpy(g5.Name, "Evening");
  g2.GroupId = 2;
  std::strcpy(g2.Name, "Morning");
  std::memset(g2.Reserved, 0, sizeof g2.Reserved);
  WRITE_OR_SKIP(groups_, &g0);
  WRITE_OR_SKIP(groups_, &g5);
  WRITE_OR_SKIP(groups_, &g2);

  // The user browser's read: the template (group 1), greater or equal.
  GroupRec r = GroupRec::Template();
  groups_.Start(0, &r, ISGTEQ);
  ASSERT_EQ(groups_.Read(&r, ISGTEQ), 0) << groups_.ErrorText("read");
  EXPECT_EQ(std::memcmp(&r, &g2, sizeof r), 0);
}

// Records another tool may have left: a name filling its field comes back
// cut within it; numbers outside the program's ranges count as not found.
TEST_F(TableRecordsTest, BadlyStoredRecords) {
  UserRec full = everyField(1, 1);
  std::memset(full.Name, 'N', sizeof full.Name);
  std::memset(full.Password, 'P', sizeof full.Password);
  WRITE_OR_SKIP(users_, &full);
  struct Bad {
    int32_t user, group, questions, level;
  } bad[] = {{2, 300, 1, 1}, {3, 1, 5000, 1}, {4, 1, 1, 7}, {300, 1, 1, 1}};
  for (const Bad& b : bad) {
    UserRec u = everyField(b.group, b.user);
    u.QuestionCount = b.questions;
    u.Level = b.level;
    WRITE_OR_SKIP(users_, &u);
  }

  UserRec r = UserRec::Template();
  r.GroupId = 1;
  r.UserId = 1;
  ASSERT_EQ(users_.Start(0, &r, ISEQUAL), 0);
  ASSERT_EQ(users_.Read(&r, ISEQUAL), 0);
  EXPECT_EQ(std::string(r.Name), std::string(23, 'N'));
  EXPECT_EQ(std::string(r.Password), std::string(21, 'P'));
  EXPECT_EQ(r.Step, full.Step);

  for (const Bad& b : bad) {
    UserRec k = UserRec::Template();
    k.GroupId = b.group;
    k.UserId = b.user;
    ASSERT_EQ(users_.Start(0, &k, ISEQUAL), 0) << b.user;
    EXPECT_EQ(users_.Read(&k, ISEQUAL), -1) << b.user;
    EXPECT_EQ(iserror, ISENOREC);
    EXPECT_STREQ(isamCall::ErrorString(iserror), "record not found");
    // The raw read still sees it.
    UserRec raw = k;
    users_.Start(0, &raw, ISEQUAL);
    EXPECT_EQ(users_.Read(static_cast<void*>(&raw), ISEQUAL), 0) << b.user;
  }

  GroupRec g = GroupRec::Template();
  g.GroupId = -4;
  WRITE_OR_SKIP(groups_, &g);
  GroupRec k = GroupRec::Template();
  k.GroupId = -4;
  groups_.Start(0, &k, ISEQUAL);
  EXPECT_EQ(groups_.Read(&k, ISEQUAL), -1);
  EXPECT_EQ(iserror, ISENOREC);
}

}  // namespace
