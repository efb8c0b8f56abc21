// Context files: saving the scene's object records, restoring a scene from
// them, and completing a value display's record from its creating script.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/appflags.h"
#include "core/bfile.h"
#include "core/config.h"
#include "platform/dospath.h"
#include "platform/files.h"
#include "scene/objfiles.h"
#include "scene/vte.h"

using namespace scene;

namespace {

// A context holds at most a full table of each picture kind and the one
// record of the Background and of the Panel.
constexpr int kMaxRecords = 3 * TVTE::kMaxSlots + 2;

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, 0, N) != nullptr;
}

// The records of a context file, checked as a whole: kinds 0..4, at most
// one Background and one Panel record and kMaxSlots of any other kind,
// 16-bit ids that are unique in their kind and not the free-slot mark -1,
// every text terminated in its field, script and tag names plain names.
bool CheckContext(const std::vector<Data>& records, std::string& why) {
  int count[kTypeCount] = {};
  std::vector<int32_t> ids[kTypeCount];
  char where[64];
  for (size_t k = 0; k < records.size(); ++k) {
    const Data& d = records[k];
    std::snprintf(where, sizeof where, "record %zu: ", k);
    if (d.Kind < 0 || d.Kind >= kTypeCount) return why = where + std::string("bad kind"), false;
    const int limit = d.Kind <= kTypePanel ? 1 : TVTE::kMaxSlots;
    if (++count[d.Kind] > limit) return why = where + std::string("too many of its kind"), false;
    if (d.Id != int16_t(d.Id) || d.Id == -1) return why = where + std::string("bad id"), false;
    for (int32_t id : ids[d.Kind])
      if (id == d.Id) return why = where + std::string("id listed twice"), false;
    ids[d.Kind].push_back(d.Id);
    if (!Terminated(d.Ident) || !Terminated(d.Tag) || !Terminated(d.Script) ||
        !Terminated(d.Bitmap) || !Terminated(d.ZoomFile) || !Terminated(d.Hint))
      return why = where + std::string("unterminated text"), false;
    if (!PlainName(Field(d.Script)) || !PlainName(Field(d.Tag)))
      return why = where + std::string("script or tag is no plain name"), false;
  }
  return true;
}

bool IsVideoPath(const std::string& path) {
  std::string ext = plat::SplitDos(path).ext;
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return ext == ".AVI";
}

}  // namespace

bool TVTE::SaveContext(const std::string& path) {
  // Written aside and renamed over the old file once complete.
  const std::string temp = path + "~";
  bool ok = temp.size() <= kMaxPath;
  int err = 0;
  if (ok) {
    TBFile file(new ioBFile);
    ok = file.Open(temp.c_str(), kOpenWrite | kOpenBinary, kShareDefault);
    if (ok) {
      uint8_t bytes[Data::kSize];
      for (int t = 0; t < kTypeCount && ok; ++t)
        for (uint32_t k = 0; k < ZOrder[t].Count && ok; ++k) {
          const int slot = ZOrder[t].Get(int32_t(k));
          const Sprite* s = slot >= 0 && slot < kMaxSlots ? Objects[t][slot] : nullptr;
          if (!s) continue;
          s->D.ToBytes(bytes);
          ok = file.Write(bytes, 1, int(Data::kSize));
        }
      ok = file.Flush() && ok;
      err = errno;
      ok = file.Close() && ok;
    } else {
      err = errno;
    }
  }
  if (ok && std::rename(plat::HostPath(temp).c_str(), plat::HostPath(path).c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    if (temp.size() <= kMaxPath) plat::RemovePath(temp.c_str());
    if (Tracing() && Texts) TraceLine("%s", Texts->Vte(10, {path, std::strerror(err)}).c_str());
    return false;
  }
  return true;
}

bool TVTE::LoadContext(const std::string& path) {
  std::vector<Data> records;
  {
    TBFile file(new ioBFile);
    const bool opened = file.Open(path.c_str(), kOpenRead | kOpenKeep | kOpenBinary, kShareDefault);
    const long size = opened ? file.Size() : -1;
    if (size < 0) {
      const std::string text = Texts ? Texts->Vte(11, {path, std::strerror(errno)}) : path;
      TraceLine("%s", text.c_str());
      return false;
    }
    // A final partial record is not read; a file longer than any context
    // is refused unread.
    const long n = size / long(Data::kSize);
    if (n > kMaxRecords) {
      TraceLine("LDE# **error** context %s refused: %ld records", path.c_str(), n);
      return false;
    }
    std::vector<uint8_t> bytes(size_t(n) * Data::kSize);
    if (n > 0 && file.ReadAt(bytes.data(), int(bytes.size()), 1, 0, SEEK_SET) != int(bytes.size())) {
      TraceLine("LDE# **error** context %s refused: cannot be read", path.c_str());
      return false;
    }
    records.resize(size_t(n));
    for (long k = 0; k < n; ++k) records[size_t(k)].FromBytes(&bytes[size_t(k) * Data::kSize]);
  }
  std::string why;
  if (!CheckContext(records, why)) {
    TraceLine("LDE# **error** context %s refused: %s", path.c_str(), why.c_str());
    return false;
  }

  for (auto& a : Active) a.Clear();
  DeleteObjects();
  // What the old objects left on the scene image goes with them.
  if (Sprite* bg = Background(); bg && bg->Picture && SceneImage) {
    const plat::Rect all = plat::Rect::At(0, 0, bg->Picture->Width(), bg->Picture->Height());
    SceneImage->CopyRect(all, *bg->Picture, all);
    Touch(all);
  }
  for (const Data& record : records)
    if (!ApplyRecord(record)) {
      FlushChanges();
      return false;
    }
  for (uint32_t k = 0; k < ZOrder[kTypeBmp].Count; ++k) DrawSprite(ZOrder[kTypeBmp].Get(int32_t(k)));
  FlushChanges();
  bool idle = true;
  for (auto& a : Active)
    if (a.Count) idle = false;
  if (!idle) Timer->SetEnabled(true);
  if (!Timer->Enabled() && Host) Host->SceneEnd();
  return true;
}

bool TVTE::ApplyRecord(const Data& record) {
  const int k = record.Kind;
  scene::Append(Ids[k], int(int16_t(record.Id)));
  const int slot = int(Ids[k].Count) - 1;
  scene::Append(ZOrder[k], slot);
  Data rec = record;

  if (k == kTypeBackground) {
    Sprite* bg = Objects[k][slot];
    const std::string bitmap = Field(rec.Bitmap);
    if (bg && !bitmap.empty() && !bg->LoadBitmap(bitmap, bg->D.X, bg->D.Y)) {
      if (Env && (Env->Flags() & kFlagDesigner) && Boxes && Texts)
        Boxes->MessageBox(Texts->Vte(11, {bg->Resolved, std::strerror(ENOENT)}), "", 3, 0, 0, "");
      return false;
    }
    if (bg && bitmap.empty()) FillBackground(rec.Colour);   // a blank Background shows its colour
  } else if (k == kTypePanel) {
    Sprite* p = Objects[k][slot];
    if (p && p->PanelControl) {
      p->SetPos(rec.X, rec.Y);
      p->SetHeight(rec.H);
      p->SetWidth(rec.W);
      p->PanelControl->SetVisible(rec.Visible != 0);
    }
  } else {
    delete Objects[k][slot];
    auto* s = new Sprite(int16_t(rec.Id));
    Objects[k][slot] = s;
    s->Engine = this;
    const std::string bitmap = Field(rec.Bitmap);
    if (k == kTypeAvi && IsVideoPath(bitmap)) {
      // A video object comes back as a video window, hidden and not
      // playing: the next script plays it again.
      s->D = rec;
      s->Resolved = bitmap;
      ExpandSysVars(s->Resolved);
      s->D.Complete = 1;
      if (Controls) s->Video = Controls->MakeVideo(*s);
      return true;
    }
    s->D.Kind = kTypeBmp;
    const bool loaded = s->LoadBitmap(bitmap, rec.X, rec.Y);
    if (loaded) MakeImage(*s);
    s->SetHeight(rec.H);
    s->SetWidth(rec.W);
    if (!loaded) {
      if (Env && (Env->Flags() & kFlagDesigner) && Boxes && Texts)
        Boxes->MessageBox(Texts->Vte(11, {s->Resolved, std::strerror(ENOENT)}), "", 3, 0, 0, "");
      return false;
    }
    if (rec.Anim == kCmdMetrixLin || rec.Anim == kCmdMetrixExp || rec.Anim == kCmdAlea)
      ReplayObject(rec);
  }

  Sprite* s = Objects[k][slot];
  if (!s) return true;   // a Background or Panel record the scene has no object for
  s->D = rec;
  RestoreAnimation(k, slot);
  if (s->D.Cursor != 0) s->SetCursor(s->D.Cursor);
  if (s->D.Hint[0]) {
    const bool show = s->D.ShowHint != 0;
    s->SetHint(Field(s->D.Hint));
    s->ShowHint(show);
  }
  if (s->D.ZoomH != 0 && s->Image) s->Image->SetZoomHandlers(true);
  const std::string tag = Field(s->D.Tag);
  if (!tag.empty()) {
    const std::string catalogue = TagPath(tag);
    std::string message0;
    if (!Texts || !Texts->Read(catalogue, 0, message0)) {
      if (Boxes) Boxes->MessageBox(Texts ? Texts->Vte(3, {catalogue}) : catalogue,
                                   Texts ? Texts->Vte(8, {}) : "", 3, 16, 0, "");
      TraceLine("LDE# **error** %s not found (id %d)", catalogue.c_str(), int(s->D.Id));
    } else {
      TagMenuOf(*s, tag, catalogue, message0);
    }
  }
  return true;
}

void TVTE::RestoreAnimation(int type, int slot) {
  Sprite& s = *Objects[type][slot];
  Data& d = s.D;
  switch (d.Anim) {
    case kCmdMetrixLin:
    case kCmdMetrixExp: {
      // The display shows its final value and completes on the next tick.
      const int32_t code = d.Anim;
      d.MetrixPeriod = 0;
      d.MetrixCount = 0;
      d.Complete = 0;
      d.Value = d.TargetValue;
      d.Digits = DigitsOf(d.Value, d.TargetValue, d.Decimals);
      d.ValueStep = 0;
      if (code == kCmdMetrixExp) d.ExpCount = 0;
      LoadDigits(s);
      d.Anim = code;
      s.DrawValue();
      if (type != kTypeBmp) {   // not advanced by the tick, as for the commands
        d.Complete = 1;
        return;
      }
      scene::Append(Active[type], slot);
      return;
    }
    case kCmdAlea:
      SetUpRandom(type, slot, d.MinValue, d.MaxValue, d.Decimals, d.MetrixPeriod);
      return;
    case kCmdMask:
      SetUpMask(type, slot, kCmdMask, d.MaskPeriod);
      return;
    case kCmdMaskFrames: {
      // The frames are found by their name beside the picture.
      const std::string name = plat::SplitDos(Field(d.ZoomFile)).name;
      if (MaskFrames(s, name)) SetUpMask(type, slot, kCmdMaskFrames, d.MaskPeriod);
      else d.Complete = 1;
      return;
    }
    default:
      break;
  }
  if (d.Complete) return;
  // Saved in the middle of a move or resize: the object comes back at its
  // target, complete, so that no later command waits for it.
  switch (d.Anim) {
    case kCmdMoveTo:
    case kCmdMoveX:
    case kCmdMoveY:
      s.SetPos(d.TargetX, d.TargetY);
      break;
    case kCmdHeight: s.SetHeight(d.TargetH); break;
    case kCmdWidth: s.SetWidth(d.TargetW); break;
    case kCmdFlat: s.SetFlat(d.TargetH); break;
    case kCmdNarrow: s.SetNarrow(d.TargetW); break;
    default: break;
  }
  d.Complete = 1;
}

void TVTE::ReplayObject(Data& record) {
  const std::string name = Field(record.Script);
  const std::string path = ScriptDir() + (Env ? Env->Config(kCfgDirectory) : "") + name;
  // The script is read into a buffer of its own: the interpreter's script
  // stays as it was.
  TMFile script;
  if (name.empty() || !PlainName(name) || path.size() > kMaxPath || !script.Load(path)) {
    ShowError(Texts ? Texts->Vte(3, {path}) : "");
    TraceLine("LDE# **error** %s not found @ %d", path.c_str(), int(SourceLine));
    return;
  }
  const uint8_t* buf = script.Buffer();
  const int32_t size = script.Size();
  const int16_t id = int16_t(record.Id);
  CaseMatched = false;
  // Every instruction takes two bytes at least, so a scan that only goes
  // forward ends within size / 2 instructions; jumps back are allowed a few
  // rounds, never an endless one.
  const int64_t limit = int64_t(size) * 2 + 16;
  int32_t at = 0;
  for (int64_t n = 0; at < size; ++n) {
    if (n == limit) {
      TraceLine("LDE# **error** %s: scan stopped after %lld instructions", path.c_str(),
                static_cast<long long>(n));
      break;
    }
    Instruction in;
    const Decoded r = DecodeInstruction(buf, size, at, in);
    if (r == Decoded::End || r == Decoded::Truncated) break;
    at = in.end;
    if (r == Decoded::BadOpcode) continue;
    Operands ops;
    ReadOperands(in, ops);
    if (IsBlockWord(in.opcode)) {
      int32_t to = 0;
      bool jump = false;
      if (in.opcode == kLoop || in.opcode == kSyncLoop) {
        to = ops.ints[1];   // the loop's exit: loop bodies are not scanned
        jump = true;
      } else {
        jump = Branch(in.opcode, ops, size, to);
      }
      if (jump && to >= 0 && to <= size) at = to;   // as a seek: out of range stays
      continue;
    }
    if (!in.hasObject || in.id != id) continue;
    switch (in.opcode) {
      case kCmdBmp:
        record.X = record.TargetX = record.StartX = record.PrevX = ops.ints[0];
        record.Y = record.TargetY = record.StartY = record.PrevY = ops.ints[1];
        break;
      case kCmdMetrixLin:
      case kCmdMetrixExp:
        record.TargetValue = ops.reals[1];
        record.Decimals = ops.ints[2];
        record.Digits = int32_t(FixedText(record.TargetValue, record.Decimals).size());
        break;
      case kCmdAlea:
        record.MinValue = ops.reals[0];
        record.MaxValue = ops.reals[1];
        record.Decimals = ops.ints[2];
        record.MetrixPeriod = ops.ints[3];
        // The width comes from the bounds, as the command measured it.
        record.Digits = DigitsOf(record.MinValue, record.MaxValue, record.Decimals);
        break;
      default:
        break;
    }
  }
}
