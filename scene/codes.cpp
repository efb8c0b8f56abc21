/*
 * Answers lookups in the constant tables of the script format. Commands index kOpcodes by their
 * own code, while block words, whose codes start at 1000, reach their rows behind the commands
 * through SignatureEntry. A range test comes before each table access, so an unknown value yields
 * null, false, -1 or an empty text or list.
 */
#include "scene/codes.h"

#include <algorithm>

namespace scene {
namespace {

const char* const kTypes[kTypeCount] = {"Background", "Panel", "Bmp", "Avi", "Var"};

// Position i is operand 200 + i of If and Case, so 206 is LEVEL; the order must stay.
const char* const kSysVars[kSysVarCount] = {
    "LANG", "GAZ", "UNIT", "ID", "EVAL", "START", "LEVEL", "IP",
    "IPPORT", "ROOTDIR", "DIR", "EDIT", "FLAG", "SYMBOL", "RESOLUTION", "RAND"};

}  // namespace

// Runs parallel to the color words in Keywords: BLUE is word 4, so its value is 0xFF0000.
const uint32_t kColorValues[7] = {0xFFFFFF, 0x000000, 0x8000000F, 0x0000FF,
                                  0xFF0000, 0x00FFFF, 0x00FF00};
const int kPlayValues[4] = {0, 1, 8, 16};
const int kDialogValues[3] = {3, 8, 16};

bool IsCommand(int opcode) { return opcode >= 0 && opcode < kCommandCount; }

bool IsBlockWord(int opcode) {
  return opcode >= kBlockBase && opcode < kBlockBase + kBlockCount;
}

int SignatureEntry(int opcode) {
  if (IsCommand(opcode)) return opcode;
  // Case, opcode 1006, gives 88 + 1006 - 1000 = entry 94.
  if (IsBlockWord(opcode)) return kCommandCount + opcode - kBlockBase;
  return -1;
}

const OpcodeInfo* Info(int opcode) {
  const int e = SignatureEntry(opcode);
  return e < 0 ? nullptr : &kOpcodes[e];
}

const char* SignatureOf(int entry) {
  return entry >= 0 && entry < kSignatureCount ? kOpcodes[entry].signature : nullptr;
}

// Built on the first call and kept, so the reference stays valid.
const std::vector<int>& GlobalCodes() {
  static const std::vector<int> codes = [] {
    std::vector<int> v;
    for (int c = 0; c < kCommandCount; ++c)
      if (kOpcodes[c].global) v.push_back(c);
    return v;
  }();
  return codes;
}

bool IsGlobalCommand(int code) { return IsCommand(code) && kOpcodes[code].global; }

bool GivesResult(int code) { return IsCommand(code) && kOpcodes[code].result; }

const char* CommandName(int code) { return IsCommand(code) ? kOpcodes[code].name : ""; }

const char* BlockName(int opcode) {
  return IsBlockWord(opcode) ? kOpcodes[SignatureEntry(opcode)].name : "";
}

const char* OpcodeName(int opcode) {
  const OpcodeInfo* info = Info(opcode);
  return info ? info->name : "";
}

const char* TypeName(int type) {
  return type >= 0 && type < kTypeCount ? kTypes[type] : "";
}

std::string Letters(const char* signature) {
  std::string out;
  // A null signature gives an empty string, so the result of SignatureOf can be passed in
  // unchecked.
  for (const char* p = signature; p && *p; ++p)
    if (*p != ',') out += *p;
  return out;
}

const std::vector<std::string>& Keywords(int code) {
  static const std::vector<std::string> none;
  static const std::vector<std::string> color = {"WHITE", "BLACK", "GRAY", "RED",
                                                 "BLUE", "YELLOW", "GREEN"};
  static const std::vector<std::string> play = {"SYNC", "ASYNC", "LOOP", "STOP"};
  static const std::vector<std::string> dialog = {"OK", "YESNO", "YESNOCANCEL"};
  // GaugeCreateH has an M operand but kNoWords, so it gets the empty list, as an unknown code
  // does.
  switch (IsCommand(code) ? kOpcodes[code].keywords : kNoWords) {
    case kColorWords: return color;
    case kPlayWords: return play;
    case kDialogWords: return dialog;
    case kNoWords: break;
  }
  return none;
}

const char* SysVarName(int i) { return i >= 0 && i < kSysVarCount ? kSysVars[i] : ""; }

}  // namespace scene
