// tolmix-dataserver: answers the program's data-server requests from the
// GROUP and USERS tables and the learners' files kept in one directory.
//
//   tolmix-dataserver [OPTION...] DIRECTORY [PORT [ADDRESS]]
//
// PORT defaults to 7070 (0: any free port), ADDRESS to 127.0.0.1; the
// server listens on another interface only when told so. The options set
// the number of worker processes and the limits (README.md). It prints
// "listening on ADDRESS:PORT", then one line per request, and ends on
// SIGINT or SIGTERM.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/net/socketerror.h"
#include "platform/net/tcplistener.h"
#include "tools/dataserver/dsoptions.h"
#include "tools/dataserver/dsworkers.h"

int main(int argc, char** argv) {
  ds::Options options;
  std::string error;
  if (!ds::ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "tolmix-dataserver: error: %s\n%s\n", error.c_str(), ds::Usage().c_str());
    return 2;
  }
  if (options.help) {
    std::printf("%s\n", ds::Usage().c_str());
    return 0;
  }
  struct stat st;
  if (::stat(options.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "%s: not a directory\n", options.dir.c_str());
    return 2;
  }

  // Room for the descriptors of every connection allowed, where the system
  // lets the soft limit go up.
  rlimit files;
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    const rlim_t want = static_cast<rlim_t>(options.limits.maxConnections) + 256;
    files.rlim_cur = std::min(files.rlim_max, std::max(files.rlim_cur, want));
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  // Signals go to one thread of each process, which stops its server.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // One listening socket, shared by the worker processes: each takes a
  // new connection only while it serves no more than any other.
  plat::TcpListener listener;
  try {
    listener.listen(options.address, options.port, 1024);
  } catch (const plat::SocketError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", options.address.c_str(), options.port, e.what());
    return 1;
  }
  std::printf("listening on %s:%d\n", options.address.c_str(), listener.port());
  std::fflush(stdout);
  return ds::RunWorkers(options, listener.fd());
}
