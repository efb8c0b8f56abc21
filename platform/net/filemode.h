// Helpers for files made under a temporary name and renamed into place.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace plat {

// Permission bits of a file created the usual way (0666 less the umask).
// Reads the umask without changing it, so it is safe beside other threads.
mode_t NewFileMode();

// Writes all n bytes to a file descriptor; 0, or the errno of the failure.
int WriteFully(int fd, const char* p, size_t n);

}  // namespace plat
