// The one dispatch of the commands: the global commands with waiting,
// calls, the end of a script, dialog and picture boxes and results, and
// the object commands on the object table. Object commands of several
// steps are in vte_objects.cpp.
#include "scene/vte.h"

#include "core/appflags.h"
#include "core/config.h"
#include "platform/colour.h"
#include "scene/cursor_names.h"

using namespace scene;

namespace {

// A picture name stays inside the picture directory: no drive, no root,
// no ".." among its parts (a subdirectory is fine).
bool InsidePictureDirectory(const std::string& name) {
  if (name.find(':') != std::string::npos) return false;
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("\\/", start);
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
      return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Object commands that do nothing when their object is missing.
bool SilentWhenMissing(int code) {
  switch (code) {
    case kCmdClear:
    case kCmdRandom:
    case kCmdRandomN:
    case kCmdFadeTo:
    case kCmdFadeBack:
    case kCmdAviPlay:
      return true;
    default:
      return false;
  }
}

}  // namespace

void TVTE::Execute(const Instruction& in, const Operands& ops) {
  switch (in.opcode) {
    case kCmdDisplay:
    case kCmdDisplayStretch:
    case kCmdDisplayZoom:
      Picture(in, ops);
      return;
    case kCmdSuspend:
      WakeTick = Clock->TickCount() + uint32_t(Timer->Interval()) * uint32_t(int32_t(ops.ints[0]));
      return;
    case kCmdSync:
      Ready = false;
      return;
    case kCmdExit:
      Script.Seek(0, TMFile::kFromEnd);
      return;
    case kCmdDialogBox:
    case kCmdDialogBoxAt:
      DialogBox(in, ops);
      return;
    case kCmdCall:
    case kCmdCallBack:
      Call(in.opcode, ops.text);
      return;
    case kCmdTimer:   // a timer needs an interval above 0
      Timer->SetInterval(ops.ints[0] > 0 ? ops.ints[0] : 1);
      return;
    case kCmdShowMask:
    case kCmdHideMask:
      EndBlinks(in.opcode == kCmdShowMask);
      return;
    case kCmdClearAllMask:
      DeleteBlinking();
      return;
    case kCmdRefresh:
      if (Refresh()) {
        Sprite* bg = Background();
        if (bg && bg->Picture && SceneImage) {
          const plat::Rect all = plat::Rect::At(0, 0, bg->Picture->Width(), bg->Picture->Height());
          SceneImage->CopyRect(all, *bg->Picture, all);
          Touch(all);
          FlushChanges();
        }
      }
      return;
    case kCmdClearAllAvi:
      DeleteType(kTypeAvi);
      return;
    case kCmdClearAllBmp:
      DeleteType(kTypeBmp);
      return;
    case kCmdCursor:
      ScreenCursor(ops.text);
      return;
    case kCmdHideCursor:
    case kCmdShowCursor:
      ShowCursor(in.opcode == kCmdShowCursor);
      return;
    case kCmdClipCursor: {   // a rectangle of the host form
      if (!Cursors) return;
      const int left = (Host ? Host->Left() : 0) + ops.ints[0];
      const int top = (Host ? Host->Top() : 0) + ops.ints[1];
      Cursors->ClipCursor(left, top, left + ops.ints[2], top + ops.ints[3]);
      mouseClipped_ = true;
      return;
    }
    case kCmdReleaseCursor:   // ClipCursor "N"
      if (Cursors) Cursors->ReleaseClip();
      mouseClipped_ = false;
      return;
    case kCmdCursorPos:
      if (Cursors) Cursors->SetCursorPos(ops.ints[0], ops.ints[1]);
      return;
    case kCmdPlay:
      Play(ops.text, ops.ints[0]);
      return;
    case kCmdReadMessage:       // the running script's own catalogue
    case kCmdReadMessageFrom:   // a catalogue named by the script
      ReadMessage(in, in.opcode == kCmdReadMessage ? Script.FileName() : ops.text, ops.ints[0]);
      return;
    case kCmdBmpExist:
      StoreResult(in.result, FindSlot(kTypeBmp, ops.ints[0]) >= 0 ? "TRUE" : "FALSE");
      return;
    case kCmdSwap: {
      int a = FindSlot(kTypeBmp, ops.ints[0]);
      if (a < 0) return ReportError(kErrNoObject, in.opcode, ops.ints[0], "");
      int b = FindSlot(kTypeBmp, ops.ints[1]);
      if (b < 0) return ReportError(kErrNoObject, in.opcode, ops.ints[1], "");
      int pa = ZOrder[kTypeBmp].IndexOf(a), pb = ZOrder[kTypeBmp].IndexOf(b);
      if (pa >= 0 && pb >= 0) ZOrder[kTypeBmp].Exchange(uint32_t(pa), uint32_t(pb));
      return;
    }
    default:
      return;
  }
}

void TVTE::Picture(const Instruction& in, const Operands& ops) {
  // The script and its animations go on while a picture box is open: the
  // box's message loop runs the engine's ticks (InDialog stays false).
  if (!InsidePictureDirectory(ops.text)) {
    ReportFileError(kErrFileMissing, "BMP\\" + ops.text + ".BMP");
    return;
  }
  if (!Boxes) return;
  switch (in.opcode) {
    case kCmdDisplay:
      if (!Boxes->ShowPictureZoom(ops.text, 1.0f)) ReportError(kErrRefused, in.opcode, -1, ops.text);
      return;
    case kCmdDisplayStretch:   // "S,N,N": height, width
      Boxes->ShowPicture(ops.text, ops.ints[0], ops.ints[1]);
      return;
    default:                   // DisplayZoom "S,R"
      if (!Boxes->ShowPictureZoom(ops.text, ops.reals[0]))
        ReportError(kErrRefused, in.opcode, -1, ops.text);
      return;
  }
}

void TVTE::ReadMessage(const Instruction& in, const std::string& name, int n) {
  if (!Script.Opened() || !Texts) return;
  // The catalogue is named by content: it must lie in the language's
  // message directory.
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return;
  const std::string path =
      "MSG\\" + GetSysVar(kCfgLanguage) + "\\" + GetSysVar(kCfgDirectory) + name + ".MSG";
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
  const bool automatic = Env && (Env->Flags() & kFlagAutomatic);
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
  switch (code) {
    case kCmdBmp:
      return CreateBmp(in, ops);
    case kCmdAviWindow:
      return CreateAvi(in, ops);
    case kCmdAviPlay:   // the host's player: the object is not used
      return PlayHostVideo(ops);
    case kCmdReadMetrixValue:   // looks up its own two objects
      return ReadMetrixValue(in, ops);
    default:
      break;
  }
  const int slot = FindSlot(type, in.id);
  if (slot < 0 || !Objects[type][slot]) {
    if (!SilentWhenMissing(code)) ReportError(kErrNoObject, code, in.id, "");
    return;
  }
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  // The animations of the Set commands wait for an object that has not
  // finished one.
  auto keepActive = [&] {
    if (!d.Complete) scene::Append(Active[type], slot);
  };
  switch (code) {
    case kCmdClear:
      // The engine's own Background and Panel stay: the tick erases from
      // the one, the host holds the other.
      if (type < 2 && slot == 0) return;
      DeleteObject(type, slot);
      return;
    case kCmdIdent:
      SetField(d.Ident, ops.text);
      return;
    case kCmdMoveTo:
    case kCmdMoveY:
    case kCmdMoveX:
      return Move(type, slot, code, ops);
    case kCmdFix:
      FixSprite(&s);
      return;
    case kCmdStep:
      d.StepX = d.StepY = d.StepH = d.StepW = ops.ints[0];
      return;
    case kCmdShow:
      s.Show();
      return;
    case kCmdHide:
      s.Hide();
      return;
    case kCmdHeight:
    case kCmdWidth:
    case kCmdFlat:
    case kCmdNarrow:
      return Resize(type, slot, code, ops);
    case kCmdSetHeight:
      s.SetHeight(ops.ints[0]);
      return keepActive();
    case kCmdSetWidth:
      s.SetWidth(ops.ints[0]);
      return keepActive();
    case kCmdSetFlat:
      s.SetFlat(ops.ints[0]);
      return keepActive();
    case kCmdSetNarrow:
      s.SetNarrow(ops.ints[0]);
      return keepActive();
    case kCmdSize:
      d.Anim = kCmdSize;
      s.SetHeight(ops.ints[0]);
      s.SetWidth(ops.ints[1]);
      return;
    case kCmdTrunc:
      d.Anim = kCmdTrunc;
      s.SetFlat(ops.ints[0]);
      s.SetNarrow(ops.ints[1]);
      return;
    case kCmdRestore: {   // one size change back
      const int32_t h = d.PrevH, w = d.PrevW;
      d.Anim = kCmdSize;
      s.SetHeight(h);
      s.SetWidth(w);
      return;
    }
    case kCmdSleep:
    case kCmdAwake:
      d.Sleeping = code == kCmdSleep;
      return;
    case kCmdRandom:
    case kCmdRandomN:
    case kCmdFadeTo:
    case kCmdFadeBack:
      return;
    case kCmdSetCursor:
      if (!s.SetCursorName(ops.text)) ReportError(kErrRefused, code, 50, "");
      return;
    case kCmdShowHint:
    case kCmdHideHint:
      s.ShowHint(code == kCmdShowHint);
      return;
    case kCmdHint:
      s.SetHint(ops.text);
      return;
    case kCmdBringFront:
    case kCmdSendBack:
    case kCmdInsert: {
      int at = ZOrder[type].IndexOf(slot);
      if (at < 0) return;
      int to = code == kCmdBringFront ? int(ZOrder[type].Count) - 1
               : code == kCmdSendBack  ? 0
                                       : ops.ints[0];
      ZOrder[type].Move(at, to);
      return;
    }
    case kCmdSetPos:   // also ends a blink: the object stands still
      s.SetPos(ops.ints[0], ops.ints[1]);
      return keepActive();
    case kCmdSetPosX:
      s.SetPos(ops.ints[0], d.Y);
      return keepActive();
    case kCmdSetPosY:
      s.SetPos(d.X, ops.ints[0]);
      return keepActive();
    case kCmdMetrixLin:
    case kCmdMetrixExp:
      return ValueDisplay(type, slot, code, ops);
    case kCmdTag:
      return TagObject(in, slot, ops.text);
    case kCmdAlea:
      return Random(type, slot, ops);
    case kCmdAleaTerminate:   // the value stays shown
      while (Active[type].Remove(slot)) {
      }
      return;
    case kCmdZoom:
    case kCmdZoomBmp:
      return ZoomObject(type, slot, code, ops);
    case kCmdLoad:
    case kCmdLoadAt:
      return LoadPicture(type, slot, code, ops);
    case kCmdColor: {
      const int k = ops.ints[0];
      if (k < 0 || k > 6 || !s.Picture) return;
      d.Colour = kColorValues[k];
      s.Picture->FillRect(plat::Rect::At(0, 0, s.Picture->Width(), s.Picture->Height()),
                          plat::ColourToPixel(d.Colour));
      return;
    }
    case kCmdUpdate:
      s.Reload();
      return;
    case kCmdSaveToFile:
      return SavePicture(type, slot, ops.text);
    case kCmdSetOpaque:
    case kCmdSetTransparent:
      // A reload takes the mask again: the choice goes after it.
      s.Reload();
      d.Transparent = s.SetTransparent(code == kCmdSetTransparent);
      return;
    case kCmdMask:
    case kCmdMaskFrames:
      return MaskObject(type, slot, code, ops);
    case kCmdGaugeCreateH:
    case kCmdGaugeCreateV:
    case kCmdGaugeDelete:
    case kCmdGaugeTrackBar:
      return GaugeCommand(type, slot, code, ops);
    default:
      return;
  }
}
