/*
 * Builds the command reference as two Markdown tables from the opcode descriptions in scene, one
 * for commands and one for block words. Operands describes an opcode's operands in order, using
 * Kind for the letter codes and WordKind where a block word's operand has a meaning by position.
 */
#include "tools/scenec/command_table.h"

#include "scene/codes.h"

namespace scenec {
namespace {

// The code matters only for M, where it selects the keywords to list; an opcode without any is
// shown as taking a number.
std::string Kind(char letter, int code) {
  switch (letter) {
    case 'S': return "string";
    case 'N': return "integer";
    case 'O': return "object";
    case 'R': return "real";
    case 'M': {
      std::string words;
      for (const std::string& k : scene::Keywords(code)) words += (words.empty() ? "" : " ") + k;
      return words.empty() ? "keyword (a number)" : "keyword (" + words + ")";
    }
    default: return "?";
  }
}

// Block words: the jump targets and the tested value of If and Case.
std::string WordKind(int opcode, int k, char letter) {
  using namespace scene;
  // The position k decides first: for kIf, operand 0 is the tested value, 2 the jump, and 1 falls
  // back to its letter.
  switch (opcode) {
    case kIf:
    case kCase:
      return k == 0 ? "tested value" : k == 2 ? "jump" : Kind(letter, opcode);
    case kLoop:
    case kSyncLoop:
      return k == 0 ? "pass count" : "jump";
    case kEndCase:
    case kEndLoop:
    case kEndSyncLoop:
    case kGoTo:
      return "jump";
    default:
      return Kind(letter, opcode);
  }
}

std::string Operands(const scene::OpcodeInfo& info) {
  std::string out;
  for (int k = 0; k < info.count; ++k)
    out += (k ? ", " : "") + (scene::IsBlockWord(info.code)
                                  ? WordKind(info.code, k, info.letters[k])
                                  : Kind(info.letters[k], info.code));
  return out.empty() ? "none" : out;
}

}  // namespace

std::string CommandTable() {
  std::string out =
      "| Code | Command | Operands | Acts on | Result |\n"
      "|---|---|---|---|---|\n";
  // Info's result is dereferenced unchecked, so every code below kCommandCount needs a
  // description, as does every block word in the second loop.
  for (int c = 0; c < scene::kCommandCount; ++c) {
    const scene::OpcodeInfo& info = *scene::Info(c);
    out += "| " + std::to_string(c) + " | `" + info.name + "` | " + Operands(info) + " | " +
           (info.global ? "global" : "object") + " | " + (info.result ? "yes" : "no") + " |\n";
  }
  out +=
      "\n"
      "| Opcode | Block word | Operands, written out |\n"
      "|---|---|---|\n";
  for (int w = scene::kBlockBase; w < scene::kBlockBase + scene::kBlockCount; ++w) {
    const scene::OpcodeInfo& info = *scene::Info(w);
    out += "| " + std::to_string(w) + " | `" + info.name + "` | " + Operands(info) + " |\n";
  }
  return out;
}

}  // namespace scenec
