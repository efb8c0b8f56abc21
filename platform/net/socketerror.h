// The exception every socket call of the network layer raises.
#pragma once

#include <stdexcept>
#include <string>

namespace plat {

class SocketError : public std::runtime_error {
 public:
  // code: an errno value (ETIMEDOUT, ECONNREFUSED, ...); what: a readable text.
  SocketError(int code, const std::string& what);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A SocketError for errno `code` with "<operation>: <strerror(code)>".
[[noreturn]] void ThrowSocketError(const char* operation, int code);

}  // namespace plat
