// The builder's input checks: numbers, names, settings, passwords, bulk
// lines and repeated entries, all before any table is touched.
#include "tools/userdb/entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "messages/tcrypt.h"

namespace userdb {
namespace {

constexpr int32_t kKey = 4711;

// The refused texts fail at different steps. "256" and "-1" are well-formed numbers outside
// 0..255, the 20-digit one overflows long long and is caught by ERANGE, and the others fail the
// character check.
TEST(EntriesTest, Numbers) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"0", true, 0},     {"255", true, 255}, {"256", false, 0}, {"-1", false, 0},
               {"", false, 0},     {"1x", false, 0},   {" 1", false, 0},  {"-", false, 0},
               {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    int32_t v = -7;
    std::string err;
    EXPECT_EQ(ParseNumber(c.text, 0, 255, "group number", &v, &err), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(v, c.value);
    else EXPECT_NE(err.find("group number"), std::string::npos) << err;
  }
}

TEST(EntriesTest, GroupRecords) {
  GroupRec g;
  std::string err;
  ASSERT_TRUE(MakeGroup("7", "Morning class", &g, &err)) << err;
  GroupRec want = GroupRec::Template();
  want.GroupId = 7;
  std::strcpy(want.Name, "Morning class");
  // Comparing whole records also shows that MakeGroup changes nothing beyond the number and the
  // name.
  EXPECT_EQ(std::memcmp(&g, &want, sizeof g), 0);

  // These two lines mark the edge of the field: 23 bytes and the NUL still fit, 24 bytes do not.
  EXPECT_TRUE(MakeGroup("1", std::string(23, 'a'), &g, &err));
  EXPECT_FALSE(MakeGroup("1", std::string(24, 'a'), &g, &err));
  EXPECT_NE(err.find("too long"), std::string::npos) << err;
  EXPECT_FALSE(MakeGroup("1", "", &g, &err));
  EXPECT_FALSE(MakeGroup("1", "tab\there", &g, &err));
  EXPECT_FALSE(MakeGroup("300", "x", &g, &err));
  // err holds the message of the latest refusal, so this looks at group 300 only.
  EXPECT_NE(err.find("out of range 0..255"), std::string::npos) << err;
}

// "configallowed" is typed in lower case to show that case does not matter. QuestionNo to
// EvalCountdown count up from 4 to 8, so a table row that points at a neighbour's field would be
// noticed.
TEST(EntriesTest, LearnerRecordWithEverySetting) {
  UserRec u;
  std::string err;
  std::vector<std::string> settings = {
      "Password=secret", "configallowed=1", "Step=2",       "StartStep=2",    "Level=3",
      "QuestionNo=4",    "Tries=5",         "QuestionCount=6", "QuestionBase=7", "EvalCountdown=8",
      "ResumeState=1",   "Points=9",        "MaxPoints=10", "QuestionStart=11", "QuestionMode=2",
      "MaxStep=3"};
  ASSERT_TRUE(MakeUser("2", "3", "Jean Dupont", settings, kKey, &u, &err)) << err;
  EXPECT_EQ(u.Size, 148);
  EXPECT_EQ(u.GroupId, 2);
  EXPECT_EQ(u.UserId, 3);
  EXPECT_EQ(u.NameText(), "Jean Dupont");
  EXPECT_EQ(u.ConfigAllowed, 1);
  EXPECT_EQ(u.Step, 2);
  EXPECT_EQ(u.StartStep, 2);
  EXPECT_EQ(u.Level, 3);
  EXPECT_EQ(u.QuestionNo, 4);
  EXPECT_EQ(u.Tries, 5);
  EXPECT_EQ(u.QuestionCount, 6);
  EXPECT_EQ(u.QuestionBase, 7);
  EXPECT_EQ(u.EvalCountdown, 8);
  EXPECT_EQ(u.ResumeState, 1);
  EXPECT_EQ(u.Points, 9);
  EXPECT_EQ(u.MaxPoints, 10);
  EXPECT_EQ(u.QuestionStart, 11);
  EXPECT_EQ(u.QuestionMode, 2);
  EXPECT_EQ(u.MaxStep, 3);
  // No setting exists for Log, so it must still hold the template's value.
  EXPECT_EQ(u.Log, 0);
  // The password dialog unscrambles the stored text and compares it with
  // what was typed, upper-cased.
  std::string stored = u.PasswordBytes();
  // Scrambling keeps the length, six bytes for "secret", and the stored bytes differ from the
  // upper-cased text.
  EXPECT_EQ(stored.size(), 6u);
  EXPECT_NE(stored, "SECRET");
  TCrypt crypt(kKey);
  // Scramble under the same key gives the text back, upper-cased by putPassword before it was
  // stored.
  EXPECT_STREQ(crypt.Scramble(stored.data(), static_cast<uint32_t>(stored.size())), "SECRET");
  // Ties the list above to the settings table: a new row in kNumbers fails here until this test
  // sets it too.
  EXPECT_EQ(SettingNames().size(), settings.size());
}

TEST(EntriesTest, LearnerDefaultsAreTheTemplate) {
  UserRec u;
  std::string err;
  ASSERT_TRUE(MakeUser("1", "1", "A", {}, kKey, &u, &err));
  // Only the name is changed in the expected record, so group 1 and learner 1 must be the
  // template's own numbers.
  UserRec want = UserRec::Template();
  want.Name[0] = 'A';
  EXPECT_EQ(std::memcmp(&u, &want, sizeof u), 0);
}

// A name the identity check can never confirm is entered with a note.
TEST(EntriesTest, NamesTheIdentityCheckCannotConfirm) {
  // Twenty characters is the last length without a note and 21 the first with one. The last case
  // has both faults and checks how the two reasons are joined.
  struct Case {
    std::string name;
    const char* note;   // "" none
  } cases[] = {
      {"ANNA BERG", ""},
      {std::string(20, 'A'), ""},
      {"O'NEIL-2", ""},
      {"Anna Berg", "holds lower-case letters"},
      {std::string(21, 'A'), "is longer than 20 characters"},
      {std::string(22, 'a'), "holds lower-case letters and is longer than 20"},
  };
  for (const Case& c : cases) {
    UserRec u;
    std::string err;
    ASSERT_TRUE(MakeUser("1", "2", c.name, {}, kKey, &u, &err)) << err;
    std::string note = EntryNote(u);
    if (!*c.note) {
      EXPECT_EQ(note, "") << c.name;
      continue;
    }
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
    EXPECT_NE(note.find("learner 2 of group 1"), std::string::npos) << note;
  }
  // Only the learner's number decides here: group 0 with learner 1 gives no note, while learner 0
  // in group 1 does. 127 and 128 are the two sides of the upper limit.
  struct Numbers {
    const char* group;
    const char* user;
    bool note;
  } numbers[] = {{"1", "1", false}, {"127", "127", false}, {"0", "1", false},
                 {"1", "0", true},  {"1", "128", true},    {"5", "255", true}};
  for (const Numbers& c : numbers) {
    UserRec u;
    std::string err;
    // "ANN" is short and in upper case, so the name cannot cause a note of its own.
    ASSERT_TRUE(MakeUser(c.group, c.user, "ANN", {}, kKey, &u, &err)) << err;
    EXPECT_EQ(EntryNote(u).find("a user number outside 1..127") != std::string::npos, c.note)
        << c.user;
  }
  // One number just below the range 1..127 and one just above it.
  for (const char* id : {"0", "128"}) {
    GroupRec g;
    std::string err;
    ASSERT_TRUE(MakeGroup(id, "G", &g, &err)) << err;
    EXPECT_NE(EntryNote(g).find("a group number outside 1..127"), std::string::npos) << id;
  }
  for (size_t n : {20u, 21u}) {
    GroupRec g;
    std::string err;
    ASSERT_TRUE(MakeGroup("3", std::string(n, 'g'), &g, &err)) << err;
    // With 20 letters the note is empty and find gives npos; with 21 the note starts with this
    // text, at position 0. The lower-case letters do not matter for a group.
    EXPECT_EQ(EntryNote(g).find("group 3: the name"), n == 20 ? std::string::npos : 0) << n;
  }
}

TEST(EntriesTest, BadLearnerInput) {
  struct Case {
    const char *group, *id;
    // A std::string and not a pointer, because one case takes its name from a temporary whose text
    // is gone once the table is built.
    std::string name;
    std::vector<std::string> settings;
    const char* says;
  } cases[] = {
      {"256", "1", "A", {}, "group number"},
      {"1", "-1", "A", {}, "user number"},
      {"1", "1", std::string(24, 'n').c_str(), {}, "too long"},
      {"1", "1", "A", {"Level=4"}, "Level 4 is out of range 1..3"},
      {"1", "1", "A", {"Level=0"}, "Level"},
      {"1", "1", "A", {"QuestionCount=1024"}, "QuestionCount"},
      {"1", "1", "A", {"ResumeState=2"}, "ResumeState"},
      {"1", "1", "A", {"QuestionMode=40000"}, "QuestionMode"},
      {"1", "1", "A", {"Colour=3"}, "unknown setting"},
      {"1", "1", "A", {"Level"}, "Field=value"},
      {"1", "1", "A", {"Level=2", "LEVEL=3"}, "twice"},
      {"1", "1", "A", {"Password=" + std::string(22, 'p')}, "password is too long"},
      {"1", "1", "A", {"Password=two words"}, "printable"},
  };
  // Each case breaks one rule and must be refused with the words for that rule, so a refusal for
  // some other reason does not pass.
  for (const Case& c : cases) {
    UserRec u = UserRec::Template();
    std::string err;
    EXPECT_FALSE(MakeUser(c.group, c.id, c.name, c.settings, kKey, &u, &err)) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// The blanks around " 1 " must be dropped by the field splitting, since ParseNumber itself refuses
// " 1". The last line checks leading blanks and an upper-case entry word.
TEST(EntriesTest, BulkFile) {
  std::istringstream in(
      "\xEF\xBB\xBF# centre\r\n"   // a UTF-8 mark, as some editors write
      "\n"
      "group; 1 ;Morning class\n"
      "user;1;2; Ann ;Password=x;Level=2\n"
      "  GROUP;2;Evening\n");
  std::vector<Entry> e;
  std::string err;
  ASSERT_TRUE(ParseBulk(in, kKey, &e, &err)) << err;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[0].isGroup);
  EXPECT_EQ(e[0].group.NameText(), "Morning class");
  EXPECT_EQ(e[0].line, 3);
  EXPECT_FALSE(e[1].isGroup);
  EXPECT_EQ(e[1].user.NameText(), "Ann");
  EXPECT_EQ(e[1].user.Level, 2);
  EXPECT_EQ(e[2].group.GroupId, 2);
}

// Three of the cases start with a good line, so they also show that an entry read before the bad
// line is not handed out.
TEST(EntriesTest, BadBulkLinesRefuseTheWholeFile) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"group;1;A\nteacher;1;B\n", "line 2: unknown entry"},
      {"group;1\n", "line 1: a group line"},
      {"group;1;A\nuser;1;2\n", "line 2: a learner line"},
      {"group;1;A\nuser;1;999;B\n", "line 2: user number 999 is out of range"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::vector<Entry> e;
    std::string err;
    EXPECT_FALSE(ParseBulk(in, kKey, &e, &err)) << c.text;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_TRUE(e.empty());
  }
}

TEST(EntriesTest, RepeatedGroupsAndLearners) {
  // The helpers use EXPECT_TRUE because ASSERT_TRUE returns without a value and so cannot stand in
  // a lambda that returns an Entry.
  auto group = [](int32_t id, const char* name) {
    Entry e;
    e.isGroup = true;
    std::string err;
    EXPECT_TRUE(MakeGroup(std::to_string(id), name, &e.group, &err));
    return e;
  };
  auto user = [](int32_t g, int32_t id, const char* name) {
    Entry e;
    std::string err;
    EXPECT_TRUE(MakeUser(std::to_string(g), std::to_string(id), name, {}, kKey, &e.user, &err));
    return e;
  };
  // In the accepted case the learner of group 2 passes only because that group comes first, and
  // "Ann" may occur once in each group. In the last case the second group 4 clashes with the first
  // new one, not with a stored record.
  struct Case {
    std::vector<Entry> add;
    const char* says;   // nullptr: accepted
  } cases[] = {
      {{group(2, "B"), user(2, 1, "Ann"), user(1, 1, "Ann")}, nullptr},
      {{group(1, "Z")}, "group 1 exists already"},
      {{group(3, "A")}, "a group named \"A\" exists already"},
      {{user(1, 5, "Bob")}, "learner 5 of group 1 exists already"},
      {{user(1, 6, "Bob")}, "a learner named \"Bob\" exists already in group 1"},
      {{user(9, 1, "Eve")}, "group 9 does not exist"},
      {{group(4, "D"), group(4, "E")}, "group 4 exists already"},
  };
  for (const Case& c : cases) {
    // The lists are built anew for each case, because CheckAdditions adds to them.
    std::vector<GroupRec> groups{group(1, "A").group};
    std::vector<UserRec> users{user(1, 5, "Bob").user};
    std::string err;
    bool ok = CheckAdditions(&groups, &users, c.add, &err);
    if (!c.says) {
      EXPECT_TRUE(ok) << err;
      // One stored group and one new one make 2; one stored learner and two new ones make 3.
      EXPECT_EQ(groups.size(), 2u);
      EXPECT_EQ(users.size(), 3u);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace userdb
