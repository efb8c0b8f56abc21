/*
 * Prints compiled script bytes as text in two passes. Run first decodes the whole script into a
 * list, noting in starts_ where instructions begin and in targets_ where the block words jump. It
 * then writes one line per instruction, with a label before those jumped to. Readable builds the
 * worded line, and when it refuses an operand the same bytes go through Raw instead. Both sets
 * must be complete before printing starts, because a jump may point forward.
 */
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "scene/codes.h"
#include "scene/decode.h"
#include "tools/scenec/compiler.h"

namespace scenec {
namespace {

using namespace scene;

// A control character, such as a line break, would spoil the one-line text form, so it sends the
// instruction to raw bytes. The loop variable is unsigned so that bytes from 0x80 up pass instead
// of comparing as negative.
bool Printable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Nine significant digits are enough to bring a 32-bit float back exactly. A whole number such as
// 2 prints as "2" and gets ".0", so that the lexer reads it as a real and not an integer; "1e+10"
// already has its 'e' and stays as it is.
std::string Real(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", double(f));
  std::string s = buf;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string Label(int32_t offset) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "L%04d", int(offset));
  return buf;
}

// The words that the text form only takes inside their blocks: alone, as
// this flat form writes them, they are raw words.
bool BareWord(int opcode) { return opcode == kElse || opcode == kEndIf || opcode == kEndSwitch; }

// k counts operands from 0: in If $0, "x", L0014 the jump is operand 2, after the tested value and
// the text.
bool IsJumpOperand(int opcode, size_t k) {
  switch (opcode) {
    case kIf: case kCase: return k == 2;
    case kLoop: case kSyncLoop: return k == 1;
    case kEndCase: case kEndLoop: case kEndSyncLoop: case kGoTo: return k == 0;
    default: return false;
  }
}

class Disassembler {
 public:
  explicit Disassembler(const std::vector<uint8_t>& b) : bytes_(b) {}

  std::string Run() {
    const int32_t size = int32_t(bytes_.size());
    // First pass: the instruction starts and the jump targets.
    std::vector<Instruction> ins;
    std::vector<Decoded> status;
    for (int32_t off = 0; off < size;) {
      Instruction in;
      Decoded d = DecodeInstruction(bytes_.data(), size, off, in);
      // A cut-short instruction takes all the bytes that are left, which also ends this loop.
      if (d == Decoded::Truncated) in.end = size;
      starts_.insert(off);
      ins.push_back(in);
      status.push_back(d);
      // Only a fully decoded block word can name a target; the operands of a failed decode are not
      // looked at.
      if (d == Decoded::Ok && IsBlockWord(in.opcode))
        for (size_t k = 0; k < in.params.size(); ++k)
          if (IsJumpOperand(in.opcode, k)) targets_.insert(in.params[k].i);
      off = in.end;
    }
    // The end of the script counts as a start, since a jump may leave past the last instruction:
    // in "Loop 3" with "EndLoop" the exit is offset 10, the size of the script. Its label is
    // written after the loop below.
    starts_.insert(size);
    std::ostringstream out;
    for (size_t n = 0; n < ins.size(); ++n) {
      const Instruction& in = ins[n];
      if (targets_.count(in.offset)) out << Label(in.offset) << ":\n";
      std::string line;
      if (status[n] == Decoded::Ok && BareWord(in.opcode)) {
        out << "    .i16 " << in.opcode << "   ; " << OpcodeName(in.opcode) << "\n";
      } else if (status[n] == Decoded::Ok && Readable(in, line)) {
        out << "    " << line << "\n";
      } else {
        out << "    " << Raw(in.offset, in.end);
        if (status[n] == Decoded::Truncated) out << "   ; cut short";
        else if (status[n] == Decoded::BadOpcode) out << "   ; unknown opcode";
        else out << "   ; " << OpcodeName(in.opcode);
        out << "\n";
      }
    }
    if (targets_.count(size)) out << Label(size) << ":\n";
    return out.str();
  }

 private:
  std::string Raw(int32_t from, int32_t to) {
    std::string s = ".bytes";
    char buf[8];
    for (int32_t k = from; k < to; ++k) {
      std::snprintf(buf, sizeof buf, " 0x%02X", bytes_[size_t(k)]);
      s += buf;
    }
    return s;
  }

  // A jump into the middle of an instruction or outside the script has no line to carry a label,
  // so it is written as a plain offset such as @-4.
  std::string Target(int16_t v) {
    if (starts_.count(v)) return Label(v);
    return "@" + std::to_string(v);
  }

  std::string TestValue(int16_t v) {
    // The variables are tested first because their range is open at the top: 401 comes out as $0.
    // What fits neither range stays a number.
    if (v >= kVarOperand) return "$" + std::to_string(v - kVarOperand);
    if (v >= kSysVarOperand && v < kSysVarOperand + kSysVarCount)
      return std::string("%") + SysVarName(v - kSysVarOperand) + "%";
    return std::to_string(v);
  }

  bool Param(int code, const scene::Param& p, std::string& out) {
    // Texts and reals store the element number plus one, integers the number itself: a stored 3 is
    // $2 for a text and $3 for an integer. Values below 1 keep their stored form after '&'.
    if (p.tag == kTagVar) {
      bool textual = p.letter == 'S' || p.letter == 'R';
      if (p.i >= 1) out = "$" + std::to_string(textual ? p.i - 1 : p.i);
      else out = "&" + std::to_string(p.i);
      return true;
    }
    switch (p.letter) {
      case 'S':
        if (p.tag != kTagString || p.cut || !Printable(p.s)) return false;
        out = Quote(p.s);
        return true;
      case 'R':
        if (p.tag != kTagReal || !std::isfinite(p.r)) return false;
        out = Real(p.r);
        return true;
      default:
        if (p.tag != kTagInt) return false;
        if (p.letter == 'M') {
          // The value is an index into the command's keywords, so 6 prints as GREEN for Color. An
          // index outside the list falls through to the plain number.
          const auto& kw = Keywords(code);
          if (p.i >= 0 && size_t(p.i) < kw.size()) { out = kw[size_t(p.i)]; return true; }
        }
        out = std::to_string(p.i);
        return true;
    }
  }

  // On false, line may hold a half-built text; Run drops it and prints the bytes.
  bool Readable(const Instruction& in, std::string& line) {
    line = OpcodeName(in.opcode);
    if (IsBlockWord(in.opcode)) {
      for (size_t k = 0; k < in.params.size(); ++k) {
        const scene::Param& p = in.params[k];
        std::string v;
        if (p.letter == 'S') {
          if (p.cut || !Printable(p.s)) return false;
          v = Quote(p.s);
        } else if (IsJumpOperand(in.opcode, k)) {
          v = Target(p.i);
        } else if ((in.opcode == kIf || in.opcode == kCase) && k == 0) {
          v = TestValue(p.i);
        } else {
          v = std::to_string(p.i);
        }
        line += (k ? ", " : " ") + v;
      }
      return true;
    }
    if (in.hasObject) {
      if (in.type < 0 || in.type >= kTypeCount) return false;
      line = std::string(TypeName(in.type)) + "[" + std::to_string(in.id) + "]." + line;
    }
    for (size_t k = 0; k < in.params.size(); ++k) {
      std::string v;
      if (!Param(in.opcode, in.params[k], v)) return false;
      line += (k ? ", " : " ") + v;
    }
    // A result index on a command that gives none stays raw.
    if (in.result != -1 && !GivesResult(in.opcode)) return false;
    // -1 means no result. Other negative indices are kept with '&', so -2 prints as "-> &-2".
    if (in.result >= 0) line += " -> $" + std::to_string(in.result);
    else if (in.result != -1) line += " -> &" + std::to_string(in.result);
    return true;
  }

  const std::vector<uint8_t>& bytes_;
  std::set<int32_t> starts_;
  std::set<int32_t> targets_;
};

}  // namespace

std::string Disassemble(const std::vector<uint8_t>& bytes) {
  return Disassembler(bytes).Run();
}

}  // namespace scenec
