// tolmix-dataserver: answers the program's data-server requests from the
// GROUP and USERS tables and the learners' files kept in one directory.
//
//   tolmix-dataserver DIRECTORY [PORT [ADDRESS]]
//
// PORT defaults to 7070 (0: any free port), ADDRESS to 127.0.0.1; the
// server listens on another interface only when told so. It prints
// "listening on ADDRESS:PORT", then one line per request, and ends on
// SIGINT or SIGTERM.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/socketerror.h"
#include "tools/dataserver/dsengine.h"
#include "tools/dataserver/dsserver.h"

namespace {
const char kUsage[] =
    "usage: tolmix-dataserver DIRECTORY [PORT [ADDRESS]]\n"
    "Serves the GROUP and USERS tables of DIRECTORY on PORT (default 7070,\n"
    "0: any free port) of ADDRESS (default 127.0.0.1) until SIGINT or SIGTERM.\n";
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // A negative number is a bad port, reported below; anything else that
    // starts with "-" is an option this program does not have.
    if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      std::fprintf(stderr, "tolmix-dataserver: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (argc < 2 || argc > 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir = argv[1];
  int port = 7070;
  if (argc > 2) {
    char* end = nullptr;
    long value = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || value < 0 || value > 65535) {
      std::fprintf(stderr, "%s: not a port number\n", argv[2]);
      return 2;
    }
    port = static_cast<int>(value);
  }
  const std::string address = argc > 3 ? argv[3] : "127.0.0.1";
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "%s: not a directory\n", dir.c_str());
    return 2;
  }

  // Signals go to one thread that stops the server.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  ds::EngineStore store(dir);
  ds::Server server(store, dir, [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  try {
    server.Listen(address, port);
  } catch (const plat::SocketError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", address.c_str(), port, e.what());
    return 1;
  }
  std::printf("listening on %s:%d\n", address.c_str(), server.Port());
  std::fflush(stdout);
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&set, &sig);
    server.Stop();
  });
  server.Run();   // until the waiter stops it
  waiter.join();
  return 0;
}
