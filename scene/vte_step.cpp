// The script interpreter: starting a script, one step per tick, the block
// words, variables, calls and the end of a script.
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/appflags.h"
#include "core/config.h"
#include "platform/dospath.h"
#include "scene/floattext.h"
#include "scene/vte.h"

using namespace scene;

namespace {

char* HeapCopy(const std::string& s) {
  char* p = new char[s.size() + 1];
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool HasDirectory(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

// The name with its extension removed (the last '.' after the last
// separator).
std::string WithoutExtension(const std::string& name) {
  size_t sep = name.find_last_of("\\/:");
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) return name.substr(0, dot);
  return name;
}

}  // namespace

bool TVTE::Tracing() { return Trace && Env && (Env->Flags() & kFlagTrace); }

void TVTE::TraceLine(const char* format, ...) {
  if (!Tracing()) return;
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  Trace->Line(buf);
}

void TVTE::ClearVars(int level) {
  assert(level >= 0 && level <= kMaxCallLevel);
  TArray<char*>& v = Vars[level];
  for (uint32_t k = 0; k < v.Count; ++k) delete[] v.Get(int32_t(k));
  v.Clear();
}

void TVTE::ClearLoops() {
  LoopStack.Clear();
  for (auto& c : LoopCounters) c = 0;
}

void TVTE::ClearCalls() {
  for (uint32_t k = 0; k < CallStack.Count; ++k) delete Frame(int(k));
  CallStack.Clear();
}

std::string TVTE::ScriptDir() {
  std::string dir = Env ? Env->DataDir() : "";
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir + "LDE\\";
}

// The path of a script named by content. Names with a directory part stay
// inside the product's script directory; a relative one is taken from the
// directory the scripts are in.
bool TVTE::BuildPath(const std::string& name, std::string& path) {
  const std::string dir = ScriptDir();
  const std::string sub = Env ? Env->Config(kCfgDirectory) : "";
  if (!HasDirectory(name)) {
    std::string base = WithoutExtension(name);
    path = dir + sub + base;
  } else {
    bool rooted = name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos;
    path = WithoutExtension(rooted ? name : dir + sub + name);
  }
  std::string root = Upper(plat::NormalizeDos(dir));
  std::string full = Upper(plat::NormalizeDos(path));
  if (root.empty() || root.back() != '\\') root += '\\';
  if (full.compare(0, root.size(), root) != 0 || full.size() == root.size()) return false;
  return path.size() <= 259;
}

bool TVTE::RunScript(const std::string& name, int32_t offset) {
  return StartScript(name, offset, true);
}

bool TVTE::StartScript(const std::string& name, int32_t offset, bool fresh) {
  if (!name.empty() && name.back() == '-') {
    EndNotified = false;
    if (Host) Host->SceneEnd();
    // That was the end of this scene: a script that had run out before it
    // (its animations may keep the timer going) is not reported again.
    if (Script.AtEnd() && CallStack.Count == 0) EndNotified = true;
    return true;
  }
  std::string path;
  if (!BuildPath(name, path)) {
    ReportFileError(kErrScriptUnreadable, path);
    return false;
  }
  return RunPath(path, name, offset, fresh);
}

bool TVTE::RunPath(const std::string& path, const std::string& traced, int32_t offset,
                   bool fresh) {
  if (!Script.Load(path)) {
    ReportFileError(kErrScriptUnreadable, path);
    return false;
  }
  if (fresh) {
    // A script started by the host begins a scene of its own: loops that
    // an earlier script left open (by Exit or a GoTo out of the body) and
    // callers it never returned to are not its own.
    ClearCalls();
    ClearLoops();
  }
  TraceLine("LDE# open %s @ %ld", traced.c_str(), long(offset));
  if (offset != -1 && !Script.Seek(offset, TMFile::kFromStart)) Script.SetOffset(0);
  Ready = true;
  InDialog = false;
  WakeTick = 0;
  EndNotified = false;
  CaseMatched = false;
  ClearVars(CallLevel());
  Timer->SetEnabled(true);
  return true;
}

bool TVTE::IsFinished() const { return Ready && Script.AtEnd(); }

TArray<char*>& TVTE::LevelVars() {
  assert(CallLevel() <= kMaxCallLevel);   // Call refuses a deeper level
  return Vars[CallLevel()];
}

const char* TVTE::VarText(int level, int index) {
  assert(level >= 0 && level <= kMaxCallLevel);
  TArray<char*>& v = Vars[level];
  if (index < 0 || index >= int(v.Count)) return nullptr;
  return v.Get(index);
}

void TVTE::StoreResult(int16_t r, const std::string& text) {
  if (r < 0) return;
  TArray<char*>& v = LevelVars();
  if (r < int(v.Count)) {
    delete[] v.Get(r);
    v.Put(r, HeapCopy(text));
  } else {
    scene::Append(v, HeapCopy(text));
  }
}

// The value that the first operand of If and Case names.
std::string TVTE::TestValue(int16_t k) {
  if (k >= kVarOperandMin) {
    const char* t = VarText(CallLevel(), k - kVarOperand);
    return t ? t : "";
  }
  return GetSysVar(k - kSysVarOperand);
}

namespace {

long Atol(const char* s) {
  long long v = std::strtoll(s ? s : "", nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return long(v);
}

// A real cut to the 16 bits of an integer slot the way the 32-bit
// conversion does it: toward zero, the low 16 bits kept; NaN and values
// beyond 32 bits give that conversion's "indefinite" 0x80000000, whose low
// bits are 0.
int16_t SlotInt(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return int16_t(int32_t(v));
}

}  // namespace

void TVTE::ReadOperands(const Instruction& in, Operands& ops) {
  const int level = CallLevel();
  const int16_t count = int16_t(LevelVars().Count);
  const bool tracing = Tracing();   // the trace text is built only for the trace
  char num[32];
  for (const Param& p : in.params) {
    const bool numeric = p.letter != 'S';
    int16_t iv = 0;
    float rv = 0.0f;
    std::string sv;
    if (p.tag == kTagVar) {
      const int v = p.i;
      if (p.letter == 'S') {
        const char* t = v >= 1 && v <= count ? VarText(level, v - 1) : nullptr;
        if (t) sv = t;
      } else if (p.letter == 'R') {
        if (v >= 1 && v <= count) rv = float(CAtof(VarText(level, v - 1)));
      } else if (v >= 1 && v <= count - 1) {
        iv = int16_t(Atol(VarText(level, v)));
      }
    } else if (p.hasValue) {
      // A literal; the tag says how it is stored, the letter what it fills.
      if (p.letter == 'S') {
        sv = p.s;
        if (tracing) ops.trace += p.s;
      } else if (p.letter == 'R') {
        rv = (p.tag == kTagInt) ? float(p.i)
             : p.tag == kTagString ? float(CAtof(std::string(p.s).c_str()))
                                   : p.r;
        if (tracing) ops.trace += FloatToStr(rv);
      } else {
        iv = (p.tag == kTagReal) ? SlotInt(p.r)
             : p.tag == kTagString ? int16_t(Atol(std::string(p.s).c_str()))
                                   : p.i;
        if (tracing) {
          std::snprintf(num, sizeof num, "%d", int(iv));
          ops.trace += num;
        }
      }
      if (tracing) ops.trace += ' ';
    }
    if (numeric) {
      if (ops.used < kSlots) {
        ops.ints[ops.used] = p.letter == 'R' ? SlotInt(rv) : iv;
        ops.reals[ops.used] = p.letter == 'R' ? rv : float(iv);
        ++ops.used;
      }
    } else {
      if (sv.size() > size_t(kMaxString)) sv.resize(size_t(kMaxString));
      ops.text = std::move(sv);
    }
  }
}

void TVTE::Step() {
  if (WakeTick != 0) {
    // Compared by difference, so that a pause across the wrap of the 32-bit
    // tick count still ends on time.
    if (int32_t(Clock->TickCount() - WakeTick) <= 0) return;
    WakeTick = 0;
  }
  if (!Ready) {
    bool done = true;
    for (uint32_t k = 0; k < Active[kTypeBmp].Count; ++k) {
      int slot = Active[kTypeBmp].Get(int32_t(k));
      Sprite* s = slot >= 0 && slot < kMaxSlots ? Objects[kTypeBmp][slot] : nullptr;
      if (s && !s->D.Complete && !s->D.Daemon) done = false;
    }
    if (done) Ready = true;
  }
  if (!Ready || InDialog || EndNotified || !Script.Loaded()) return;

  const int32_t at = Script.Offset();
  TraceLine("LDE# read %s @ %ld", Script.FileName().c_str(), long(at));
  Instruction in;
  switch (DecodeInstruction(Script.Buffer(), Script.Size(), at, in)) {
    case Decoded::End:
      EndOfScript();
      return;
    case Decoded::Truncated:
      // Cut short by the end of the file: the script could not be read
      // whole. It is reported as an unreadable script and ends where it
      // breaks.
      TraceLine("LDE# **error** instruction cut short @ %ld", long(at));
      Script.SetOffset(Script.Size());
      ReportFileError(kErrScriptUnreadable, Script.FullPath());
      EndOfScript();
      return;
    case Decoded::BadOpcode:
      Script.SetOffset(in.end);
      ReportError(kErrBadOpcode, in.opcode, -1, "");
      return;
    case Decoded::Ok:
      break;
  }
  Script.SetOffset(in.end);
  Operands ops;
  ReadOperands(in, ops);
  const int count = int(in.params.size());
  if (IsBlockWord(in.opcode)) {
    TraceLine("LDE# ##%s (%s), param %d", BlockName(in.opcode), ops.trace.c_str(), count);
    BlockWord(in.opcode, ops);
    return;
  }
  if (!in.hasObject) {
    TraceLine("LDE# %s (%s), param %d", CommandName(in.opcode), ops.trace.c_str(), count);
    Execute(in, ops);
    return;
  }
  Sprite* obj = Find(in.type, in.id);
  if (obj && !obj->D.Complete && !obj->D.Daemon) {
    // Still animating: read again once the Bmp animations are done.
    Ready = false;
    Script.SetOffset(at);
    return;
  }
  if (obj)
    TraceLine("LDE# %d.%s (%s), param %d (sync %d, daemon %d)", int(in.id),
              CommandName(in.opcode), ops.trace.c_str(), count, obj->D.Complete ? 1 : 0,
              obj->D.Daemon ? 1 : 0);
  else
    TraceLine("LDE# %d.%s (%s), param %d (new object)", int(in.id), CommandName(in.opcode),
              ops.trace.c_str(), count);
  ObjectCommand(in, ops);
}

bool TVTE::Branch(int opcode, const Operands& ops, int32_t end, int32_t& to) {
  switch (opcode) {
    case kIf: {
      std::string value = TestValue(ops.ints[0]);
      TraceLine("LDE# sval:%s data:%s", ops.text.c_str(), value.c_str());
      to = ops.ints[1];
      return value != ops.text;
    }
    case kCase:
      if (CaseMatched) return false;
      if (TestValue(ops.ints[0]) != ops.text) {
        to = ops.ints[1];
        return true;
      }
      CaseMatched = true;
      return false;
    case kEndCase:
      to = ops.ints[0];
      CaseMatched = true;
      return true;
    case kEndLoop:
    case kEndSyncLoop:
    case kGoTo:
      to = ops.ints[0];
      CaseMatched = false;
      return true;
    case kSymbol:
      to = end;
      return true;
    default:
      return false;
  }
}

void TVTE::BlockWord(int opcode, const Operands& ops) {
  int32_t to = 0;
  switch (opcode) {
    case kIf:
    case kCase:
    case kEndCase:
    case kEndLoop:
    case kEndSyncLoop:
    case kGoTo:
    case kSymbol:
      if (Branch(opcode, ops, Script.Size(), to)) Script.Seek(to, TMFile::kFromStart);
      return;
    case kLoop:
    case kSyncLoop: {
      const int exit = ops.ints[1];
      if (LoopStack.IndexOf(exit) < 0) {
        if (int(LoopStack.Count) >= kMaxLoopDepth) {
          // No counter left for a deeper loop: it is skipped.
          ReportError(kErrRefused, opcode, int(LoopStack.Count) + 1, "");
          Script.Seek(exit, TMFile::kFromStart);
          return;
        }
        scene::Append(LoopStack, exit);
        LoopCounters[LoopStack.Count - 1] = ops.ints[0];
        return;
      }
      // The exit is on the stack, which never holds more than its counters.
      assert(LoopStack.Count >= 1 && LoopStack.Count <= kMaxLoopDepth);
      int32_t& counter = LoopCounters[LoopStack.Count - 1];
      if (counter == 0) return;
      if (counter-- == 1) {
        LoopStack.Delete(int32_t(LoopStack.Count) - 1);
        Script.Seek(exit, TMFile::kFromStart);
      }
      return;
    }
    case kNumline:
      SourceLine = ops.ints[0];
      return;
    case kTagEntete:
    case kTagEpitete:
      TraceLine("LDE# ##%s", BlockName(opcode));
      return;
    default:
      return;   // EndIf, Then, Else, Switch, EndSwitch, NOP, Info
  }
}

void TVTE::EndOfScript() {
  if (CallStack.Count > 0) {
    const int last = int(CallStack.Count) - 1;
    CallFrame frame = *Frame(last);
    delete Frame(last);
    CallStack.Delete(last);
    RunPath(frame.Path, frame.Path, frame.Offset, false);
    return;
  }
  bool idle = true;
  for (auto& a : Active)
    if (a.Count) idle = false;
  if (idle) Timer->SetEnabled(false);
  if (!EndNotified) {
    EndNotified = true;
    if (Host) Host->SceneEnd();
  }
}

void TVTE::Call(int code, const std::string& name) {
  // A name ending in '-' stands for no script: there is nothing to call,
  // and the running script is not over.
  if (!name.empty() && name.back() == '-') return;
  if (CallLevel() >= kMaxCallLevel) {
    // No variable list for a deeper level: the call is refused.
    ReportError(kErrRefused, code, CallLevel() + 1, name);
    return;
  }
  auto* frame = new CallFrame();
  std::snprintf(frame->Path, sizeof frame->Path, "%s", Script.FullPath().c_str());
  frame->Offset = Script.Offset();
  scene::Append(CallStack, reinterpret_cast<char*>(frame));
  if (!StartScript(name, -1, false)) {
    // The caller goes on after its Call; it must not run again on return.
    CallStack.Delete(int32_t(CallStack.Count) - 1);
    delete frame;
  }
}
