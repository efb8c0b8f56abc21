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

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s DIRECTORY [PORT [ADDRESS]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int port = argc > 2 ? std::atoi(argv[2]) : 7070;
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
