// One argument of a catalogue text request, with the kind of value it holds.
//
// Texts in catalogues choose how their arguments are formatted; since the
// texts are data, every argument carries its kind and the formatter refuses
// a conversion that does not fit the value (see TMessages::GetText).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

class MsgArg {
 public:
  enum class Kind { Text, Signed, Unsigned, Real };

  MsgArg(const char* text) : kind_(Kind::Text), text_(text) {}
  MsgArg(const std::string& text) : kind_(Kind::Text), text_(text.c_str()) {}
  MsgArg(std::nullptr_t) : kind_(Kind::Text), text_(nullptr) {}
  MsgArg(double v) : kind_(Kind::Real), real_(v) {}
  MsgArg(float v) : kind_(Kind::Real), real_(v) {}
  template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
  MsgArg(T v)
      : kind_(std::is_signed<T>::value ? Kind::Signed : Kind::Unsigned),
        integer_(static_cast<int64_t>(v)) {}
  template <class T, typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
  MsgArg(T v) : MsgArg(static_cast<typename std::underlying_type<T>::type>(v)) {}

  Kind kind() const { return kind_; }
  const char* text() const { return text_; }
  int64_t integer() const { return integer_; }
  double real() const { return real_; }

 private:
  Kind kind_;
  const char* text_ = nullptr;
  int64_t integer_ = 0;
  double real_ = 0;
};
