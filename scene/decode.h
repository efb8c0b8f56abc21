// Bounded decoding of one compiled scene script instruction.
//
// The decoder never reads past the buffer: an instruction cut short by the
// end of the script (a string without its NUL, a missing operand, object id
// or type) comes back as Truncated. Variable references are left as they
// stand; the engine resolves them against its variables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scene {

struct Param {
  char letter = 0;       // S, N, M, O or R
  int16_t tag = 0;       // commands: 4..7 or any other value; block words: 0
  bool hasValue = false; // false for an unknown tag
  int16_t i = 0;         // tags 4 and 5 and untagged N, M, O
  float r = 0.0f;        // tag 6 and untagged R
  std::string_view s;    // tag 7 and untagged S, in the script buffer (cut at 515 characters)
  bool cut = false;      // the stored string was longer than 515 characters
};

// The parameters of one instruction (a signature has at most five).
class ParamList {
 public:
  static constexpr size_t kMax = 5;
  bool push_back(const Param& p) {
    if (n_ == kMax) return false;
    items_[n_++] = p;
    return true;
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Param& operator[](size_t k) const { return items_[k]; }
  const Param* begin() const { return items_; }
  const Param* end() const { return items_ + n_; }

 private:
  Param items_[kMax];
  size_t n_ = 0;
};

struct Instruction {
  int32_t offset = 0;    // where it starts
  int32_t end = 0;       // offset of the next instruction
  int16_t opcode = 0;
  int16_t result = -1;   // commands only
  int entry = -1;        // signature entry
  ParamList params;
  bool hasObject = false;
  int16_t id = 0;
  int16_t type = 0;
};

enum class Decoded { Ok, End, Truncated, BadOpcode };

// Decodes the instruction at offset. End: no byte left at offset.
// BadOpcode: out.opcode and out.end (offset + 2) are set.
Decoded DecodeInstruction(const uint8_t* buf, int32_t size, int32_t offset,
                          Instruction& out);

// Little-endian readers over a bounded buffer.
class ByteReader {
 public:
  ByteReader(const uint8_t* buf, int32_t size, int32_t pos)
      : buf_(buf), size_(size), pos_(pos) {}
  bool I16(int16_t& v);
  bool F32(float& v);
  // Bytes up to and including a NUL; false when the NUL is missing. The
  // text stays in the buffer.
  bool Str(std::string_view& v, bool* cut = nullptr);
  int32_t pos() const { return pos_; }

 private:
  const uint8_t* buf_;
  int32_t size_;
  int32_t pos_;
};

}  // namespace scene
