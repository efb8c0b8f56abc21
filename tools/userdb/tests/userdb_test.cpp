// The table builder on the record engine: tables it makes, golden files,
// every record field through the table class, and refused input that leaves
// the tables as they were.
#include "platform/testing/tempdrive.h"
#include "tools/userdb/userdb.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "isam/ioisam.h"
#include "isam/isam.h"
#include "isam/issystem.h"
#include "platform/dospath.h"
#include "tools/userdb/cli.h"

namespace userdb {
namespace {

// The fixtures directory comes from the build as a macro. It holds the bulk file centre.txt and
// one golden file under each name in kTableFiles.
const std::string kFixtures = USERDB_FIXTURES;
const char* const kTableFiles[] = {"GROUP.dat", "GROUP.idx", "USERS.dat", "USERS.idx"};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The length test keeps compare from starting before the name's beginning. GROUP.lck passes, while
// a file called just .lck does not.
bool isLock(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".lck") == 0;
}

// Names the files whose bytes differ, rather than printing them.
std::string differing(const std::map<std::string, std::string>& a,
                      const std::map<std::string, std::string>& b) {
  // Two passes make the comparison work both ways. The first finds files that are missing from b
  // or have other bytes there, the second finds files that only b has. An empty result therefore
  // means the same set of files with the same bytes.
  std::string out;
  for (const auto& f : a)
    if (!b.count(f.first) || b.at(f.first) != f.second) out += f.first + " ";
  for (const auto& f : b)
    if (!a.count(f.first)) out += f.first + " ";
  return out;
}

// Fixture that drives the command line tool in a scratch directory of its own. run keeps the
// output of the latest command only, so a test has to look at out_ and err_ before it calls run,
// create, centre or expectConsistent again.
class UserDbTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no command is started with an
  // empty directory name.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  // Runs the tool on dir (the test's own by default).
  int run(std::vector<std::string> args, std::string dir = "") {
    // The options go in front of the test's own words, so run({"list"}) becomes --dir, the
    // directory, --key 4711, list. A test that passes its own --key therefore gives the later one.
    // The number must agree with the one EveryFieldThroughTheTableClass hands to MakeUser, or its
    // byte comparison fails.
    args.insert(args.begin(), {"--dir", dir.empty() ? dir_ : dir, "--key", "4711"});
    out_.str("");
    err_.str("");
    return userdb::Run(args, out_, err_);
  }
  // Creates the tables, or tells the caller to skip while the engine cannot.
  bool create(const std::string& dir = "") {
    // One failure alone counts as a reason to skip: the engine saying that a function is not
    // implemented. Any other message is recorded as a test failure first, and the skip that
    // follows does not hide it.
    if (run({"create"}, dir) == kExitOk) return true;
    EXPECT_NE(err_.str().find("Function not implemented"), std::string::npos) << err_.str();
    return false;
  }
  // Returns false only when the tables could not be created. A failed load is recorded as a
  // failure but still gives true, so the test goes on and its later checks may fail as well.
  bool centre(const std::string& dir = "") {
    if (!create(dir)) return false;
    EXPECT_EQ(run({"load", kFixtures + "/centre.txt"}, dir), kExitOk) << err_.str();
    return true;
  }
  // Every table file of the directory with its bytes (the lock files hold
  // the engine's run-time state, not the tables).
  std::map<std::string, std::string> files(const std::string& dir = "") const {
    std::string d = dir.empty() ? dir_ : dir;
    std::map<std::string, std::string> m;
    // A directory that cannot be opened gives an empty map. Only regular files are taken, so
    // subdirectories such as again or copy1 stay out, but bulk text files that a test puts beside
    // the tables are included.
    if (DIR* h = opendir(d.c_str())) {
      while (dirent* e = readdir(h))
        if (e->d_type == DT_REG && !isLock(e->d_name)) m[e->d_name] = slurp(d + "/" + e->d_name);
      closedir(h);
    }
    return m;
  }
  // Runs a command itself and so replaces the text in out_ and err_. Messages of the command under
  // test must be checked before this call.
  void expectConsistent() {
    EXPECT_EQ(run({"check"}), kExitOk) << out_.str() << err_.str();
  }

  // scratch_ has to stay declared before dir_, because members are initialised in the order of
  // declaration and dir_ refers into scratch_.
  plat_test::ScratchDir scratch_{"userdb"};
  const std::string& dir_ = scratch_.path;
  std::ostringstream out_, err_;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body.
#define CREATE_OR_SKIP(call) \
  if (!(call)) GTEST_SKIP() << "the record engine cannot build these tables yet"

TEST_F(UserDbTest, CreateMakesBothTablesOnce) {
  CREATE_OR_SKIP(create());
  for (const char* f : kTableFiles) EXPECT_EQ(files().count(f), 1u) << f;
  expectConsistent();
  // The snapshot is taken before the second create, so the comparison shows that a refused create
  // left the table bytes alone.
  auto before = files();
  EXPECT_EQ(run({"create"}), kExitRefused);
  EXPECT_NE(err_.str().find("exists already"), std::string::npos) << err_.str();
  EXPECT_EQ(differing(files(), before), "");
}

TEST_F(UserDbTest, SameInputGivesTheGoldenFiles) {
  CREATE_OR_SKIP(centre());
  // The same input is loaded into a second directory, which this test does not make beforehand.
  // Comparing the two runs shows whether anything that varies from run to run gets into the bytes.
  // Comparing with the golden files shows whether the format itself has moved.
  std::string again = dir_ + "/again";
  ASSERT_TRUE(centre(again));
  auto first = files(), second = files(again);
  for (const char* f : kTableFiles) {
    EXPECT_TRUE(first[f] == second[f]) << f << " differs between two runs";
    EXPECT_TRUE(first[f] == slurp(kFixtures + "/" + f)) << f << " differs from its golden file";
  }
  expectConsistent();
}

TEST_F(UserDbTest, ListShowsGroupsInNumberOrderWithTheirLearners) {
  CREATE_OR_SKIP(centre());
  ASSERT_EQ(run({"list"}), kExitOk) << err_.str();
  // The whole text is compared, so a change to the listing's layout has to be made here too. A
  // password or the config right appears only as a mark, and Points=14/20 is Points followed by
  // MaxPoints.
  EXPECT_EQ(out_.str(),
            "group 0: Trainers\n"
            "  user 1: Trainer One [password] [config]  Step=1 StartStep=1 Level=1 QuestionNo=0 "
            "QuestionCount=0 ResumeState=0 Points=0/0 MaxStep=1\n"
            "group 1: Morning class\n"
            "  user 1: Anna Berg [password]  Step=1 StartStep=1 Level=1 QuestionNo=0 "
            "QuestionCount=0 ResumeState=0 Points=0/0 MaxStep=1\n"
            "  user 2: Bert Cole  Step=1 StartStep=1 Level=1 QuestionNo=0 "
            "QuestionCount=0 ResumeState=0 Points=0/0 MaxStep=1\n"
            "  user 3: Chloe Dunn [password]  Step=1 StartStep=1 Level=2 QuestionNo=0 "
            "QuestionCount=0 ResumeState=0 Points=0/0 MaxStep=1\n"
            "group 2: Evening class\n"
            "  user 1: Dora Eck [config]  Step=1 StartStep=1 Level=1 QuestionNo=0 "
            "QuestionCount=0 ResumeState=0 Points=0/0 MaxStep=1\n"
            "  user 7: Emil Faure  Step=2 StartStep=2 Level=3 QuestionNo=3 "
            "QuestionCount=12 ResumeState=1 Points=14/20 MaxStep=2\n");
}

// The program's reads on tables the builder made: every field as entered,
// a rewrite of the course fields, and the other index.
TEST_F(UserDbTest, EveryFieldThroughTheTableClass) {
  CREATE_OR_SKIP(centre());
  // Builds the record that centre.txt should have produced for learner 7 of group 2, with the same
  // key number that run passes. The comparison below covers the whole struct, so fields the
  // listing does not show count too.
  UserRec want;
  std::string err;
  ASSERT_TRUE(MakeUser("2", "7", "Emil Faure",
                       {"Step=2", "StartStep=2", "MaxStep=2", "ResumeState=1", "QuestionCount=12",
                        "QuestionNo=3", "QuestionBase=5", "Points=14", "MaxPoints=20",
                        "EvalCountdown=4", "QuestionMode=1", "Tries=2",
                        "QuestionStart=1700000000", "Level=3"},
                       4711, &want, &err));
  UserDb db(dir_);
  ioIsam users;
  // The layout is chosen before the open. Layout 1 is the learners' primary index, group number
  // and then user number, so both fields are set before Start looks for an equal key.
  users.Key.SetLayout(1);
  ASSERT_NE(users.Open(db.UsersPath().c_str(), ISINOUT), -1) << users.ErrorText("open");
  UserRec r = UserRec::Template();
  r.GroupId = 2;
  r.UserId = 7;
  ASSERT_EQ(users.Start(0, &r, ISEQUAL), 0) << users.ErrorText("start");
  ASSERT_EQ(users.Read(&r, ISEQUAL), 0) << users.ErrorText("read");
  EXPECT_EQ(std::memcmp(&r, &want, sizeof r), 0);

  // The key fields and the name are left alone, so the record keeps its place in both indexes.
  // QuestionStart is changed as well, although the listing does not print it.
  r.Step = 1;
  r.Points = 15;
  r.MaxPoints = 21;
  r.QuestionStart = 1700000100;
  ASSERT_EQ(users.Rewrite(&r), 0) << users.ErrorText("rewrite");
  // The Reset command's index: user number alone, lowest from 1 up.
  users.Key.SetLayout(0);
  // User number 1 occurs in groups 0, 1 and 2, so this index holds it three times. The test asks
  // for the number alone and leaves open which group's record comes first.
  UserRec low = UserRec::Template();
  ASSERT_EQ(users.Start(0, &low, ISGTEQ), 0) << users.ErrorText("start");
  ASSERT_EQ(users.Read(&low, ISGTEQ), 0);
  EXPECT_EQ(low.UserId, 1);
  users.Close();

  ioIsam groups;
  groups.Key.SetLayout(0);
  ASSERT_NE(groups.Open(db.GroupPath().c_str(), ISINPUT), -1);
  GroupRec g = GroupRec::Template();
  groups.Start(0, &g, ISGTEQ);
  ASSERT_EQ(groups.Read(&g, ISGTEQ), 0);
  // centre.txt has a group 0 as well, yet group 1 is expected: the search starts at the template's
  // own group number and not at the beginning of the index.
  GroupRec gwant;
  ASSERT_TRUE(MakeGroup("1", "Morning class", &gwant, &err));
  EXPECT_EQ(std::memcmp(&g, &gwant, sizeof g), 0);
  groups.Close();

  ASSERT_EQ(run({"list"}), kExitOk);
  // Step, Points and MaxPoints show the rewritten values, while StartStep=2 and the rest are still
  // as loaded. A rewrite that lost untouched fields would fail here.
  EXPECT_NE(out_.str().find("user 7: Emil Faure  Step=1 StartStep=2 Level=3 QuestionNo=3 "
                            "QuestionCount=12 ResumeState=1 Points=15/21"),
            std::string::npos)
      << out_.str();
  expectConsistent();
}

TEST_F(UserDbTest, RemovingLearnersAndGroups) {
  CREATE_OR_SKIP(centre());
  // Both learners of group 2 have to go first, since remove-group refuses a group that still has
  // members.
  EXPECT_EQ(run({"remove-user", "2", "7"}), kExitOk) << err_.str();
  EXPECT_EQ(run({"remove-user", "2", "1"}), kExitOk) << err_.str();
  EXPECT_EQ(run({"remove-group", "2"}), kExitOk) << err_.str();
  expectConsistent();
  ASSERT_EQ(run({"list"}), kExitOk);
  EXPECT_EQ(out_.str().find("Evening"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("Morning"), std::string::npos) << out_.str();
  // A group number freed can be taken again.
  EXPECT_EQ(run({"add-group", "2", "Evening class"}), kExitOk) << err_.str();
  expectConsistent();
}

// Each kind of bad input: a clear message, and the tables byte for byte as
// they were, consistent by the checker.
TEST_F(UserDbTest, BadInputChangesNothing) {
  CREATE_OR_SKIP(centre());
  std::string bulk = dir_ + "/bulk.txt";
  {
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before the tool reads them. The first two lines are good and the third is not: the load must
    // be refused whole, without leaving group 5 behind.
    std::ofstream(bulk) << "group;5;Weekend\nuser;5;1;Gus Hale\nuser;5;2;Ida Jung;Level=9\n";
  }
  std::string dupInBulk = dir_ + "/dup.txt";
  {
    std::ofstream(dupInBulk) << "group;6;Night\nuser;6;1;Kai Lund\nuser;1;2;Lea Moor\n";
  }
  // One command line, the exit code it must give and a piece of its message. Input with a bad
  // value or a conflict gives kExitRefused, while a wrong number of arguments or an unknown
  // command gives kExitUsage. A group number that is not a number counts as refused.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"add-group", "1", "Other"}, kExitRefused, "group 1 exists already"},
      {{"add-group", "9", "Morning class"}, kExitRefused, "a group named \"Morning class\""},
      {{"add-group", "256", "Big"}, kExitRefused, "group number 256 is out of range 0..255"},
      {{"add-group", "9", std::string(24, 'x')}, kExitRefused, "is too long"},
      {{"add-user", "1", "2", "Someone"}, kExitRefused, "learner 2 of group 1 exists already"},
      {{"add-user", "1", "9", "Bert Cole"}, kExitRefused, "a learner named \"Bert Cole\""},
      {{"add-user", "1", "256", "Nina"}, kExitRefused, "user number 256 is out of range"},
      {{"add-user", "8", "1", "Nina"}, kExitRefused, "group 8 does not exist"},
      {{"add-user", "1", "9", std::string(24, 'n')}, kExitRefused, "is too long"},
      {{"add-user", "1", "9", "Nina", "Level=4"}, kExitRefused, "Level 4 is out of range 1..3"},
      {{"add-user", "1", "9", "Nina", "QuestionCount=5000"}, kExitRefused, "QuestionCount"},
      {{"add-user", "1", "9", "Nina", "Password=" + std::string(22, 'p')}, kExitRefused,
       "password is too long"},
      {{"load", bulk}, kExitRefused, "bulk.txt:3: error: Level 9 is out of range"},
      {{"load", dupInBulk}, kExitRefused, "dup.txt:3: error: learner 2 of group 1 exists already"},
      {{"load", dir_ + "/none.txt"}, kExitRefused, "cannot open the bulk file"},
      {{"remove-user", "1", "9"}, kExitRefused, "learner 9 of group 1 does not exist"},
      {{"remove-group", "1"}, kExitRefused, "group 1 still has 3 learner(s)"},
      {{"remove-group", "9"}, kExitRefused, "group 9 does not exist"},
      {{"remove-group", "x"}, kExitRefused, "group number \"x\" is not a number"},
      {{"add-user", "1", "9"}, kExitUsage, "wrong number of arguments"},
      {{"rename"}, kExitUsage, "unknown command"},
  };
  // Taken after both bulk files are written, because files() picks them up too and they would
  // otherwise show as differences.
  auto before = files();
  for (const Case& c : cases) {
    // Names the command in the failure messages, since all cases share the same assertions.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(run(c.args), c.code);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_EQ(differing(files(), before), "");
    expectConsistent();
  }
}

TEST_F(UserDbTest, ATableOfAnotherRecordLengthIsRefused) {
  ioIsam t;
  t.Key.SetLayout(0);
  UserDb db(dir_);
  // GROUP is built by hand with records of 40 bytes, while USERS gets its proper length. Both
  // tables exist, so the refusal can come from nothing but the length of GROUP.
  ASSERT_NE(t.OpenOrBuild(db.GroupPath().c_str(), 40, ISINOUT), -1);
  t.Close();
  t.Key.SetLayout(1);
  ASSERT_NE(t.OpenOrBuild(db.UsersPath().c_str(), UserRec::Length, ISINOUT), -1);
  t.Close();
  auto before = files();
  EXPECT_EQ(run({"add-group", "3", "Third"}), kExitRefused);
  EXPECT_NE(err_.str().find("holds records of 40 bytes, not 96"), std::string::npos) << err_.str();
  EXPECT_EQ(differing(files(), before), "");
}

// Records another tool left: the check names each problem; the program's
// checked reads pass over them.
TEST_F(UserDbTest, CheckFindsBadlyStoredRecords) {
  CREATE_OR_SKIP(centre());
  UserDb db(dir_);
  {
    // The inner block ends the life of this ioIsam before check opens the tables. Write goes
    // through the engine, so the indexes stay right and only the content of the record is bad.
    ioIsam users;
    users.Key.SetLayout(1);
    ASSERT_NE(users.Open(db.UsersPath().c_str(), ISINOUT), -1);
    UserRec r = UserRec::Template();
    r.GroupId = 9;   // no such group
    r.UserId = 4;
    r.Level = 7;
    std::memset(r.Name, 'Z', sizeof r.Name);
    ASSERT_EQ(users.Write(&r), 0) << users.ErrorText("write");
    // Start finds the key, but the read that takes a UserRec pointer reports ISENOREC, as if the
    // record were not there. The builder's scan and find pass a void pointer instead and so see
    // such records.
    UserRec k = r;
    ASSERT_EQ(users.Start(0, &k, ISEQUAL), 0);
    EXPECT_EQ(users.Read(&k, ISEQUAL), -1);
    EXPECT_EQ(iserror, ISENOREC);
  }
  EXPECT_EQ(run({"check"}), kExitRefused);
  const std::string out = out_.str();
  EXPECT_NE(out.find("USERS: learner 4 of group 9: number, question count or level out of range"),
            std::string::npos) << out;
  EXPECT_NE(out.find("USERS: learner 4 of group 9: name without its terminating NUL"),
            std::string::npos) << out;
  EXPECT_NE(out.find("USERS: group 9 does not exist"), std::string::npos) << out;
  // One problem each for the level of 7, the name filled to its last byte and the missing group 9.
  EXPECT_NE(err_.str().find("3 problem(s) found"), std::string::npos) << err_.str();
}

// A write that fails half-way through a bulk load, at every file write in
// turn: the entries written before it are taken out again, and the engine
// leaves the failed write itself undone wherever it fails.
#ifdef TOLMIX_FAULT_SEAM
TEST_F(UserDbTest, AFailedWriteTakesTheLoadBack) {
  CREATE_OR_SKIP(centre());
  std::string bulk = dir_ + "/more.txt";
  {
    // Four entries, a new group with two learners and one learner for an existing group, so a
    // failure can fall after a group, after a learner or before any entry was written.
    std::ofstream(bulk) << "group;5;Weekend\nuser;5;1;Gus Hale\nuser;5;2;Ida Jung\nuser;1;9;Jo Kent\n";
  }
  std::vector<GroupRec> groups0, groups;
  std::vector<UserRec> users0, users;
  std::string err;
  ASSERT_TRUE(UserDb(dir_).ReadAll(&groups0, &users0, &err)) << err;
  int failed = 0;
  // Four engine writes, each of several file writes.
  for (long nth = 1; nth < 100; ++nth) {
    SCOPED_TRACE(nth);
    // Each fault on its own copy of the tables.
    const std::string copy = dir_ + "/copy" + std::to_string(nth);
    ASSERT_EQ(::mkdir(copy.c_str(), 0700), 0);
    for (const char* f : kTableFiles) std::ofstream(copy + "/" + f, std::ios::binary) << slurp(dir_ + "/" + f);
    // Armed after the copy is made and taken off right after the load, so that neither ReadAll nor
    // check below meets the fault.
    issystem_fault(ISO_WRITE, nth, EIO);
    int rc = run({"load", bulk}, copy);
    issystem_nofaults();
    if (rc == kExitOk) break;   // past the last write
    ++failed;
    EXPECT_NE(err_.str().find("Input/output error"), std::string::npos) << err_.str();
    ASSERT_TRUE(UserDb(copy).ReadAll(&groups, &users, &err)) << err;
    // The counts show that the entries were taken out again, and the check that follows shows that
    // trees and slots still agree.
    EXPECT_EQ(groups.size(), groups0.size());
    EXPECT_EQ(users.size(), users0.size());
    EXPECT_EQ(run({"check"}, copy), kExitOk) << out_.str() << err_.str();
  }
  // Four entries need at least one file write each, so there are at least four failures. Had all
  // 99 rounds failed, the loop would have run out without reaching a load that succeeds.
  EXPECT_GE(failed, 4);
  EXPECT_LT(failed, 99);
}
#endif  // TOLMIX_FAULT_SEAM

// A table the check finds damaged is rebuilt from its records: a learner
// whose slot says deleted while an index still names it goes, the rest
// stays, and the check finds nothing more.
TEST_F(UserDbTest, RepairRebuildsWhatTheCheckFindsDamaged) {
  CREATE_OR_SKIP(centre());
  ASSERT_EQ(run({"list"}), kExitOk);
  const std::string before = out_.str();
  std::vector<GroupRec> groups;
  std::vector<UserRec> users;
  std::string err;
  ASSERT_TRUE(UserDb(dir_).ReadAll(&groups, &users, &err)) << err;
  ASSERT_GE(users.size(), 2u);
  {
    // The first slot's marker: deleted.
    std::fstream f(dir_ + "/USERS.dat", std::ios::in | std::ios::out | std::ios::binary);
    // The marker is the byte straight after a record's own bytes, so the first slot's marker lies
    // at offset UserRec::Length.
    f.seekp(UserRec::Length);
    f.put('\0');
  }
  EXPECT_EQ(run({"check"}), kExitRefused);
  // The two outputs are joined, so the test does not depend on which of them names the table.
  EXPECT_NE((out_.str() + err_.str()).find("USERS"), std::string::npos) << out_.str() << err_.str();

  ASSERT_EQ(run({"repair"}), kExitOk) << err_.str();
  // With the 3 groups and 6 learners of centre.txt, the USERS line reads 6 slots, 5 live records,
  // 5 kept. Comparing the whole output also shows that no "left out" line was printed.
  const std::string n = std::to_string(users.size()), m = std::to_string(users.size() - 1),
                    g = std::to_string(groups.size());
  EXPECT_EQ(out_.str(), "GROUP: " + g + " slots, " + g + " live records, " + g + " kept, 1 indexes rebuilt\n" +
                            "USERS: " + n + " slots, " + m + " live records, " + m + " kept, 2 indexes rebuilt\n");
  expectConsistent();
  std::vector<GroupRec> groups2;
  std::vector<UserRec> users2;
  ASSERT_TRUE(UserDb(dir_).ReadAll(&groups2, &users2, &err)) << err;
  EXPECT_EQ(groups2.size(), groups.size());
  EXPECT_EQ(users2.size(), users.size() - 1);
  ASSERT_EQ(run({"list"}), kExitOk);
  EXPECT_NE(out_.str(), before);

  // Tables in use, or missing, are not repaired.
  {
    ioIsam program;
    // Repair takes GROUP first, which is free, and is refused at USERS, which this handle holds.
    ASSERT_NE(program.Open(UserDb(dir_).UsersPath().c_str(), ISINOUT), -1);
    auto held = files();
    EXPECT_EQ(run({"repair"}), kExitRefused);
    EXPECT_NE(err_.str().find("USERS: not repaired: file is locked (113)"), std::string::npos) << err_.str();
    program.Close();
  }
  EXPECT_EQ(run({"repair"}, dir_ + "/none"), kExitRefused);
  EXPECT_NE(err_.str().find("GROUP does not exist"), std::string::npos) << err_.str();
}

// While the program has the tables open, the builder changes nothing.
TEST_F(UserDbTest, TablesInUseAreLeftAlone) {
  CREATE_OR_SKIP(centre());
  UserDb db(dir_);
  ioIsam program;
  // The program's own open is not exclusive, but the builder asks for an exclusive one to change
  // anything, so holding USERS alone is enough to stop it.
  ASSERT_NE(program.Open(db.UsersPath().c_str(), ISINOUT), -1);
  auto before = files();
  EXPECT_EQ(run({"add-user", "1", "9", "Nina"}), kExitRefused);
  EXPECT_NE(err_.str().find("USERS : "), std::string::npos) << err_.str();
  EXPECT_EQ(run({"remove-user", "1", "1"}), kExitRefused);
  EXPECT_EQ(differing(files(), before), "");
  program.Close();
  // The same command succeeds once the table is closed, which shows that the open table was the
  // cause of the refusal.
  EXPECT_EQ(run({"add-user", "1", "9", "Nina"}), kExitOk) << err_.str();
}

TEST_F(UserDbTest, MissingTablesAreReportedNotMade) {
  EXPECT_EQ(run({"list"}), kExitRefused);
  EXPECT_NE(err_.str().find("GROUP does not exist; make the tables with create first"),
            std::string::npos)
      << err_.str();
  // files() leaves lock files out, so this speaks of the table files alone.
  EXPECT_TRUE(files().empty());
}

// Tables that can only be read are refused for a change, not half-opened.
TEST_F(UserDbTest, ReadOnlyTablesAreListedButNotChanged) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the super-user";
  CREATE_OR_SKIP(centre());
  // The lock files are made read-only too, so that the open for a change has to fall back to its
  // mode without a lock, which the builder then refuses.
  for (const char* f : {"GROUP.dat", "GROUP.idx", "GROUP.lck", "USERS.dat", "USERS.idx", "USERS.lck"})
    ::chmod((dir_ + "/" + f).c_str(), 0444);
  auto before = files();
  EXPECT_EQ(run({"add-group", "9", "Night"}), kExitRefused);
  EXPECT_NE(err_.str().find("cannot be written"), std::string::npos) << err_.str();
  EXPECT_EQ(differing(files(), before), "");
  EXPECT_EQ(run({"list"}), kExitOk) << err_.str();
}

TEST_F(UserDbTest, ANameTheIdentityCheckCannotConfirmIsEnteredWithANote) {
  CREATE_OR_SKIP(centre());
  // An upper-case name passes without a note. Otto is entered as well and also gives kExitOk, so
  // the note on the error stream is the one sign of the difference.
  EXPECT_EQ(run({"add-user", "1", "9", "NINA"}), kExitOk) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(run({"add-user", "1", "10", "Otto"}), kExitOk) << err_.str();
  EXPECT_NE(err_.str().find("note: learner 10 of group 1: the name \"Otto\" holds lower-case"),
            std::string::npos)
      << err_.str();
}

TEST_F(UserDbTest, CommandLineOptions) {
  EXPECT_EQ(run({"--key", "123", "list"}), kExitUsage);   // the later --key wins; 3 digits
  EXPECT_NE(err_.str().find("--key takes four decimal digits"), std::string::npos);
  // From here Run is called directly, without the --dir and --key that run puts in front, so that
  // the help text, an unknown option and an empty command line are tested by themselves.
  std::ostringstream out, err;
  EXPECT_EQ(userdb::Run({"--help"}, out, err), kExitOk);
  EXPECT_NE(out.str().find("usage: tolmix-userdb"), std::string::npos);
  EXPECT_EQ(userdb::Run({"--frob", "x", "list"}, out, err), kExitUsage);
  EXPECT_EQ(userdb::Run({}, out, err), kExitUsage);
}

}  // namespace
}  // namespace userdb
