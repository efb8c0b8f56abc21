// The shell driven as two processes over one table: each sees the other's
// writes, and record locks conflict across them.
#include "platform/testing/tempdrive.h"
#include "tools/isamsh/shell.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// Checks the shell by feeding it scripts and comparing exit statuses and printed text. The locking
// test starts two child processes on one table and keeps them in step with marker files, which one
// script touches and the other waits for. The remaining tests run an isamshell inside the test
// process and search its output stream. All scripts live in a scratch directory per fixture,
// written as @ in their text.
extern char** environ;

namespace {

class IsamshTest : public ::testing::Test {
 protected:
  // With an empty path, @/T would become /T and the files would land in the root directory.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  // Replaces @ by the scratch directory.
  std::string script(const std::string& text) const {
    std::string out;
    for (char c : text) out += c == '@' ? dir_ : std::string(1, c);
    return out;
  }

  // Starts the shell on a script file, with standard output going to NAME.out for output() to read
  // later. The temporary ofstream closes at the end of its statement, so the script is complete on
  // disk before the child opens it. The caller must pass the pid to finish.
  pid_t spawn(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name + ".txt") << script(text);
    std::string out = dir_ + "/" + name + ".out";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string path = ISAMSH_PATH, arg = dir_ + "/" + name + ".txt";
    char* argv[] = {path.data(), arg.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }

  int finish(pid_t pid) {
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, 0), pid);
    // A child killed by a signal gives -1, which no exit status equals.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  std::string output(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name + ".out");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  plat_test::ScratchDir scratch_{"isamsh"};
  // Refers to a member of scratch_, so it has to stay declared after it.
  const std::string& dir_ = scratch_.path;
};

// The fields end at 4 + 12 = 16, the record length given to each build.
const char* const kLayout =
    "field id 0 4 long\n"
    "field name 4 12 char\n";

// The markers fix the order: a locks id 2, b fails on it with 107 but can still read it with test,
// a writes id 3, b reads it and writes id 4, a reads that and locks id 1. Then b waits for id 1
// while a writes id 5. Moving a touch or waitfile changes which process acts first and what the
// expects prove.
TEST_F(IsamshTest, TwoProcessesSeeEachOthersWritesAndLocks) {
  std::string a = std::string(kLayout) +
                  "build @/T 16 id\n"
                  "write id=1 name=Ann\n"
                  "write id=2 name=Bob\n"
                  "read equal+keep id=2\n"
                  "expect iserror 0\n"
                  "touch @/a_locked\n"
                  "waitfile @/b_tried\n"
                  "write id=3 name=Cyd\n"
                  "touch @/a_wrote\n"
                  "waitfile @/b_wrote\n"
                  "read equal id=4\n"
                  "expect result 0\n"
                  "expect record name=Dan\n"
                  "lock equal id=1\n"
                  "touch @/a_done\n"
                  // b waits for this lock; a writes once more meanwhile.
                  "waitfile @/b_waiting\n"
                  "sleep 100\n"
                  "write id=5 name=Eve\n"
                  "expect result 0\n"
                  "close\n";
  // b touches b_waiting just before its blocking read, so the marker alone cannot show that b is
  // already waiting; the sleep in a's script gives it time to get there.
  std::string b = std::string(kLayout) +
                  "waitfile @/a_locked\n"
                  "open @/T\n"
                  "read equal+test id=2\n"
                  "expect iserror 107\n"
                  "expect record name=Bob\n"
                  "rewrite id=2 name=Bea\n"
                  "expect iserror 107\n"
                  "delete id=2\n"
                  "expect iserror 107\n"
                  "touch @/b_tried\n"
                  "waitfile @/a_wrote\n"
                  "read equal id=3\n"
                  "expect result 0\n"
                  "expect record name=Cyd\n"
                  "write id=4 name=Dan\n"
                  "touch @/b_wrote\n"
                  "waitfile @/a_done\n"
                  "touch @/b_waiting\n"
                  "read equal+keep+wait id=1\n"
                  "expect iserror 0\n"
                  "expect record name=Ann\n"
                  "read equal id=5\n"
                  "expect result 0\n"
                  "rewrite id=2 name=Bea\n"
                  "expect result 0\n"
                  "check\n"
                  "expect result 0\n";
  // Both must be running before either is waited for, since each script waits for markers that the
  // other one touches.
  pid_t pa = spawn("a", a);
  pid_t pb = spawn("b", b);
  EXPECT_EQ(finish(pa), 0) << output("a");
  EXPECT_EQ(finish(pb), 0) << output("b");
}

TEST_F(IsamshTest, LinesPrintTheResultAndTheStatusVariables) {
  std::stringstream out;
  isamshell sh(out);
  std::istringstream in(script(std::string(kLayout) +
                               "build @/U 16 id\n"
                               "write id=7 name=\"Eve Ray\"\n"
                               "read first\n"
                               "read next\n"
                               "bogus\n"));
  EXPECT_EQ(sh.run(in), 1);  // the unknown command
  std::string text = out.str();
  // The echoed command and the printed record both carry the quotes again, although shsplit
  // removed them from the word.
  EXPECT_NE(text.find("write id=7 name=\"Eve Ray\": 0 isrecord=1 islength=0 iserror=0 isioerror=0\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("read first: 0 isrecord=1 islength=0 iserror=0 isioerror=0 | id=7 name=\"Eve Ray\"\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("read next: -1 isrecord=1 islength=0 iserror=110 (start or end file reached)"),
            std::string::npos) << text;
  EXPECT_NE(text.find("bogus: ! unknown command bogus"), std::string::npos) << text;
}

// Three writes make 3 slots and the delete leaves 2 live records, the numbers expected from the
// repair. The same repair command runs twice, before and after close, to get the refusal and then
// the rebuild.
TEST_F(IsamshTest, RepairRebuildsAClosedTableAndSaysWhatItKept) {
  std::stringstream out;
  isamshell sh(out);
  std::istringstream in(script(std::string(kLayout) +
                               "build @/U 16 id\n"
                               "write id=1 name=Ann\n"
                               "write id=2 name=Bob\n"
                               "write id=3 name=Cy\n"
                               "delete id=2\n"
                               "repair @/U\n"
                               "close\n"
                               "repair @/U\n"
                               "open @/U\n"
                               "check\n"
                               "repair\n"));
  EXPECT_EQ(sh.run(in), 1);  // the repair without a table
  std::string text = out.str();
  // Open: refused; closed: rebuilt.
  EXPECT_NE(text.find("repair " + dir_ + "/U: -1 isrecord=2 islength=0 iserror=113 (file is locked)"),
            std::string::npos) << text;
  EXPECT_NE(text.find("repair " + dir_ + "/U: 0 isrecord=2 islength=0 iserror=0 isioerror=0\n"
                      "  3 slots, 2 live records, 2 kept, 1 indexes rebuilt\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("  2 records, "), std::string::npos) << text;
  EXPECT_NE(text.find("repair: ! usage: repair TABLE"), std::string::npos) << text;
}

// A table of 305 records whose index has its inner separators out of
// order: list ends, with each record at most once.
TEST_F(IsamshTest, ListEndsOnADisorderedIndex) {
  std::string build = std::string(kLayout) + "build @/L 16 id\n";
  for (int id = 1; id <= 305; ++id) build += "write id=" + std::to_string(id) + " name=n\n";
  build += "close\n";
  {
    std::stringstream out;
    isamshell sh(out);
    std::istringstream in(script(build));
    ASSERT_EQ(sh.run(in), 0) << out.str();
  }
  std::fstream idx(dir_ + "/L.idx", std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(idx)), std::istreambuf_iterator<char>());
  int inner = 0;
  // Node n starts at (n - 1) * 1024; the scan begins with the second one and stops at the last
  // complete node.
  for (size_t n = 2; n * 1024 <= bytes.size(); ++n) {
    const char* b = bytes.data() + (n - 1) * 1024;
    if (b[1024 - 3] != 0 || b[1024 - 2] < 1) continue;   // B-tree nodes above the leaves
    // The seek is also needed because a file stream must be repositioned between reading and
    // writing.
    idx.seekp(static_cast<std::streamoff>((n - 1) * 1024 + 2));
    // Read with the high byte first, these bytes are 2147483632, far above the ids 1 to 305, so
    // the value is out of order wherever it lands.
    idx.write("\x7F\xFF\xFF\xF0", 4);
    ++inner;
  }
  idx.close();
  // Without a changed node the list would run over a sound index and the test would prove nothing.
  ASSERT_GT(inner, 0);
  std::stringstream out;
  isamshell sh(out);
  std::istringstream in(script(std::string(kLayout) + "open @/L\nlist\n"));
  // The status is left unchecked: the test asks that list ends and how much it prints, not that it
  // succeeds.
  sh.run(in);
  const std::string text = out.str();
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Two field lines, the open, at most one line a record, the count.
  EXPECT_LE(lines, 305u + 4) << text.substr(0, 2000);
  EXPECT_NE(text.find(" records\n"), std::string::npos) << text.substr(0, 2000);
}

}  // namespace
