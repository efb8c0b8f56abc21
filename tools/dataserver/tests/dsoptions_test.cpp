// The program's command line: the directory, port and address, and the
// settings of the workers and the limits, each at its bounds.
#include "tools/dataserver/dsoptions.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "tools/dataserver/dslog.h"

namespace {

// Calls ds::ParseOptions the way main would: the program name goes in front as argv[0], and a null
// pointer that the count leaves out ends argv. args is a copy, so the char pointers into its
// strings last through the call and the caller's lists stay unchanged.
bool Parse(std::vector<std::string> args, ds::Options* o, std::string* error) {
  args.insert(args.begin(), "tolmix-dataserver");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return ds::ParseOptions(static_cast<int>(args.size()), argv.data(), o, error);
}

TEST(DataServerOptions, SettingsAreTakenWithinTheirBoundsOnly) {
  ds::Options o;
  std::string error;
  ASSERT_TRUE(Parse({"/srv/data"}, &o, &error)) << error;
  EXPECT_EQ(o.dir, "/srv/data");
  EXPECT_EQ(o.port, 7070);
  EXPECT_EQ(o.address, "127.0.0.1");
  EXPECT_EQ(o.workers, 1);
  EXPECT_EQ(o.limits.maxConnections, 1024);
  EXPECT_EQ(o.limits.maxUnidentified, 256);

  // Both spellings are mixed here, "--flag value" and "--flag=value". 64 workers, a block of 3600,
  // an upload of 1024 and port 65535 are the last values taken: the refused list has 65, 3601,
  // 1023 and 65536.
  ASSERT_TRUE(Parse({"--workers", "64", "--max-connections=10", "--max-unidentified", "20", "--idle", "1",
                     "--block=3600", "--max-upload", "1024", "d", "65535", "0.0.0.0"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.workers, 64);
  EXPECT_EQ(o.limits.maxConnections, 10);
  EXPECT_EQ(o.limits.maxUnidentified, 10);   // never more than the connections
  EXPECT_EQ(o.limits.idleSeconds, 1);
  EXPECT_EQ(o.limits.blockSeconds, 3600);
  EXPECT_EQ(o.limits.maxUpload, 1024u);
  EXPECT_EQ(o.port, 65535);
  EXPECT_EQ(o.address, "0.0.0.0");

  for (const char* flag : {"--help", "-h"}) {
    ds::Options h;
    ASSERT_TRUE(Parse({flag}, &h, &error));
    EXPECT_TRUE(h.help);
  }
  // Searching backwards from position 0 can only match at the very start, so this tests a prefix.
  EXPECT_EQ(ds::Usage().rfind("usage: tolmix-dataserver ", 0), 0u);
  ASSERT_FALSE(Parse({"--frobnicate"}, &o, &error));
  EXPECT_EQ(error, "unknown option --frobnicate");

  const std::vector<std::vector<std::string>> refused = {
      {},
      {"d", "65536"},
      {"d", "-1"},
      {"d", "7070", "a", "b"},
      {"--workers", "0", "d"},
      {"--workers", "65", "d"},
      {"--max-connections", "0", "d"},
      {"--idle", "x", "d"},
      {"--block", "3601", "d"},
      {"--max-upload", "1023", "d"},
      {"--workers"},
      {"--unknown", "1", "d"},
      {"-q", "d"},
  };
  for (const auto& args : refused) {
    ds::Options r;
    // Cleared so that the message of the case before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(Parse(args, &r, &error)) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(error.empty());
  }
}

// The log in whole-line batches of at most PIPE_BUF bytes, nothing lost at
// the forced flush.
TEST(DataServerLog, LinesGoOutInWholeBatchesAndNoneIsLost) {
  // A socket that keeps each write a message of its own.
  int p[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, p), 0);
  std::string sent;
  {
    // With an hour between flushes, the unforced one below is not due.
    ds::BufferedLog log(p[1], std::chrono::hours(1));
    for (int i = 0; i < 100; ++i) {
      // Growing lines make batches end at uneven places. With newlines they come to 15640 bytes,
      // several times a PIPE_BUF of 4096.
      const std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i * 3), 'x');
      log.Add(line);
      sent += line + "\n";
    }
    log.Flush(false);   // not yet due
    log.Flush(true);
  }
  ::shutdown(p[1], SHUT_WR);
  std::string got;
  // Twice the limit, so that a batch that is too long shows its size instead of being cut to the
  // buffer.
  char buf[PIPE_BUF * 2];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) {
    EXPECT_LE(n, PIPE_BUF);
    EXPECT_EQ(buf[n - 1], '\n');
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(p[0]);
  ::close(p[1]);
  EXPECT_EQ(got, sent);
}

}  // namespace
