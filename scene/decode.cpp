/*
 * Turns the bytes at one script offset into an Instruction. DecodeInstruction reads the opcode,
 * looks up its signature, then reads a result word for commands, the parameters letter by letter,
 * and an object id and type unless the command is global. One ByteReader carries the position
 * through all these reads, so their order is the stored layout.
 */
#include "scene/decode.h"

#include <cstring>

#include "scene/codes.h"

namespace scene {

bool ByteReader::I16(int16_t& v) {
  // Comparing the bytes left, not pos_ + 2, avoids overflow near INT32_MAX.
  if (pos_ < 0 || size_ - pos_ < 2) return false;
  v = static_cast<int16_t>(buf_[pos_] | (buf_[pos_ + 1] << 8));
  pos_ += 2;
  return true;
}

bool ByteReader::F32(float& v) {
  if (pos_ < 0 || size_ - pos_ < 4) return false;
  uint32_t u = uint32_t(buf_[pos_]) | uint32_t(buf_[pos_ + 1]) << 8 |
               uint32_t(buf_[pos_ + 2]) << 16 | uint32_t(buf_[pos_ + 3]) << 24;
  static_assert(sizeof(float) == 4, "script reals are 32-bit IEEE floats");
  std::memcpy(&v, &u, 4);
  pos_ += 4;
  return true;
}

bool ByteReader::Str(std::string_view& v, bool* cut) {
  if (pos_ < 0 || pos_ >= size_) return false;
  const void* nul = std::memchr(buf_ + pos_, 0, size_t(size_ - pos_));
  if (!nul) return false;
  int32_t len = int32_t(static_cast<const uint8_t*>(nul) - (buf_ + pos_));
  v = std::string_view(reinterpret_cast<const char*>(buf_ + pos_),
                       size_t(len > kMaxString ? kMaxString : len));
  if (cut) *cut = len > kMaxString;
  // A cut string is still skipped whole: 600 characters advance 601 bytes, so the next read starts
  // in the right place.
  pos_ += len + 1;
  return true;
}

namespace {

bool ReadUntagged(ByteReader& rd, Param& p) {
  p.hasValue = true;
  switch (p.letter) {
    case 'S': return rd.Str(p.s, &p.cut);
    case 'R': return rd.F32(p.r);
    default: return rd.I16(p.i);
  }
}

bool ReadTagged(ByteReader& rd, Param& p) {
  if (!rd.I16(p.tag)) return false;
  p.hasValue = true;
  switch (p.tag) {
    case kTagVar:
    case kTagInt: return rd.I16(p.i);
    case kTagReal: return rd.F32(p.r);
    case kTagString: return rd.Str(p.s, &p.cut);
    // An unknown tag takes no operand, so the next read starts right after the tag.
    default: p.hasValue = false; return true;
  }
}

}  // namespace

Decoded DecodeInstruction(const uint8_t* buf, int32_t size, int32_t offset,
                          Instruction& out) {
  out = Instruction();
  out.offset = offset;
  // Only Ok and BadOpcode move end past offset; stepping by it after End or Truncated would not
  // advance.
  out.end = offset;
  if (offset >= size) return Decoded::End;
  ByteReader rd(buf, size, offset);
  if (!rd.I16(out.opcode)) return Decoded::Truncated;
  const OpcodeInfo* info = Info(out.opcode);
  out.entry = SignatureEntry(out.opcode);
  if (!info) {
    out.end = rd.pos();
    return Decoded::BadOpcode;
  }
  const bool command = IsCommand(out.opcode);
  if (command && !rd.I16(out.result)) return Decoded::Truncated;
  for (int k = 0; k < info->count; ++k) {
    Param p;
    p.letter = info->letters[k];
    if (!(command ? ReadTagged(rd, p) : ReadUntagged(rd, p))) return Decoded::Truncated;
    if (!out.params.push_back(p)) return Decoded::Truncated;
  }
  if (command && !info->global) {
    out.hasObject = true;
    if (!rd.I16(out.id) || !rd.I16(out.type)) return Decoded::Truncated;
  }
  out.end = rd.pos();
  return Decoded::Ok;
}

}  // namespace scene
