#include "scene/codes.h"

#include <algorithm>

namespace scene {
namespace {

struct Entry {
  const char* name;
  const char* signature;
};

// Commands by code, then block words by index.
const Entry kTable[kSignatureCount] = {
    {"Bmp", "S,N,N"},          {"Ident", "S"},           {"Clear", ""},
    {"MoveTo", "N,N,N"},       {"MoveY", "N,N"},         {"MoveX", "N,N"},
    {"Fix", ""},               {"Step", "N"},            {"Show", ""},
    {"Hide", ""},              {"Height", "N,N"},        {"Width", "N,N"},
    {"Flat", "N,N"},           {"Narrow", "N,N"},        {"SetHeight", "N"},
    {"SetWidth", "N"},         {"SetFlat", "N"},         {"SetNarrow", "N"},
    {"Size", "N,N"},           {"Trunc", "N,N"},         {"Restore", ""},
    {"Sleep", ""},             {"Awake", ""},            {"Random", ""},
    {"Random", "N"},           {"SetCursor", "S"},       {"ShowHint", ""},
    {"HideHint", ""},          {"Hint", "S"},            {"BringFront", ""},
    {"SendBack", ""},          {"Insert", "N"},          {"SetPos", "N,N"},
    {"SetPosX", "N"},          {"SetPosY", "N"},         {"MetrixLin", "R,R,N,N,N"},
    {"MetrixExp", "R,R,N,N,N"}, {"Tag", "S"},            {"Alea", "R,R,N,N"},
    {"AleaTerminate", ""},     {"Zoom", "R"},            {"ZoomBmp", "S,R"},
    {"Load", "S"},             {"Load", "S,N,N"},        {"Color", "M"},
    {"Update", ""},            {"SaveToFile", "S"},      {"SetOpaque", ""},
    {"SetTransparent", ""},    {"FadeTo", ""},           {"FadeBack", ""},
    {"Mask", "N"},             {"Mask", "S,N"},          {"GaugeCreateH", "N,N,N,M"},
    {"GaugeCreateV", "N,N,N,M"}, {"GaugeDelete", ""},    {"GaugeTrackBar", "N,N,N"},
    {"Display", "S"},          {"DisplayStretch", "S,N,N"}, {"DisplayZoom", "S,R"},
    {"ShowMask", ""},          {"HideMask", ""},         {"ClearAllAvi", ""},
    {"ClearAllBmp", ""},       {"ClearAllMask", ""},     {"Suspend", "N"},
    {"Cursor", "S"},           {"HideCursor", ""},       {"ShowCursor", ""},
    {"ClipCursor", "N,N,N,N"}, {"ClipCursor", "N"},      {"CursorPos", "N,N"},
    {"Play", "S,M"},           {"Sync", ""},             {"Exit", ""},
    {"DialogBox", "S,M"},      {"DialogBox", "S,M,N,N"}, {"ReadMessage", "N"},
    {"ReadMessage", "N,S"},    {"Call", "S"},            {"CallBack", "S"},
    {"Avi", "S,N,N"},          {"Avi", "S,N,N,M"},       {"Timer", "N"},
    {"Refresh", ""},           {"Swap", "O,O"},          {"ReadMetrixValue", "O,O"},
    {"BmpExist", "O"},
    // Block words 1000..1018.
    {"If", "N,S,N"},           {"EndIf", ""},            {"Then", ""},
    {"Else", ""},              {"Switch", ""},           {"EndSwitch", ""},
    {"Case", "N,S,N"},         {"EndCase", "N"},         {"Loop", "N,N"},
    {"EndLoop", "N"},          {"SyncLoop", "N,N"},      {"EndSyncLoop", "N"},
    {"GoTo", "N"},             {"NOP", ""},              {"TagEntete", ""},
    {"TagEpitete", ""},        {"Symbol", ""},           {"Info", "N,N,N,N"},
    {"Numline", "N"},
};

const char* const kTypes[kTypeCount] = {"Background", "Panel", "Bmp", "Avi", "Var"};

const char* const kSysVars[kSysVarCount] = {
    "LANG", "GAZ", "UNIT", "ID", "EVAL", "START", "LEVEL", "IP",
    "IPPORT", "ROOTDIR", "DIR", "EDIT", "FLAG", "SYMBOL", "RESOLUTION", "RAND"};

}  // namespace

const uint32_t kColorValues[7] = {0xFFFFFF, 0x000000, 0x8000000F, 0x0000FF,
                                  0xFF0000, 0x00FFFF, 0x00FF00};
const int kPlayValues[4] = {0, 1, 8, 16};
const int kDialogValues[3] = {3, 8, 16};

const char* SignatureOf(int entry) {
  return entry >= 0 && entry < kSignatureCount ? kTable[entry].signature : nullptr;
}

bool IsCommand(int opcode) { return opcode >= 0 && opcode < kCommandCount; }

bool IsBlockWord(int opcode) {
  return opcode >= kBlockBase && opcode < kBlockBase + kBlockCount;
}

int SignatureEntry(int opcode) {
  if (IsCommand(opcode)) return opcode;
  if (IsBlockWord(opcode)) return kCommandCount + opcode - kBlockBase;
  return -1;
}

const std::vector<int>& GlobalCodes() {
  static const std::vector<int> codes = [] {
    std::vector<int> v;
    for (int c = 57; c <= 80; ++c) v.push_back(c);
    v.insert(v.end(), {83, 84, 85, 87});
    return v;
  }();
  return codes;
}

bool IsGlobalCommand(int code) {
  const auto& g = GlobalCodes();
  return std::find(g.begin(), g.end(), code) != g.end();
}

const char* CommandName(int code) { return IsCommand(code) ? kTable[code].name : ""; }

const char* BlockName(int opcode) {
  return IsBlockWord(opcode) ? kTable[SignatureEntry(opcode)].name : "";
}

const char* OpcodeName(int opcode) {
  int e = SignatureEntry(opcode);
  return e < 0 ? "" : kTable[e].name;
}

const char* TypeName(int type) {
  return type >= 0 && type < kTypeCount ? kTypes[type] : "";
}

std::string Letters(const char* signature) {
  std::string out;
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
  switch (code) {
    case 44: return color;
    case 72: case 82: return play;
    case 75: case 76: return dialog;
    default: return none;
  }
}

const char* SysVarName(int i) { return i >= 0 && i < kSysVarCount ? kSysVars[i] : ""; }

}  // namespace scene
