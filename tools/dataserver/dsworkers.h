// The data server in several processes: each one a server of its own (its
// own engine, its own tables open) over one listening socket, the limits
// counted for all of them in shared memory. The first process only watches:
// it restarts a worker that ended unexpectedly and, on SIGINT or SIGTERM,
// stops them all (each writes out its log and closes its tables).
#pragma once

#include "tools/dataserver/dsoptions.h"

namespace ds {

// Serves options.dir on listenFd with options.workers processes (1: in
// this process) until SIGINT or SIGTERM, which the caller has blocked in
// every thread. Returns the exit status.
int RunWorkers(const Options& options, int listenFd);

}  // namespace ds
