// The commands the interpreter itself carries out: waiting, calls, the end
// of a script, dialog boxes, results and the object table. The commands
// that draw and animate come with the display objects; until then they are
// decoded, traced and skipped.
#include "scene/vte.h"

#include "scene/cursor_names.h"

using namespace scene;

namespace {

// Object commands that do nothing when their object is missing.
bool SilentWhenMissing(int code) {
  return code == 2 || code == 23 || code == 24 || code == 49 || code == 50 || code == 81;
}

}  // namespace

void TVTE::Execute(const Instruction& in, const Operands& ops) {
  switch (in.opcode) {
    case kCmdSuspend:
      WakeTick = Clock->TickCount() + uint32_t(Timer->Interval()) * uint32_t(int32_t(ops.ints[0]));
      return;
    case kCmdSync:
      Ready = false;
      return;
    case kCmdExit:
      Script.Seek(0, 2);
      return;
    case kCmdDialogBox:
    case kCmdDialogBoxAt:
      DialogBox(in, ops);
      return;
    case kCmdCall:
    case kCmdCallBack:
      Call(in.opcode, ops.text);
      return;
    case kCmdTimer:
      Timer->SetInterval(ops.ints[0]);
      return;
    case kCmdClearAllAvi:
      DeleteType(3);
      return;
    case kCmdClearAllBmp:
      DeleteType(2);
      return;
    case 66:   // Cursor
      ScreenCursor(ops.text);
      return;
    case 67:   // HideCursor
    case 68:   // ShowCursor
      ShowCursor(in.opcode == 68);
      return;
    case 69: {  // ClipCursor "N,N,N,N": a rectangle of the host form
      if (!Cursors) return;
      const int left = (Host ? Host->Left() : 0) + ops.ints[0];
      const int top = (Host ? Host->Top() : 0) + ops.ints[1];
      Cursors->ClipCursor(left, top, left + ops.ints[2], top + ops.ints[3]);
      mouseClipped_ = true;
      return;
    }
    case 70:   // ClipCursor "N": release
      if (Cursors) Cursors->ReleaseClip();
      mouseClipped_ = false;
      return;
    case 71:   // CursorPos
      if (Cursors) Cursors->SetCursorPos(ops.ints[0], ops.ints[1]);
      return;
    case 72:   // Play
      Play(ops.text, ops.ints[0]);
      return;
    case 77:   // ReadMessage "N": the running script's own catalogue
    case 78:   // ReadMessage "N,S"
      ReadMessage(in, in.opcode == 77 ? Script.FileName() : ops.text, ops.ints[0]);
      return;
    case kCmdBmpExist:
      StoreResult(in.result, FindSlot(2, ops.ints[0]) >= 0 ? "TRUE" : "FALSE");
      return;
    case 85: {   // Swap
      int a = FindSlot(2, ops.ints[0]);
      if (a < 0) return ReportError(15, in.opcode, ops.ints[0], "");
      int b = FindSlot(2, ops.ints[1]);
      if (b < 0) return ReportError(15, in.opcode, ops.ints[1], "");
      int pa = ZOrder[2].IndexOf(a), pb = ZOrder[2].IndexOf(b);
      if (pa >= 0 && pb >= 0) ZOrder[2].Exchange(uint32_t(pa), uint32_t(pb));
      return;
    }
    default:
      return;
  }
}

void TVTE::ReadMessage(const Instruction& in, const std::string& name, int n) {
  if (!Script.Opened() || !Texts) return;
  // The catalogue is named by content: it must lie in the language's
  // message directory.
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return;
  const std::string path = "MSG\\" + GetSysVar(0) + "\\" + GetSysVar(10) + name + ".MSG";
  std::string text;
  if (Texts->Read(path, n, text) && in.result >= 0) StoreResult(in.result, text);
}

void TVTE::Play(const std::string& name, int mode) {
  if (mode < 0 || mode > 3) return;   // no such play mode
  int value = kPlayValues[mode];
  if (value == 8) value = 9;          // looping, and so asynchronous
  if (Boxes) Boxes->SetSilent(value == 9);
  if (!Sounds) return;
  if (value == 16) {
    Sounds->Play(nullptr, value);
    return;
  }
  // The sound is named by content: it must lie in the sound directory.
  if (name.find_first_of("\\/:") != std::string::npos) return;
  Sounds->Play(name.c_str(), value);
}

void TVTE::ScreenCursor(std::string name) {
  int n = 0;
  if (!Cursors || !CursorKeyword(RemoveChar(name, ' '), n)) return;
  Cursors->SetScreenCursor(n);
  screenCursorSet_ = true;
}

void TVTE::ShowCursor(bool show) {
  if (!Cursors) return;
  Cursors->ShowCursor(show);
  mouseShows_ += show ? 1 : -1;
}

void TVTE::RestoreMouse() {
  // A scene left with the mouse hidden, confined or under a script's
  // cursor must not leave the rest of the program so.
  if (Cursors) {
    for (; mouseShows_ < 0; ++mouseShows_) Cursors->ShowCursor(true);
    for (; mouseShows_ > 0; --mouseShows_) Cursors->ShowCursor(false);
    if (mouseClipped_) Cursors->ReleaseClip();
    if (screenCursorSet_) Cursors->SetScreenCursor(0);
  }
  mouseShows_ = 0;
  mouseClipped_ = false;
  screenCursorSet_ = false;
}

void TVTE::DialogBox(const Instruction& in, const Operands& ops) {
  if (in.opcode == kCmdDialogBoxAt && Boxes)
    Boxes->MoveTo(ops.ints[1], ops.ints[2], Host ? Host->Left() : 0, Host ? Host->Top() : 0);
  std::string answer = "OK";
  const bool automatic = Env && (Env->Flags() & 0x2);
  const int kind = ops.ints[0];
  if (!automatic && Boxes && kind >= 0 && kind < 3) {
    InDialog = true;
    if (Cursors) Cursors->ShowCursor(true);   // the learner needs the mouse to answer
    std::string text = ops.text;
    ExpandSysVars(text);
    int result = Boxes->MessageBox(text, Env ? Env->Title() : "", kDialogValues[kind], 48, 0, "");
    if (Cursors) Cursors->ShowCursor(false);
    answer = result == 1 ? "OK" : result == 6 ? "YES" : result == 7 ? "NO" : "CANCEL";
    InDialog = false;
  }
  StoreResult(in.result, answer);
}

void TVTE::ObjectCommand(const Instruction& in, const Operands& ops) {
  const int type = in.type;
  const int code = in.opcode;
  if (code == kCmdBmp) {
    int slot = CreateObject(type, in.id, code, 2, ops.text);
    if (slot >= 0) {
      Sprite& s = *Objects[type][slot];
      SetField(s.D.Script, Script.FileName());
      s.D.Anim = 0;
      if (s.LoadBitmap("BMP\\" + ops.text + ".BMP", ops.ints[0], ops.ints[1])) MakeImage(s);
    }
    return;
  }
  if (code == kCmdAviWindow) return;   // video windows come with the display objects
  const int slot = FindSlot(type, in.id);
  if (slot < 0 || !Objects[type][slot]) {
    if (!SilentWhenMissing(code)) ReportError(15, code, in.id, "");
    return;
  }
  Data& d = Objects[type][slot]->D;
  switch (code) {
    case kCmdClear:
      // The engine's own Background and Panel stay: the tick erases from
      // the one, the host holds the other.
      if (type < 2 && slot == 0) return;
      DeleteObject(type, slot);
      return;
    case 1:   // Ident
      SetField(d.Ident, ops.text);
      return;
    case 25:  // SetCursor
      if (!Objects[type][slot]->SetCursorName(ops.text)) ReportError(8, code, 50, "");
      return;
    case 21:  // Sleep
    case 22:  // Awake
      d.Sleeping = code == 21;
      return;
    case 29:  // BringFront
    case 30:  // SendBack
    case 31: {  // Insert
      int at = ZOrder[type].IndexOf(slot);
      if (at < 0) return;
      int to = code == 29 ? int(ZOrder[type].Count) - 1 : code == 30 ? 0 : ops.ints[0];
      ZOrder[type].Move(at, to);
      return;
    }
    default:
      return;
  }
}
