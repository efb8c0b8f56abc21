#include "platform/net/socketerror.h"

#include <cstring>

namespace plat {

SocketError::SocketError(int code, const std::string& what)
    : std::runtime_error(what), code_(code) {}

void ThrowSocketError(const char* operation, int code) {
  char text[128];
  // The GNU variant returns the text, which may or may not be in `text`.
  const char* msg = strerror_r(code, text, sizeof text);
  throw SocketError(code, std::string(operation) + ": " + msg);
}

}  // namespace plat
