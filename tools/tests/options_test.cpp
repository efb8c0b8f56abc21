// Every tool answers --help and -h with its usage on standard output and
// exit status 0, and refuses an option it does not have on standard error
// with exit status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Runs a program with its standard input closed; standard error goes to a
// file first so that neither pipe can fill while the other is read.
Outcome RunTool(const std::string& program, const std::vector<std::string>& args) {
  Outcome o;
  int out[2];
  if (::pipe(out) != 0) return o;
  char errName[] = "/tmp/tolmix-options-XXXXXX";
  int errFd = ::mkstemp(errName);
  if (errFd < 0) return o;
  ::unlink(errName);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(errFd, 2);
    ::close(0);
    ::close(out[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  o.out = Drain(out[0]);
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  ::lseek(errFd, 0, SEEK_SET);
  o.err = Drain(errFd);
  ::close(errFd);
  return o;
}

struct Tool {
  const char* name;
  const char* path;
  const char* usage;   // how the usage text starts
};

const Tool kTools[] = {
    {"tolmix-catalogue", CATALOGUE_PROGRAM, "usage: tolmix-catalogue"},
    {"tolmix-userdb", USERDB_PROGRAM, "usage: tolmix-userdb"},
    {"isamsh", ISAMSH_PROGRAM, "usage: isamsh"},
    {"tolmix-dataserver", DATASERVER_PROGRAM, "usage: tolmix-dataserver"},
};

TEST(ToolOptions, HelpGoesToStandardOutputAndSucceeds) {
  for (const Tool& t : kTools) {
    for (const char* flag : {"--help", "-h"}) {
      Outcome o = RunTool(t.path, {flag});
      EXPECT_EQ(o.status, 0) << t.name << " " << flag << ": " << o.err;
      EXPECT_EQ(o.out.rfind(t.usage, 0), 0u) << t.name << " " << flag << ": " << o.out;
      EXPECT_EQ(o.err, "") << t.name << " " << flag;
    }
  }
}

TEST(ToolOptions, UnknownOptionIsAnErrorWithStatusTwo) {
  for (const Tool& t : kTools) {
    for (const char* flag : {"--frobnicate", "-q"}) {
      Outcome o = RunTool(t.path, {flag});
      EXPECT_EQ(o.status, 2) << t.name << " " << flag;
      EXPECT_EQ(o.out, "") << t.name << " " << flag;
      EXPECT_NE(o.err.find(std::string("unknown option ") + flag), std::string::npos)
          << t.name << " " << flag << ": " << o.err;
    }
  }
}

}  // namespace
