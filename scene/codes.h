// The constant tables of the scene script format: the one list of its
// commands and block words (code, name, operand signature, and for a
// command whether it acts on an object, gives a result and takes a keyword
// list), the object types, the interpreter's error kinds, the keyword lists
// of the M operands and the system variable names. The interpreter's
// enums, the decoder's table and the compiler's view are all made from the
// lists below; shared by the engine and the script compiler.
#pragma once

#include <cstddef>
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

// The object types, the last field of an object command.
enum ObjectType : int {
  kTypeBackground = 0,
  kTypePanel = 1,
  kTypeBmp = 2,
  kTypeAvi = 3,
  kTypeVar = 4,
};

// The interpreter's error kinds (TVTE::ReportError, TVTE::ReportFileError).
enum ScriptError : int {
  kErrBadOpcode = 1,          // neither a command nor a block word
  kErrFileMissing = 2,        // a picture or video named by a command
  kErrScriptUnreadable = 3,   // a script file that cannot be opened or read
  kErrRefused = 8,            // no free slot, or a value refused
  kErrObjectExists = 13,      // an object with that id exists already
  kErrNoObject = 15,          // no object with that id
};

// The columns of the command list.
enum Scope : bool { kObject = false, kGlobal = true };
enum Gives : bool { kNoResult = false, kResult = true };
enum KeywordList : uint8_t { kNoWords, kColorWords, kPlayWords, kDialogWords };

// The commands by code: X(code, Id, name, signature, scope, result,
// keywords). The code is the opcode written in compiled scripts; a name
// that stands for two commands is told apart by its number of operands.
// Signature letters: S string, N integer, M keyword, O object, R real.
#define TOLMIX_SCENE_COMMANDS(X) \
  X( 0, Bmp,             "Bmp",             "S,N,N",     kObject, kNoResult, kNoWords) \
  X( 1, Ident,           "Ident",           "S",         kObject, kNoResult, kNoWords) \
  X( 2, Clear,           "Clear",           "",          kObject, kNoResult, kNoWords) \
  X( 3, MoveTo,          "MoveTo",          "N,N,N",     kObject, kNoResult, kNoWords) \
  X( 4, MoveY,           "MoveY",           "N,N",       kObject, kNoResult, kNoWords) \
  X( 5, MoveX,           "MoveX",           "N,N",       kObject, kNoResult, kNoWords) \
  X( 6, Fix,             "Fix",             "",          kObject, kNoResult, kNoWords) \
  X( 7, Step,            "Step",            "N",         kObject, kNoResult, kNoWords) \
  X( 8, Show,            "Show",            "",          kObject, kNoResult, kNoWords) \
  X( 9, Hide,            "Hide",            "",          kObject, kNoResult, kNoWords) \
  X(10, Height,          "Height",          "N,N",       kObject, kNoResult, kNoWords) \
  X(11, Width,           "Width",           "N,N",       kObject, kNoResult, kNoWords) \
  X(12, Flat,            "Flat",            "N,N",       kObject, kNoResult, kNoWords) \
  X(13, Narrow,          "Narrow",          "N,N",       kObject, kNoResult, kNoWords) \
  X(14, SetHeight,       "SetHeight",       "N",         kObject, kNoResult, kNoWords) \
  X(15, SetWidth,        "SetWidth",        "N",         kObject, kNoResult, kNoWords) \
  X(16, SetFlat,         "SetFlat",         "N",         kObject, kNoResult, kNoWords) \
  X(17, SetNarrow,       "SetNarrow",       "N",         kObject, kNoResult, kNoWords) \
  X(18, Size,            "Size",            "N,N",       kObject, kNoResult, kNoWords) \
  X(19, Trunc,           "Trunc",           "N,N",       kObject, kNoResult, kNoWords) \
  X(20, Restore,         "Restore",         "",          kObject, kNoResult, kNoWords) \
  X(21, Sleep,           "Sleep",           "",          kObject, kNoResult, kNoWords) \
  X(22, Awake,           "Awake",           "",          kObject, kNoResult, kNoWords) \
  X(23, Random,          "Random",          "",          kObject, kNoResult, kNoWords) \
  X(24, RandomN,         "Random",          "N",         kObject, kNoResult, kNoWords) \
  X(25, SetCursor,       "SetCursor",       "S",         kObject, kNoResult, kNoWords) \
  X(26, ShowHint,        "ShowHint",        "",          kObject, kNoResult, kNoWords) \
  X(27, HideHint,        "HideHint",        "",          kObject, kNoResult, kNoWords) \
  X(28, Hint,            "Hint",            "S",         kObject, kNoResult, kNoWords) \
  X(29, BringFront,      "BringFront",      "",          kObject, kNoResult, kNoWords) \
  X(30, SendBack,        "SendBack",        "",          kObject, kNoResult, kNoWords) \
  X(31, Insert,          "Insert",          "N",         kObject, kNoResult, kNoWords) \
  X(32, SetPos,          "SetPos",          "N,N",       kObject, kNoResult, kNoWords) \
  X(33, SetPosX,         "SetPosX",         "N",         kObject, kNoResult, kNoWords) \
  X(34, SetPosY,         "SetPosY",         "N",         kObject, kNoResult, kNoWords) \
  X(35, MetrixLin,       "MetrixLin",       "R,R,N,N,N", kObject, kNoResult, kNoWords) \
  X(36, MetrixExp,       "MetrixExp",       "R,R,N,N,N", kObject, kNoResult, kNoWords) \
  X(37, Tag,             "Tag",             "S",         kObject, kNoResult, kNoWords) \
  X(38, Alea,            "Alea",            "R,R,N,N",   kObject, kNoResult, kNoWords) \
  X(39, AleaTerminate,   "AleaTerminate",   "",          kObject, kNoResult, kNoWords) \
  X(40, Zoom,            "Zoom",            "R",         kObject, kNoResult, kNoWords) \
  X(41, ZoomBmp,         "ZoomBmp",         "S,R",       kObject, kNoResult, kNoWords) \
  X(42, Load,            "Load",            "S",         kObject, kNoResult, kNoWords) \
  X(43, LoadAt,          "Load",            "S,N,N",     kObject, kNoResult, kNoWords) \
  X(44, Color,           "Color",           "M",         kObject, kNoResult, kColorWords) \
  X(45, Update,          "Update",          "",          kObject, kNoResult, kNoWords) \
  X(46, SaveToFile,      "SaveToFile",      "S",         kObject, kNoResult, kNoWords) \
  X(47, SetOpaque,       "SetOpaque",       "",          kObject, kNoResult, kNoWords) \
  X(48, SetTransparent,  "SetTransparent",  "",          kObject, kNoResult, kNoWords) \
  X(49, FadeTo,          "FadeTo",          "",          kObject, kNoResult, kNoWords) \
  X(50, FadeBack,        "FadeBack",        "",          kObject, kNoResult, kNoWords) \
  X(51, Mask,            "Mask",            "N",         kObject, kNoResult, kNoWords) \
  X(52, MaskFrames,      "Mask",            "S,N",       kObject, kNoResult, kNoWords) \
  X(53, GaugeCreateH,    "GaugeCreateH",    "N,N,N,M",   kObject, kNoResult, kNoWords) \
  X(54, GaugeCreateV,    "GaugeCreateV",    "N,N,N,M",   kObject, kNoResult, kNoWords) \
  X(55, GaugeDelete,     "GaugeDelete",     "",          kObject, kNoResult, kNoWords) \
  X(56, GaugeTrackBar,   "GaugeTrackBar",   "N,N,N",     kObject, kNoResult, kNoWords) \
  X(57, Display,         "Display",         "S",         kGlobal, kNoResult, kNoWords) \
  X(58, DisplayStretch,  "DisplayStretch",  "S,N,N",     kGlobal, kNoResult, kNoWords) \
  X(59, DisplayZoom,     "DisplayZoom",     "S,R",       kGlobal, kNoResult, kNoWords) \
  X(60, ShowMask,        "ShowMask",        "",          kGlobal, kNoResult, kNoWords) \
  X(61, HideMask,        "HideMask",        "",          kGlobal, kNoResult, kNoWords) \
  X(62, ClearAllAvi,     "ClearAllAvi",     "",          kGlobal, kNoResult, kNoWords) \
  X(63, ClearAllBmp,     "ClearAllBmp",     "",          kGlobal, kNoResult, kNoWords) \
  X(64, ClearAllMask,    "ClearAllMask",    "",          kGlobal, kNoResult, kNoWords) \
  X(65, Suspend,         "Suspend",         "N",         kGlobal, kNoResult, kNoWords) \
  X(66, Cursor,          "Cursor",          "S",         kGlobal, kNoResult, kNoWords) \
  X(67, HideCursor,      "HideCursor",      "",          kGlobal, kNoResult, kNoWords) \
  X(68, ShowCursor,      "ShowCursor",      "",          kGlobal, kNoResult, kNoWords) \
  X(69, ClipCursor,      "ClipCursor",      "N,N,N,N",   kGlobal, kNoResult, kNoWords) \
  X(70, ReleaseCursor,   "ClipCursor",      "N",         kGlobal, kNoResult, kNoWords) \
  X(71, CursorPos,       "CursorPos",       "N,N",       kGlobal, kNoResult, kNoWords) \
  X(72, Play,            "Play",            "S,M",       kGlobal, kNoResult, kPlayWords) \
  X(73, Sync,            "Sync",            "",          kGlobal, kNoResult, kNoWords) \
  X(74, Exit,            "Exit",            "",          kGlobal, kNoResult, kNoWords) \
  X(75, DialogBox,       "DialogBox",       "S,M",       kGlobal, kResult, kDialogWords) \
  X(76, DialogBoxAt,     "DialogBox",       "S,M,N,N",   kGlobal, kResult, kDialogWords) \
  X(77, ReadMessage,     "ReadMessage",     "N",         kGlobal, kResult, kNoWords) \
  X(78, ReadMessageFrom, "ReadMessage",     "N,S",       kGlobal, kResult, kNoWords) \
  X(79, Call,            "Call",            "S",         kGlobal, kNoResult, kNoWords) \
  X(80, CallBack,        "CallBack",        "S",         kGlobal, kNoResult, kNoWords) \
  X(81, AviPlay,         "Avi",             "S,N,N",     kObject, kNoResult, kNoWords) \
  X(82, AviWindow,       "Avi",             "S,N,N,M",   kObject, kNoResult, kPlayWords) \
  X(83, Timer,           "Timer",           "N",         kGlobal, kNoResult, kNoWords) \
  X(84, Refresh,         "Refresh",         "",          kGlobal, kNoResult, kNoWords) \
  X(85, Swap,            "Swap",            "O,O",       kGlobal, kNoResult, kNoWords) \
  X(86, ReadMetrixValue, "ReadMetrixValue", "O,O",       kObject, kResult, kNoWords) \
  X(87, BmpExist,        "BmpExist",        "O",         kGlobal, kResult, kNoWords)

// The block words by opcode: X(opcode, Id, name, operands).
#define TOLMIX_SCENE_BLOCK_WORDS(X) \
  X(1000, If,          "If",          "N,S,N") \
  X(1001, EndIf,       "EndIf",       "") \
  X(1002, Then,        "Then",        "") \
  X(1003, Else,        "Else",        "") \
  X(1004, Switch,      "Switch",      "") \
  X(1005, EndSwitch,   "EndSwitch",   "") \
  X(1006, Case,        "Case",        "N,S,N") \
  X(1007, EndCase,     "EndCase",     "N") \
  X(1008, Loop,        "Loop",        "N,N") \
  X(1009, EndLoop,     "EndLoop",     "N") \
  X(1010, SyncLoop,    "SyncLoop",    "N,N") \
  X(1011, EndSyncLoop, "EndSyncLoop", "N") \
  X(1012, GoTo,        "GoTo",        "N") \
  X(1013, NOP,         "NOP",         "") \
  X(1014, TagEntete,   "TagEntete",   "") \
  X(1015, TagEpitete,  "TagEpitete",  "") \
  X(1016, Symbol,      "Symbol",      "") \
  X(1017, Info,        "Info",        "N,N,N,N") \
  X(1018, Numline,     "Numline",     "N")

enum Command : int {
#define TOLMIX_X(code, id, ...) kCmd##id = code,
  TOLMIX_SCENE_COMMANDS(TOLMIX_X)
#undef TOLMIX_X
};

enum Block : int {
#define TOLMIX_X(code, id, ...) k##id = code,
  TOLMIX_SCENE_BLOCK_WORDS(TOLMIX_X)
#undef TOLMIX_X
};

// One entry of the signature table.
struct OpcodeInfo {
  constexpr OpcodeInfo(int c, const char* n, const char* sig, Scope scope, Gives gives,
                       KeywordList kw)
      : code(c), name(n), signature(sig), global(scope), result(gives), keywords(kw) {
    for (const char* p = sig; *p; ++p)
      if (*p != ',') letters[count++] = *p;
  }
  int code;
  const char* name;
  const char* signature;     // "S,N,N"; "" for none
  bool global;               // commands: followed by no object id and type
  bool result;               // commands: stores a result text
  KeywordList keywords;      // of the M operand
  char letters[6] = {};      // the signature's letters, "SNN"
  int count = 0;             // number of operands
};

// Commands by code, then block words by index: entry e of the signature
// table.
inline constexpr OpcodeInfo kOpcodes[kSignatureCount] = {
#define TOLMIX_X(code, id, name, sig, scope, gives, kw) {code, name, sig, scope, gives, kw},
    TOLMIX_SCENE_COMMANDS(TOLMIX_X)
#undef TOLMIX_X
#define TOLMIX_X(code, id, name, sig) {code, name, sig, kObject, kNoResult, kNoWords},
    TOLMIX_SCENE_BLOCK_WORDS(TOLMIX_X)
#undef TOLMIX_X
};

namespace detail {
// Every entry at the place its code gives: the codes run 0..87, then
// 1000..1018, with no gap and no repeat.
constexpr bool CodesInPlace() {
  for (int e = 0; e < kSignatureCount; ++e)
    if (kOpcodes[e].code != (e < kCommandCount ? e : kBlockBase + e - kCommandCount)) return false;
  return true;
}
// A digest of every code, name, signature and column: compiled scripts on
// disk and the compiler's source form depend on all of them. A deliberate
// change of the format puts the new digest in the check below.
constexpr uint32_t Digest() {
  uint32_t h = 2166136261u;
  auto mix = [&h](uint32_t v) { h = (h ^ v) * 16777619u; };
  for (const OpcodeInfo& o : kOpcodes) {
    mix(uint32_t(o.code));
    for (const char* p = o.name; *p; ++p) mix(uint8_t(*p));
    mix(0);
    for (const char* p = o.signature; *p; ++p) mix(uint8_t(*p));
    mix(uint32_t(o.global) | uint32_t(o.result) << 1 | uint32_t(o.keywords) << 2);
  }
  return h;
}
// The decoder and the interpreter's slots rely on it: at most five
// operands, at most one of them a string.
constexpr bool OperandsFit() {
  for (const OpcodeInfo& o : kOpcodes) {
    int strings = 0;
    for (int k = 0; k < o.count; ++k) strings += o.letters[k] == 'S';
    if (o.count > kSlots || strings > 1) return false;
  }
  return true;
}
}  // namespace detail

static_assert(detail::CodesInPlace(), "a command or block word moved from its code");
static_assert(detail::OperandsFit(), "an instruction has at most five operands, one a string");
static_assert(detail::Digest() == 0x5D0060F4u,
              "the script format's command list changed: compiled scripts depend on it");

// Entry of an opcode; nullptr when it is neither a command nor a block word.
const OpcodeInfo* Info(int opcode);
// Signature of entry e (0..106): "S,N,N", "" for none; nullptr out of range.
const char* SignatureOf(int entry);
// Signature entry of an opcode, -1 when the opcode is neither a command nor
// a block word.
int SignatureEntry(int opcode);
bool IsCommand(int opcode);
bool IsBlockWord(int opcode);
bool IsGlobalCommand(int code);
// True for a command that stores a result text (DialogBox, ReadMessage,
// ReadMetrixValue, BmpExist).
bool GivesResult(int code);
// Command name by code, block word name by opcode; "" when unknown.
const char* CommandName(int code);
const char* BlockName(int opcode);
// Name of the opcode, whichever table holds it ("" when none).
const char* OpcodeName(int opcode);
// Object type names: "Background", "Panel", "Bmp", "Avi", "Var".
const char* TypeName(int type);
// The first operand of If and Case: 200 + i names system variable i,
// 401 + k element k of the current variable list (400 and up: a variable).
constexpr int kSysVarOperand = 200;
constexpr int kVarOperandMin = 400;
constexpr int kVarOperand = 401;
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
