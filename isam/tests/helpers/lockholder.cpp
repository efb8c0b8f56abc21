// Holds tables and locks in a process of its own for the locking tests.
// Reads one command a line from standard input and answers one line:
//   open NAME MODE      -> "<handle> <iserror>"
//   record H N          -> "1" had, "0" refused, or "E <iserror>"
//   hdrexcl H           -> "1", or "E <iserror>"
//   close H             -> "<result> <iserror>"
//   wait MS             -> sets the lock-wait bounds; "ok"
// End of input ends the program. In builds with the fault seam,
// --fault OP:N:ERRNO (OP read or write) makes the Nth transfer of that kind
// fail with ERRNO, or end the program at once with ERRNO 0.
#include "isam/file/isframe.h"
#include "isam/file/isfile.h"
#include "isam/file/islock.h"
#include "isam/file/issystem.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Runs a lock primitive as an operation whose locks outlive it (no frame
// end releases them).
template <class Body>
void locked(int handle, Body&& body) {
  isfile* f = ishandlefile(handle);
  if (!f) {
    std::printf("E %d\n", ISENOTOPEN);
    return;
  }
  f->opclass = ISC_SETTING;
  try {
    std::printf("%d\n", body(f) ? 1 : 0);
  } catch (const israise&) {
    std::printf("E %d\n", static_cast<int>(f->errnum));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
#ifdef TOLMIX_FAULT_SEAM
    char op[8] = {};
    long nth = 0;
    int err = 0;
    if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
        std::sscanf(argv[i + 1], "%7[a-z]:%ld:%d", op, &nth, &err) == 3 && nth > 0 &&
        (std::strcmp(op, "read") == 0 || std::strcmp(op, "write") == 0)) {
      issystem_fault(std::strcmp(op, "read") == 0 ? ISO_READ : ISO_WRITE, nth, err);
      ++i;
      continue;
    }
#endif
    std::fprintf(stderr, "isam_lockholder: error: bad argument %s\n", argv[i]);
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "open") {
      std::string name;
      int mode = 0;
      in >> name >> std::hex >> mode;
      int h = isopen(name.c_str(), mode);
      std::printf("%d %d\n", h, static_cast<int>(iserror));
    } else if (cmd == "record") {
      int h = -1, n = 0;
      in >> h >> n;
      locked(h, [&](isfile* f) { return islock_record(f, n, false); });
    } else if (cmd == "hdrexcl") {
      int h = -1;
      in >> h;
      locked(h, [&](isfile* f) {
        islock_hdrexcl(f);
        return true;
      });
    } else if (cmd == "close") {
      int h = -1;
      in >> h;
      int r = isclose(h);
      std::printf("%d %d\n", r, static_cast<int>(iserror));
    } else if (cmd == "wait") {
      int ms = 0;
      in >> ms;
      issetwait(ms, ms);
      std::printf("ok\n");
    } else {
      std::printf("? %s\n", cmd.c_str());
    }
    std::fflush(stdout);
  }
  iscloseall();
  return 0;
}
