// Stand-in for the key-description unit while it is not in the tree: the
// key description structure and what the administration needs of it.
#pragma once

#if __has_include("isam/iskey.h")
#include "isam/iskey.h"
#else
#include <cstdint>

constexpr int ISKEY_MAXPARTS = 8;

struct iskeypart {
  int16_t start;
  int16_t length;
  int16_t kind;
};

struct isamKey {
  int16_t flags;
  int16_t nparts;
  iskeypart parts[ISKEY_MAXPARTS];
  int16_t keylen;
  int32_t root;
};
#endif
