// The local table class: path pieces, opening and building, the guard
// against rebuilding an existing table, and operations on a closed table.
#include "isam/table/ioisam.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "isam/isam.h"
#include "isam/table/records.h"
#include "platform/dospath.h"
#include "isam/tests/scratchdir.h"

namespace {

class IoIsamTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    dos_ = plat::DosPath(host_);
  }
  bool exists(const std::string& rel) const {
    struct stat st;
    return ::stat((host_ + "/" + rel).c_str(), &st) == 0;
  }
  ino_t inode(const std::string& rel) const {
    struct stat st;
    return ::stat((host_ + "/" + rel).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::string dos_;
};

TEST_F(IoIsamTest, OpenOfAMissingTableMakesNothing) {
  ioIsam t;
  std::string path = dos_ + "\\A\\B\\GROUP";
  EXPECT_EQ(t.Open(path.c_str(), ISINOUT), -1);
  EXPECT_EQ(t.Missing, 1);
  EXPECT_EQ(t.Handle, -1);
  EXPECT_EQ(iserror, ENOENT);
  EXPECT_FALSE(exists("A"));
  EXPECT_EQ(t.Open("", ISINOUT), -1);
  // Below a plain file no table can be.
  { std::ofstream((host_ + "/F").c_str()) << "x"; }
  t.Missing = 0;
  EXPECT_EQ(t.Open((dos_ + "\\F\\GROUP").c_str(), ISINOUT), -1);
  EXPECT_EQ(t.Missing, 1);
}

TEST_F(IoIsamTest, BuildCreatesDirectoriesAndSplitsThePath) {
  ioIsam t;
  t.Key.SetLayout(0);
  std::string path = dos_ + "\\A\\B\\GROUP.X";
  ASSERT_NE(t.OpenOrBuild(path.c_str(), GroupRec::Length, ISINOUT), -1) << iserror;
  EXPECT_EQ(t.Missing, 1);
  EXPECT_EQ(std::string(t.Path), dos_ + "\\A\\B\\GROUP");   // extension dropped
  EXPECT_EQ(std::string(t.Dir), dos_.substr(2) + "\\A\\B");
  EXPECT_EQ(std::string(t.Drive), dos_.substr(0, 2));
  EXPECT_EQ(std::string(t.Name), "GROUP");
  EXPECT_EQ(t.Mode, ISINOUT);
  EXPECT_EQ(t.RecordLength(), GroupRec::Length);
  EXPECT_TRUE(exists("A/B/GROUP.dat"));
  EXPECT_TRUE(exists("A/B/GROUP.idx"));
  EXPECT_EQ(t.Close(), 0);
  EXPECT_EQ(t.Handle, -1);
}

TEST_F(IoIsamTest, BuildNeedsAKeyPart) {
  ioIsam t;
  std::string path = dos_ + "\\T";
  EXPECT_EQ(t.OpenOrBuild(path.c_str(), 20, ISINOUT), -1);   // the constructor's key has no part
  EXPECT_FALSE(exists("T.dat"));
}

// An existing table is opened, never built again; another record length is
// refused and leaves it as it was.
TEST_F(IoIsamTest, AnExistingTableIsNeverRebuilt) {
  std::string path = dos_ + "\\USERS";
  {
    ioIsam t;
    t.Key.SetLayout(1);
    ASSERT_NE(t.OpenOrBuild(path.c_str(), UserRec::Length, ISINOUT), -1);
  }
  // A second name for the files: a rebuild would give the path a new file.
  ASSERT_EQ(::link((host_ + "/USERS.idx").c_str(), (host_ + "/keep.idx").c_str()), 0);
  ASSERT_EQ(::link((host_ + "/USERS.dat").c_str(), (host_ + "/keep.dat").c_str()), 0);

  ioIsam t;
  t.Key.SetLayout(1);
  ASSERT_NE(t.OpenOrBuild(path.c_str(), UserRec::Length, ISINOUT), -1) << iserror;
  EXPECT_EQ(t.Missing, 0);
  EXPECT_EQ(inode("USERS.idx"), inode("keep.idx"));
  EXPECT_EQ(inode("USERS.dat"), inode("keep.dat"));
  t.Close();

  EXPECT_EQ(t.OpenOrBuild(path.c_str(), GroupRec::Length, ISINOUT), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  EXPECT_EQ(t.Handle, -1);
  EXPECT_EQ(inode("USERS.idx"), inode("keep.idx"));
  EXPECT_EQ(inode("USERS.dat"), inode("keep.dat"));

  // A plain open takes any length; a checked read wants its own.
  ASSERT_NE(t.Open(path.c_str(), ISINPUT), -1);
  GroupRec g = GroupRec::Template();
  EXPECT_EQ(t.Read(&g, ISFIRST), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

TEST_F(IoIsamTest, ADirectoryInPlaceOfTheDataFileIsRefused) {
  ASSERT_EQ(::mkdir((host_ + "/T.dat").c_str(), 0700), 0);
  ioIsam t;
  t.Key.SetLayout(0);
  std::string path = dos_ + "\\T";
  EXPECT_EQ(t.OpenOrBuild(path.c_str(), 20, ISINOUT), -1);
  EXPECT_EQ(t.Missing, 0);
}

// A data file that cannot be examined is not taken for a missing one: the
// table beside it is left alone.
TEST_F(IoIsamTest, ADataFileThatCannotBeExaminedIsNotRebuilt) {
  ASSERT_EQ(::symlink("T.dat", (host_ + "/T.dat").c_str()), 0);   // a loop
  { std::ofstream((host_ + "/T.idx").c_str()) << "index"; }
  ioIsam t;
  t.Key.SetLayout(0);
  std::string path = dos_ + "\\T";
  EXPECT_EQ(t.OpenOrBuild(path.c_str(), 20, ISINOUT), -1);
  EXPECT_EQ(iserror, ELOOP);
  EXPECT_EQ(t.Missing, 0);
  std::ifstream in((host_ + "/T.idx").c_str());
  std::string text;
  in >> text;
  EXPECT_EQ(text, "index");
}

TEST_F(IoIsamTest, APathTooLongForItsPieceIsRefused) {
  ioIsam t;
  t.Key.SetLayout(0);
  std::string path = dos_ + "\\" + std::string(300, 'N');
  EXPECT_EQ(t.OpenOrBuild(path.c_str(), 20, ISINOUT), -1);
  EXPECT_EQ(iserror, ISEFNAME);
}

TEST_F(IoIsamTest, OpenRefusedForAccessIsRetriedReadOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the super-user";
  std::string path = dos_ + "\\G";
  {
    ioIsam t;
    t.Key.SetLayout(0);
    ASSERT_NE(t.OpenOrBuild(path.c_str(), GroupRec::Length, ISINOUT), -1);
  }
  for (const char* f : {"/G.idx", "/G.dat", "/G.lck"}) ::chmod((host_ + f).c_str(), 0444);
  ioIsam t;
  EXPECT_NE(t.Open(path.c_str(), ISINPUT), -1) << iserror;
  EXPECT_EQ(t.Mode, ISINPUT | ISNOLOCK);
}

struct Observed {
  bool open;
  isamCall* table;
};
std::vector<Observed> g_calls;
void observe(bool open, isamCall* table) { g_calls.push_back({open, table}); }

// Operations on a closed table: -1, no engine call, iserror kept, the
// observer told the table is closed.
TEST_F(IoIsamTest, OperationsOnAClosedTable) {
  ioIsam t;
  t.OnCall = observe;
  t.Key.SetLayout(0);
  g_calls.clear();
  iserror = 4242;
  char rec[96] = {};
  EXPECT_EQ(t.Read(rec, ISFIRST), -1);
  EXPECT_EQ(t.Rewrite(rec), -1);
  EXPECT_EQ(t.Start(0, rec, ISFIRST), -1);
  EXPECT_EQ(t.Flush(), -1);
  EXPECT_EQ(t.Close(), -1);
  EXPECT_EQ(iserror, 4242);
  EXPECT_EQ(t.LastError, 0);
  ASSERT_EQ(g_calls.size(), 5u);
  for (const Observed& o : g_calls) {
    EXPECT_FALSE(o.open);
    EXPECT_EQ(o.table, &t);
  }
  t.OnCall = nullptr;
}

TEST_F(IoIsamTest, KeysTheEngineCannotTakeAreRefused) {
  ioIsam t;
  t.Key.SetLayout(0);
  std::string path = dos_ + "\\K";
  ASSERT_NE(t.OpenOrBuild(path.c_str(), 64, ISINOUT), -1);
  char rec[64] = {};
  t.Key.Init(0);
  EXPECT_EQ(t.Start(0, rec, ISFIRST), -1);   // no part
  for (int i = 0; i < 9; ++i) t.Key.AddPart(static_cast<int16_t>(4 * i), 4, 2);
  iserror = 0;
  EXPECT_EQ(t.Start(0, rec, ISFIRST), -1);   // nine parts
  EXPECT_EQ(iserror, ISEBADKEY);
}

TEST_F(IoIsamTest, EraseTakesTheTableAway) {
  ioIsam t;
  t.Key.SetLayout(0);
  std::string path = dos_ + "\\E";
  ASSERT_NE(t.OpenOrBuild(path.c_str(), 20, ISINOUT), -1);
  EXPECT_EQ(t.Erase(""), 0);   // its own path, closed first
  EXPECT_EQ(t.Handle, -1);
  EXPECT_FALSE(exists("E.dat"));
  EXPECT_FALSE(exists("E.idx"));
  ioIsam fresh;
  EXPECT_EQ(fresh.Erase(""), -1);
}

// "/" separates path components as "\" does, also where the build makes the
// missing directories.
TEST_F(IoIsamTest, BuildMakesMissingDirectoriesWhateverTheSeparator) {
  const struct {
    const char* rel;
    const char* made;
  } cases[] = {
      {"/S1/NEW/USERS.X", "S1/NEW/USERS.dat"},
      {"\\S2/NEW\\USERS.X", "S2/NEW/USERS.dat"},
      {"/S3\\NEW/USERS.X", "S3/NEW/USERS.dat"},
  };
  for (const auto& c : cases) {
    ioIsam t;
    t.Key.SetLayout(0);
    const std::string path = dos_ + c.rel;
    EXPECT_NE(t.OpenOrBuild(path.c_str(), 148, ISINOUT), -1) << c.rel << ": " << iserror;
    EXPECT_TRUE(exists(c.made)) << c.rel;
  }
}

}  // namespace
