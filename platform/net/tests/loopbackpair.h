// The network tests' names for the test-support library's loopback pair
// (platform/testing/loopbackpair.h).
#pragma once

#include <functional>

#include "platform/testing/loopbackpair.h"

namespace nettest {

using Pair = plat_test::LoopbackPair;

// The errno of the SocketError f raises; 0 when it raises none.
inline int ErrorOf(const std::function<void()>& f) { return plat_test::SocketErrorOf(f); }

}  // namespace nettest
