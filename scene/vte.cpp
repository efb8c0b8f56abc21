// The engine object: construction, reset and the table of scene objects.
#include "scene/vte.h"

#include <cassert>
#include <chrono>

#include "scene/cursor_names.h"

using namespace scene;

uint32_t scene::SteadyClock::TickCount() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TVTE::TVTE() : Clock(&steady_), Timer(&ownTimer_) {
  for (int e = 0; e < kSignatureCount; ++e) scene::Append(Signatures, SignatureOf(e));
  for (int c : scene::GlobalCodes()) scene::Append(GlobalCodes, c);
  for (int c = kBlockBase; c < kBlockBase + kBlockCount; ++c) scene::Append(BlockCodes, c);
}

TVTE::~TVTE() {
  ClearCalls();
  for (int l = 0; l <= kMaxCallLevel; ++l) ClearVars(l);
  for (int t = 0; t < kTypeCount; ++t)
    for (int s = 0; s < kMaxSlots; ++s) delete Objects[t][s];
}

int TVTE::Bind(const Ports& p) {
  if (p.cursors != Cursors) RestoreMouse();   // the old screen gets its mouse back
  ports_ = p;
  Host = p.host;
  Texts = p.texts;
  Boxes = p.boxes;
  Env = p.env;
  Sounds = p.sounds;
  Cursors = p.cursors;
  Clock = p.clock ? p.clock : &steady_;
  Timer = p.timer ? p.timer : &ownTimer_;
  Trace = p.trace;
  Controls = p.controls;
  int found = 0;
  for (int k = 1; Cursors && k <= kSceneCursorCount; ++k)
    found += Cursors->Register(kFirstSceneCursor + k - 1, SceneCursorResource(k));
  return found;
}

void TVTE::Reset() {
  Timer->SetInterval(50);
  Timer->SetEnabled(false);
  Timer->Tag = 0;
  Ready = true;
  InDialog = false;
  WakeTick = 0;
  MeasureCount = 0;
  for (auto& a : Active) a.Clear();
  RestoreMouse();
  DeleteObjects();
  Script.Close();
  // A new scene starts with no caller waiting and no loop open.
  ClearCalls();
  ClearLoops();
  for (int l = 0; l <= kMaxCallLevel; ++l) ClearVars(l);
  // The engine's own objects keep slot 0 of Background and Panel; the other
  // types start empty.
  const int16_t ownIds[2] = {kBackgroundId, kPanelId};
  for (int t = kTypeBackground; t <= kTypePanel; ++t) {
    scene::Append(Ids[t], int(ownIds[t]));
    scene::Append(ZOrder[t], 0);
    if (!Objects[t][0] && (t == kTypeBackground ? HostImage : HostPanel)) Objects[t][0] = MakeOwnObject(t);
  }
}

// The Background takes a white picture the size of the scene image and
// keeps a copy of what the scene image showed; the Panel takes the host
// panel's place.
Sprite* TVTE::MakeOwnObject(int type) {
  auto* s = new Sprite(type == 0 ? kBackgroundId : kPanelId);
  s->D.Kind = type;
  s->Engine = this;
  if (type == 0) {
    plat::Raster* image = Controls ? Controls->SceneImage() : nullptr;
    if (image) {
      s->Picture = std::make_unique<plat::Raster>(image->Width(), image->Height(), 0xFFFFFF);
      s->Saved = std::make_unique<plat::Raster>(*image);
    }
    s->D.Colour = 0xFFFFFF;
    SceneImage = image;
    return s;
  }
  ObjectControl* panel = Controls ? Controls->HostPanel() : nullptr;
  if (panel) {
    s->D.X = s->D.TargetX = panel->Left();
    s->D.Y = s->D.TargetY = panel->Top();
    s->D.H = s->D.TargetH = panel->Height();
    s->D.W = s->D.TargetW = panel->Width();
    s->PanelControl = panel;
  }
  return s;
}

void TVTE::DeleteObjects() {
  for (int t = 0; t < kTypeCount; ++t) {
    const bool own = t == kTypeBackground || t == kTypePanel;   // slot 0 is the engine's
    for (int s = own ? 1 : 0; s < int(Ids[t].Count) && s < kMaxSlots; ++s) {
      delete Objects[t][s];
      Objects[t][s] = nullptr;
    }
    Ids[t].Clear();
    ZOrder[t].Clear();
  }
  GaugeSlots.Clear();
  Gauges.clear();
}

int TVTE::FindSlot(int type, int id) {
  // -1 marks a free slot in the id lists: it names no object.
  if (type < 0 || type >= kTypeCount || id == -1) return -1;
  int slot = Ids[type].IndexOf(id);
  return slot >= 0 && slot < kMaxSlots ? slot : -1;
}

Sprite* TVTE::Find(int type, int id) {
  int slot = FindSlot(type, id);
  return slot < 0 ? nullptr : Objects[type][slot];
}

int TVTE::CreateObject(int type, int id, int code, int32_t kind, const std::string& name) {
  // An object of an unknown type, or with the id that marks a free slot,
  // cannot be kept in the table.
  if (type < 0 || type >= kTypeCount || id == -1) {
    ReportError(kErrRefused, code, id, name);
    return -1;
  }
  if (Ids[type].IndexOf(id) >= 0) {
    ReportError(kErrObjectExists, code, id, name);
    return -1;
  }
  int slot = Ids[type].IndexOf(-1);
  if (slot < 0) slot = int(Ids[type].Count);
  if (slot >= kMaxSlots) {
    ReportError(kErrRefused, code, slot, name);
    return -1;
  }
  if (slot == int(Ids[type].Count)) scene::Append(Ids[type], id);
  else Ids[type].Put(slot, id);
  scene::Append(ZOrder[type], slot);
  delete Objects[type][slot];
  Objects[type][slot] = new Sprite(int16_t(id));
  Objects[type][slot]->D.Kind = kind;
  Objects[type][slot]->Engine = this;
  return slot;
}

void TVTE::DeleteObject(int type, int slot, bool erase) {
  assert(type >= 0 && type < kTypeCount && slot >= 0 && slot < kMaxSlots);
  while (Active[type].Remove(slot)) {
  }
  if (Sprite* s = Objects[type][slot]; s && erase) {
    s->D.PrevX = s->D.X;
    s->D.PrevY = s->D.Y;
    EraseObject(*s);
  }
  FreeGauge(type, slot);
  delete Objects[type][slot];
  Objects[type][slot] = nullptr;
  Ids[type].Put(slot, -1);
  ZOrder[type].Remove(slot);
}

void TVTE::DeleteType(int type) {
  Active[type].Clear();
  for (int s = 0; s < int(Ids[type].Count) && s < kMaxSlots; ++s) {
    if (Ids[type].Get(s) == -1) continue;
    if (Sprite* o = Objects[type][s]) {
      o->D.PrevX = o->D.X;
      o->D.PrevY = o->D.Y;
      EraseObject(*o);
    }
    FreeGauge(type, s);
    delete Objects[type][s];
    Objects[type][s] = nullptr;
    ZOrder[type].Remove(s);
  }
  Ids[type].Clear();
}

void TVTE::EraseObject(Sprite& sprite) {
  // Only pictures are drawn on the scene image.
  Sprite* bg = Background();
  if (sprite.D.Kind != kTypeBmp || !bg || !bg->Picture || !SceneImage) return;
  const plat::Rect r = plat::Rect::At(sprite.D.PrevX, sprite.D.PrevY, sprite.D.DrawnW, sprite.D.DrawnH);
  SceneImage->CopyRect(r, *bg->Picture, r);
  Touch(r);
  FlushChanges();
}

int TVTE::GaugeOf(int type, int slot) const {
  return GaugeSlots.IndexOf(type * kMaxSlots + slot);
}

void TVTE::FreeGauge(int type, int slot) {
  const int k = GaugeOf(type, slot);
  if (k < 0) return;
  GaugeSlots.Delete(k);
  Gauges.erase(Gauges.begin() + k);
}
