// The object commands of several steps: creating picture and video
// objects, moves and resizes, value displays, tags, zoom views, pictures,
// masks, gauges, reading a distance, and the global commands on every
// blinking object.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/appflags.h"
#include "core/config.h"
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/winerror.h"
#include "scene/objfiles.h"
#include "scene/tagmenu.h"
#include "scene/vte.h"

using namespace scene;

namespace {


// Converting a NaN or an out-of-range double to int32_t is undefined in C++, so NaN becomes 0 and
// larger magnitudes stop at the limits of int32_t.
int32_t TruncSat(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}


// The step's sign, set against the previous target: a positive step
// towards a smaller value, or a negative one towards a larger, turns.
int32_t Signed(int32_t step, int32_t previousTarget, int32_t target) {
  // With a previous target of 100, a new one of 40 and a step of 5 the result is -5. Equal targets
  // keep the sign the script gave.
  if ((previousTarget > target && step > 0) || (previousTarget < target && step < 0)) return -step;
  return step;
}

}  // namespace

void TVTE::CreateBmp(const Instruction& in, const Operands& ops) {
  const int slot = CreateObject(in.type, in.id, in.opcode, kTypeBmp, ops.text);
  if (slot < 0) return;
  Sprite& s = *Objects[in.type][slot];
  // The script's name goes into the saved record: after a restore, ReplayObject reads that script
  // again to recover the values of a display.
  SetField(s.D.Script, Script.FileName());
  s.D.Anim = 0;
  const std::string path = "BMP\\" + ops.text + ".BMP";
  if (path.size() <= kMaxPath && s.LoadBitmap(path, ops.ints[0], ops.ints[1])) {
    MakeImage(s);
    return;
  }
  // The object stays, without picture or image.
  ReportFileError(kErrFileMissing, path.size() <= kMaxPath ? s.Resolved : path);
}

void TVTE::CreateAvi(const Instruction& in, const Operands& ops) {
  const int mode = ops.ints[2];
  if (mode < 0 || mode > 3) return;   // no such play mode
  std::string path = "AVI\\" + ops.text + ".AVI";
  std::string resolved = path;
  ExpandSysVars(resolved);
  // A new object is created only once its file is known to exist, so a missing video leaves no
  // empty object behind. An id already in use skips this check and is left to CreateObject.
  if (FindSlot(in.type, in.id) < 0 && (path.size() > kMaxPath || !IsFile(resolved))) {
    ReportFileError(kErrFileMissing, path.size() > kMaxPath ? path : resolved);
    return;
  }
  const int slot = CreateObject(in.type, in.id, in.opcode, kTypeAvi, ops.text);
  if (slot < 0) return;
  Sprite& s = *Objects[in.type][slot];
  Data& d = s.D;
  d.Anim = kCmdAviWindow;
  // Negative coordinates are mirrored, not clamped: -20 becomes 20.
  d.X = d.TargetX = d.StartX = std::abs(int32_t(ops.ints[0]));
  d.Y = d.TargetY = d.StartY = std::abs(int32_t(ops.ints[1]));
  // The record keeps the path with its variables unexpanded, and ApplyRecord expands it again on
  // restore, under the settings in force then. Resolved holds the expanded form for this session.
  SetField(d.Bitmap, path);
  s.Resolved = resolved;
  if (!s.Video && Controls) s.Video = Controls->MakeVideo(s);
  if (s.Video && s.Video->Play(d.X, d.Y, mode, resolved) != 0)
    ReportFileError(kErrFileMissing, resolved);
}

// Plays a video without an object: no slot is taken and no record is written, so a saved context
// knows nothing of it.
void TVTE::PlayHostVideo(const Operands& ops) {
  const std::string path = "AVI\\" + ops.text + ".AVI";
  std::string resolved = path;
  ExpandSysVars(resolved);
  if (path.size() > kMaxPath || !IsFile(resolved)) {
    ReportFileError(kErrFileMissing, path.size() > kMaxPath ? path : resolved);
    return;
  }
  if (Controls && Controls->PlayHostVideo(ops.ints[0], ops.ints[1], resolved) != 0)
    ReportFileError(kErrFileMissing, resolved);
}

void TVTE::Move(int type, int slot, int code, const Operands& ops) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  const int32_t x = code == kCmdMoveY ? d.X : ops.ints[0];
  const int32_t y = code == kCmdMoveTo ? ops.ints[1] : code == kCmdMoveY ? ops.ints[0] : d.Y;
  // MoveTo carries x, y and step; the one-axis moves carry only their coordinate and the step, and
  // the other axis takes the object's current position.
  const int32_t step = code == kCmdMoveTo ? ops.ints[2] : ops.ints[1];
  d.Anim = code;
  d.Complete = step == 0;
  d.StepX = d.StepY = step;
  // Only picture objects are advanced by the tick: any other goes to its
  // target at once, so that no later command waits for it.
  if (step == 0 || type != kTypeBmp) {
    s.SetPos(x, y);
    return;
  }
  d.StartX = d.PrevX = d.X;
  d.StartY = d.PrevY = d.Y;
  // Both signs must be worked out before the targets are overwritten below, because Signed
  // compares the new target with the previous one.
  d.StepY = Signed(step, d.TargetY, y);
  d.StepX = Signed(step, d.TargetX, x);
  d.TargetX = x;
  d.TargetY = y;
  scene::Append(Active[type], slot);
}

void TVTE::Resize(int type, int slot, int code, const Operands& ops) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  const bool height = code == kCmdHeight || code == kCmdFlat;
  const bool keepEdge = code == kCmdFlat || code == kCmdNarrow;
  const int32_t v = ops.ints[0], step = ops.ints[1];
  // A reference, so that one body serves both dimensions; it still holds the old target until it
  // is assigned below.
  int32_t& target = height ? d.TargetH : d.TargetW;
  d.Anim = code;
  d.Complete = step == 0;
  (height ? d.StepH : d.StepW) = step;
  auto apply = [&](int32_t size) {
    if (code == kCmdHeight) s.SetHeight(size);
    else if (code == kCmdWidth) s.SetWidth(size);
    else if (code == kCmdFlat) s.SetFlat(size);
    else s.SetNarrow(size);
  };
  if (step == 0 || type != kTypeBmp) {   // at once, as for moves
    target = v;
    apply(v);
    d.Complete = 1;
    return;
  }
  if (!keepEdge) {
    d.DrawnH = d.H;
    d.DrawnW = d.W;
    d.PrevX = d.X;
    d.PrevY = d.Y;
  }
  (height ? d.StepH : d.StepW) = Signed(step, target, v);
  // The far edge stays in place, so the near one moves by the change in size. With a target top of
  // 50, an old height of 100 and a new one of 60, the top becomes 90 and the bottom stays at 150.
  // This needs the old target, so it comes before the assignment. The sum is done in double and
  // saturated, since int32_t could overflow.
  if (keepEdge) {
    int32_t& edge = height ? d.TargetY : d.TargetX;
    edge = TruncSat(double(edge) + double(target) - double(v));
  }
  target = v;
  scene::Append(Active[type], slot);
}

void TVTE::ValueDisplay(int type, int slot, int code, const Operands& ops) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  const float from = ops.reals[0], to = ops.reals[1];
  const int decimals = ops.ints[2], span = ops.ints[3], period = ops.ints[4];
  // The period is narrowed to the 16 bits its field is given, while the linear step below is
  // computed from the full operand.
  d.MetrixPeriod = int16_t(period);
  d.MetrixCount = 0;
  d.Complete = 0;
  d.Value = from;
  d.TargetValue = to;
  d.Decimals = decimals;
  if (code == kCmdMetrixExp) d.ExpCount = 0;
  d.Digits = DigitsOf(from, to, decimals);
  if (code == kCmdMetrixLin) {
    if (span != 0) {
      // The linear step spreads the difference over three times the span, weighted by the period:
      // from 0 to 100 with period 10 and span 100 gives 10 * 100 / 300, about 3.33. The arithmetic
      // is in double, so the product of large operands does not overflow.
      const double step = double(period) * (double(to) - double(from)) / (double(span) * 3);
      // Equal ends or a zero period would give a step of 0, the value used for a zero span. A step
      // of one unit towards the target stands in, upwards when the ends are equal.
      d.ValueStep = step == 0 ? (from > to ? -1.0f : 1.0f) : float(step);
    } else {
      d.ValueStep = 0;
    }
  } else if (span != 0) {
    const double diff = double(to) - double(from);
    // The exponential display stores the whole distance here, not a step, lengthened by one unit
    // away from zero: 0 to 10 gives 11, 10 to 0 gives -11, and equal ends give -1. The span
    // becomes the time constant.
    d.ValueStep = float(diff > 0 ? diff + 1 : diff - 1);
    d.TimeConstant = float(span);
  } else {
    d.ValueStep = 0;
  }
  LoadDigits(s);
  d.Anim = code;
  if (type != kTypeBmp) {
    // Not advanced by the tick: the display shows its final value at once.
    d.ValueStep = 0;
    s.DrawValue();
    d.Complete = 1;
    return;
  }
  s.DrawValue();
  scene::Append(Active[type], slot);
}

void TVTE::LoadDigits(Sprite& s) {
  // The digits lie beside the picture; an object without one has none.
  if (!s.Strips[0] && !s.Resolved.empty()) s.LoadStrip(s.Resolved, "0123456789#-");
}

void TVTE::Random(int type, int slot, const Operands& ops) {
  // Operand positions run across both arrays: the two bounds take positions 0 and 1, so decimals
  // and period are ints 2 and 3. ReplayObject relies on the same layout.
  SetUpRandom(type, slot, ops.reals[0], ops.reals[1], ops.ints[2], ops.ints[3]);
}

// Shared by the command and by RestoreAnimation, which passes the bounds from a restored record.
void TVTE::SetUpRandom(int type, int slot, float a, float b, int decimals, int period) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  d.MetrixPeriod = int16_t(period);
  d.MetrixCount = 0;
  d.Complete = 0;
  d.Daemon = 1;   // the script goes on while the values change
  // The script may give the bounds in either order: 9 and 2 are stored as 2 and 9.
  d.MinValue = a < b ? a : b;
  d.MaxValue = a < b ? b : a;
  d.Decimals = decimals;
  // A width already set is kept, such as the one ReplayObject measured from the script; only a
  // width of 0 is measured here.
  if (d.Digits == 0) d.Digits = DigitsOf(d.MinValue, d.MaxValue, d.Decimals);
  // This reseeds the generator of the whole process, not one belonging to this display.
  std::srand(unsigned(std::time(nullptr)));
  LoadDigits(s);
  d.Anim = kCmdAlea;
  scene::Append(Active[type], slot);
}

std::string TVTE::TagPath(const std::string& name) {
  // The catalogue is named by content: it lies in the language's message
  // directory.
  return "MSG\\" + GetSysVar(kCfgLanguage) + "\\" + GetSysVar(kCfgDirectory) + name + ".MSG";
}

void TVTE::TagMenuOf(Sprite& s, const std::string& tag, const std::string& path,
                     const std::string& message0) {
  // The menu needs an image to hang on, so an object whose picture failed to load gets none.
  if (!s.Image || !Texts) return;
  std::string message1;
  // Message 1 is optional, so the result of the read is not tested. Message 0 must already have
  // been read by the caller, which treats its absence as an error.
  Texts->Read(path, 1, message1);
  const bool designer = Env && (Env->Flags() & kFlagDesigner);
  s.SetMenu(TagMenu(tag, message0, message1, Field(s.D.Hint), designer, IsFile));
}

void TVTE::TagObject(const Instruction& in, int slot, const std::string& tag) {
  Sprite& s = *Objects[in.type][slot];
  SetField(s.D.Tag, tag);
  // The name is read back from the record, so the catalogue opened now is the one ApplyRecord will
  // look for after a restore, whatever SetField kept of the text.
  const std::string name = Field(s.D.Tag);
  const std::string path = TagPath(name);
  std::string message0;
  if (name.empty() || !PlainName(name) || !Texts || !Texts->Read(path, 0, message0)) {
    const std::string text = Texts ? Texts->Vte(3, {path}) : "";
    // The timer is held as in ShowError, which is not used here because this box has a system
    // message as its title.
    const bool wasEnabled = Timer->Enabled();
    Timer->SetEnabled(false);
    if (Boxes) Boxes->MessageBox(text, plat::SystemMessageText(2), 3, 16, 0, "");
    Timer->SetEnabled(wasEnabled);
    TraceLine("LDE# **error** %s not found @ %d (idx %d, Tag %s, id %d, type %d)", path.c_str(),
              int(SourceLine), int(in.opcode), tag.c_str(), int(in.id), int(in.type));
    return;
  }
  // An empty message 0 leaves the present hint alone. The hint comes before the menu because
  // TagMenuOf reads the record's hint text while building it.
  if (!message0.empty()) s.SetHint(TagHint(message0));
  TagMenuOf(s, tag, path, message0);
}

void TVTE::ZoomObject(int type, int slot, int code, const Operands& ops) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  const double factor = double(ops.reals[0]);
  if (s.Image) s.Image->SetZoomHandlers(true);
  if (code == kCmdZoomBmp && !ops.text.empty()) {
    const std::string path = "BMP\\" + ops.text + ".BMP";
    if (path.size() > kMaxPath) return;
    SetField(d.ZoomFile, path);
    // The picture is loaded only to measure it and is dropped on return; the record keeps just its
    // path and the scaled size. A height of 120 with factor 2.5 gives 300.
    plat::Raster picture;
    if (!IsFile(path) || !picture.LoadBmp(path)) return;   // a missing zoom picture is skipped
    d.ZoomH = TruncSat(picture.Height() * factor);
    d.ZoomW = TruncSat(picture.Width() * factor);
    return;
  }
  // Without a zoom picture of its own, the object is enlarged from its normal one. The raw copy
  // relies on Bitmap being at least as large as ZoomFile.
  std::memcpy(d.ZoomFile, d.Bitmap, sizeof d.ZoomFile);
  // A nonzero ZoomH also tells ApplyRecord to switch the zoom handlers on again after a restore.
  d.ZoomH = TruncSat(d.H * factor);
  d.ZoomW = TruncSat(d.W * factor);
}

void TVTE::LoadPicture(int type, int slot, int code, const Operands& ops) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  const std::string path = "BMP\\" + ops.text + ".BMP";
  if (path.size() > kMaxPath) return ReportFileError(kErrFileMissing, path);
  int x = d.X, y = d.Y;
  // The object is erased while its record still describes the old place and size; after the load
  // that information is gone.
  if (code == kCmdLoadAt) {
    d.PrevX = d.X;
    d.PrevY = d.Y;
    EraseObject(s);
    x = ops.ints[0];
    y = ops.ints[1];
  }
  if (!s.LoadBitmap(path, x, y)) return ReportFileError(kErrFileMissing, s.Resolved);
  // The bounds come from the record as it stands after the load, not from the values held before
  // it.
  if (s.Image) s.Image->SetBounds(d.X, d.Y, d.W, d.H);
}

void TVTE::SavePicture(int type, int slot, const std::string& name) {
  // The picture goes into the picture directory, under a plain name.
  const std::string path = "BMP\\" + name + ".BMP";
  // A plain name cannot lead out of the picture directory. Anything else is refused before a path
  // is used.
  if (name.empty() || !PlainName(name)) return ReportError(kErrRefused, kCmdSaveToFile, int(Objects[type][slot]->D.Id), name);
  if (path.size() > kMaxPath) return ReportFileError(kErrFileMissing, path);
  std::string resolved = path;
  ExpandSysVars(resolved);
  Objects[type][slot]->SaveToFile(resolved);
}

bool TVTE::MaskFrames(Sprite& s, const std::string& name) {
  // The frames lie beside the picture, named by the script.
  if (!PlainName(name)) {
    ReportFileError(kErrFileMissing, name);
    return false;
  }
  const plat::DosParts p = plat::SplitDos(Field(s.D.Bitmap));
  // Drive, directory and extension come from the object's picture, only the name from the script:
  // BMP\LAMP.BMP with GLOW gives BMP\GLOW.BMP.
  const std::string base = p.drive + p.dir + name + p.ext;
  if (base.size() > kMaxPath) {
    ReportFileError(kErrFileMissing, base);
    return false;
  }
  // ZoomFile is shared with the zoom commands. RestoreAnimation takes the frames' name from it, so
  // the path must be stored here for a mask to survive saving.
  SetField(s.D.ZoomFile, base);
  std::string resolved = base;
  ExpandSysVars(resolved);
  s.LoadStrip(resolved, "");
  return true;
}

void TVTE::MaskObject(int type, int slot, int code, const Operands& ops) {
  // If the frames are refused, the command ends here and the object's present animation goes on
  // unchanged.
  if (code == kCmdMaskFrames && !MaskFrames(*Objects[type][slot], ops.text)) return;
  SetUpMask(type, slot, code, ops.ints[0]);   // the string takes no slot
}

void TVTE::SetUpMask(int type, int slot, int code, int period) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  d.Anim = code;
  d.MaskPeriod = int16_t(period);
  d.MaskCount = 0;
  // A period of 1 or more blinks on as a daemon and is not complete; a period below 1 ends the
  // mask and counts as complete from the start.
  d.Complete = period < 1;
  d.Daemon = period > 0;
  d.PrevX = d.X;
  d.PrevY = d.Y;
  // Even a mask that is already complete joins the active list, since for pictures the final
  // showing or hiding is left to the tick.
  scene::Append(Active[type], slot);
  // The tick shows and hides only pictures; the others take the end of
  // their mask at once.
  if (type != kTypeBmp && period < 1) s.AnimateMask();
}

void TVTE::GaugeCommand(int type, int slot, int code, const Operands& ops) {
  const int k = GaugeOf(type, slot);
  switch (code) {
    case kCmdGaugeCreateH:
    case kCmdGaugeCreateV:
      // An object has at most one gauge; a second create command is ignored, as is one beyond the
      // table's limit.
      if (k >= 0 || int(GaugeSlots.Count) >= kMaxGauges) return;
      // Type and slot are packed into one number, unique because a slot is below kMaxSlots.
      // GaugeSlots and Gauges run in parallel, so both must grow together: without Controls a null
      // gauge is pushed, which the track bar command tests for.
      scene::Append(GaugeSlots, type * kMaxSlots + slot);
      Gauges.push_back(Controls ? Controls->MakeGauge(ops.ints[0], ops.ints[1], ops.ints[2],
                                                      code == kCmdGaugeCreateV)
                                : nullptr);
      return;
    case kCmdGaugeDelete:
      FreeGauge(type, slot);
      return;
    default:   // GaugeTrackBar
      if (k < 0 || !Gauges[size_t(k)]) return;
      Gauges[size_t(k)]->SetRange(ops.ints[0], ops.ints[1]);
      Gauges[size_t(k)]->SetPosition(ops.ints[2]);
      Gauges[size_t(k)]->SetVisible(true);
      return;
  }
}

void TVTE::ReadMetrixValue(const Instruction& in, const Operands& ops) {
  // Counted before the objects are looked up, so a failed measurement counts as well.
  ++MeasureCount;
  Sprite* a = Find(in.type, ops.ints[0]);
  // A missing object ends the command before StoreResult, so the script's result variable is not
  // written.
  if (!a) return ReportError(kErrNoObject, in.opcode, ops.ints[0], "");
  Sprite* b = Find(in.type, ops.ints[1]);
  if (!b) return ReportError(kErrNoObject, in.opcode, ops.ints[1], "");
  const std::string ia = Field(a->D.Ident), ib = Field(b->D.Ident);
  std::string result = "0";
  // An identifier of "-" on either side makes the distance 0. Otherwise the absolute difference is
  // taken: 350 and 1200 give 850 in either order.
  if (ia != "-" && ib != "-") {
    // Identifiers of 20 digits stay in range: the difference is unsigned.
    const long long va = std::strtoll(ia.c_str(), nullptr, 10);
    const long long vb = std::strtoll(ib.c_str(), nullptr, 10);
    const unsigned long long diff = va >= vb ? (unsigned long long)va - (unsigned long long)vb
                                             : (unsigned long long)vb - (unsigned long long)va;
    result = std::to_string(diff);
  }
  StoreResult(in.result, result);
}

void TVTE::EndBlinks(bool shown) {
  for (int slot = 0; slot < int(Ids[kTypeBmp].Count) && slot < kMaxSlots; ++slot) {
    Sprite* s = Objects[kTypeBmp][slot];
    if (Ids[kTypeBmp].Get(slot) == -1 || !s || s->D.Anim != kCmdMask) continue;
    // Both values end the blinking, as any period below 1 does: -1 leaves the picture shown, 0
    // leaves it hidden. Objects blinking through frames have another Anim code and are passed
    // over.
    s->D.MaskPeriod = shown ? -1 : 0;
    s->D.MaskCount = 0;
    s->D.Complete = 1;
    s->D.Daemon = 0;
    s->D.PrevX = s->D.X;
    s->D.PrevY = s->D.Y;
  }
}

void TVTE::DeleteBlinking() {
  // The last picture of each stays on the scene image.
  for (int slot = 0; slot < int(Ids[kTypeBmp].Count) && slot < kMaxSlots; ++slot) {
    Sprite* s = Objects[kTypeBmp][slot];
    // Free slots carry the id -1 and are skipped. Slots are walked by index and the count is read
    // again on each round, so deleting inside the loop does not upset it.
    if (Ids[kTypeBmp].Get(slot) == -1 || !s || s->D.Anim != kCmdMask) continue;
    DeleteObject(kTypeBmp, slot, false);
  }
}
