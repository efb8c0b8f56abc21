// The constant tables of the scene script format: command and block-word
// names, parameter signatures, the global command codes and the keyword
// lists of the M operands. Shared by the engine and the script compiler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scene {

constexpr int kCommandCount = 88;          // codes 0..87
constexpr int kBlockBase = 1000;           // block word code = 1000 + index
constexpr int kBlockCount = 19;            // 1000..1018
constexpr int kSignatureCount = kCommandCount + kBlockCount;   // 107
constexpr int kTypeCount = 5;              // Background, Panel, Bmp, Avi, Var
constexpr int kMaxString = 515;            // characters a string operand keeps
constexpr int kSlots = 5;                  // numeric parameter slots

// Parameter tags of command parameters.
enum Tag : int16_t { kTagVar = 4, kTagInt = 5, kTagReal = 6, kTagString = 7 };

enum Block : int {
  kIf = 1000, kEndIf, kThen, kElse, kSwitch, kEndSwitch, kCase, kEndCase,
  kLoop, kEndLoop, kSyncLoop, kEndSyncLoop, kGoTo, kNOP, kTagEntete,
  kTagEpitete, kSymbol, kInfo, kNumline
};

// Command codes the engine itself acts on.
enum Command : int {
  kCmdBmp = 0, kCmdClear = 2, kCmdSuspend = 65, kCmdSync = 73, kCmdExit = 74,
  kCmdDialogBox = 75, kCmdDialogBoxAt = 76, kCmdCall = 79, kCmdCallBack = 80,
  kCmdAviWindow = 82, kCmdTimer = 83, kCmdBmpExist = 87, kCmdClearAllAvi = 62,
  kCmdClearAllBmp = 63
};

// Signature of entry e (0..106): "S,N,N", "" for none; nullptr out of range.
const char* SignatureOf(int entry);
// Signature entry of an opcode, -1 when the opcode is neither a command nor
// a block word.
int SignatureEntry(int opcode);
bool IsCommand(int opcode);
bool IsBlockWord(int opcode);
bool IsGlobalCommand(int code);
// Command name by code, block word name by opcode; "" when unknown.
const char* CommandName(int code);
const char* BlockName(int opcode);
// Name of the opcode, whichever table holds it ("" when none).
const char* OpcodeName(int opcode);
// Object type names: "Background", "Panel", "Bmp", "Avi", "Var".
const char* TypeName(int type);
// The engine's own two objects: slot 0 of Background and Panel.
constexpr int16_t kBackgroundId = 3518;
constexpr int16_t kPanelId = 450;

// The 28 global command codes, in table order.
const std::vector<int>& GlobalCodes();

// The parameter letters of a signature ("S,N,N" -> "SNN").
std::string Letters(const char* signature);

// Keyword list of the M operands of a command code (empty when it has none).
const std::vector<std::string>& Keywords(int code);

// The keyword values of the lists above.
extern const uint32_t kColorValues[7];
extern const int kPlayValues[4];
extern const int kDialogValues[3];

// The system variable names (%LANG% ... %RAND%), 16 of them.
const char* SysVarName(int i);
constexpr int kSysVarCount = 16;

}  // namespace scene
