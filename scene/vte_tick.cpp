// The engine timer's tick, the drawing of picture objects and the engine's
// operations on the Background object.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/colour.h"
#include "scene/vte.h"

using namespace scene;
using plat::Raster;
using plat::Rect;

namespace {

int32_t Sat32(int64_t v) {
  return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// One step of a coordinate or a size towards its target, never past it.
int32_t StepTowards(int32_t value, int32_t step, int32_t target) {
  // Added in 64 bits, so that a value near the 32-bit limit cannot overflow before the comparison.
  // From 10 with step 4 and target 12, next is 14 and the result 12. A zero step leaves the value
  // where it is.
  const int64_t next = int64_t(value) + step;
  if ((step > 0 && next > target) || (step < 0 && next < target)) return target;
  return Sat32(next);
}

}  // namespace

// Queues a changed part of the scene, clipped to the image, until FlushChanges hands the list
// over. Parts wholly outside are dropped.
void TVTE::Touch(const Rect& part) {
  if (!SceneImage) return;
  Rect r = part;
  if (r.Left < 0) r.Left = 0;
  if (r.Top < 0) r.Top = 0;
  if (r.Right > SceneImage->Width()) r.Right = SceneImage->Width();
  if (r.Bottom > SceneImage->Height()) r.Bottom = SceneImage->Height();
  if (!r.Empty()) changed_.push_back(r);
}

void TVTE::FlushChanges() {
  if (changed_.empty()) return;
  if (Controls) Controls->SceneChanged(changed_);
  // Cleared even without Controls, or the list would grow with every tick.
  changed_.clear();
}

// The script steps first, so an animation it starts already moves in this tick. Then all erasing
// is done before any drawing, because a later erase would wipe out a neighbour just drawn. Drawing
// follows ZOrder, so a higher position covers a lower one.
void TVTE::TimerTimer() {
  TraceLine("start %ld", long(Clock->TickCount()));
  Step();
  // Counted after Step, so that the erase pass sees the list as the script left it.
  const int n = int(ZOrder[2].Count);
  TraceLine("bkg (%d) %ld", n, long(Clock->TickCount()));
  Sprite* bg = Background();
  const Raster* source = bg && bg->Picture ? bg->Picture.get() : nullptr;
  // What each position's erase changed; the draw adds its own part, so
  // that one object hands over one part.
  erased_.assign(size_t(n), Rect());
  for (int k = 0; k < n; ++k) {
    const int slot = ZOrder[2].Get(k);
    Sprite* s = slot >= 0 && slot < kMaxSlots ? Objects[2][slot] : nullptr;
    if (!s || s->D.Sleeping) continue;
    const Rect r = Rect::At(s->D.PrevX, s->D.PrevY, s->D.DrawnW, s->D.DrawnH);
    if (source && SceneImage) {
      SceneImage->CopyRect(r, *source, r);
      erased_[size_t(k)] = r;
    }
  }
  TraceLine("sprite start (%d) %ld", int(Active[2].Count), long(Clock->TickCount()));
  // Runs backwards, so that deleting entry k does not shift the entries still to be visited.
  for (int k = int(Active[2].Count) - 1; k >= 0; --k) {
    const int slot = Active[2].Get(k);
    Sprite* s = slot >= 0 && slot < kMaxSlots ? Objects[2][slot] : nullptr;
    if (!s) continue;
    AdvanceBmp(*s);
    if (s->D.Complete) Active[2].Delete(k);
  }
  TraceLine("sprite end (%d) %ld", n, long(Clock->TickCount()));
  // The count is tested again on each turn, since DrawPicture can open a message box and the list
  // may be shorter afterwards.
  for (int k = 0; k < n && k < int(ZOrder[2].Count); ++k) {
    const Rect drawn = DrawPicture(ZOrder[2].Get(k));
    const Rect& e = erased_[size_t(k)];
    if (e.Empty() || drawn.Empty()) {
      Touch(e);
      Touch(drawn);
    } else {
      // Old and new place go over as one bounding rectangle: a picture 20 wide moved from x 10 to
      // 14 gives 10 to 34.
      Touch({std::min(e.Left, drawn.Left), std::min(e.Top, drawn.Top),
             std::max(e.Right, drawn.Right), std::max(e.Bottom, drawn.Bottom)});
    }
  }
  TraceLine("end %ld", long(Clock->TickCount()));
  FlushChanges();
}

// Moves the object's current animation on by one tick. Once Complete is set, TimerTimer drops the
// object from Active, and Step no longer holds back commands addressed to it.
void TVTE::AdvanceBmp(Sprite& s) {
  Data& d = s.D;
  switch (d.Anim) {
    case kCmdMoveTo:
    case kCmdMoveY:
    case kCmdMoveX: {
      if (d.Anim != kCmdMoveY) {
        d.X = StepTowards(d.X, d.StepX, d.TargetX);
        // This tick's erase has already used the old position; the next one must clear the place
        // drawn now.
        d.PrevX = d.X;
      }
      if (d.Anim != kCmdMoveX) {
        d.Y = StepTowards(d.Y, d.StepY, d.TargetY);
        d.PrevY = d.Y;
      }
      if (s.Image) s.Image->SetBounds(d.X, d.Y, s.Image->Width(), s.Image->Height());
      const bool xDone = d.X == d.TargetX, yDone = d.Y == d.TargetY;
      // Each axis stops at its own target, so MoveTo may go on along one axis until the other has
      // arrived too.
      d.Complete = d.Anim == kCmdMoveTo ? xDone && yDone : d.Anim == kCmdMoveX ? xDone : yDone;
      return;
    }
    case kCmdHeight:
    case kCmdFlat: {
      const int32_t h = StepTowards(d.H, d.StepH, d.TargetH);
      d.Complete = d.Anim == kCmdHeight ? s.SetHeight(h) : s.SetFlat(h);
      return;
    }
    case kCmdWidth:
    case kCmdNarrow: {
      const int32_t w = StepTowards(d.W, d.StepW, d.TargetW);
      d.Complete = d.Anim == kCmdWidth ? s.SetWidth(w) : s.SetNarrow(w);
      return;
    }
    case kCmdMetrixLin:
    case kCmdMetrixExp:
      // Draws once in MetrixPeriod + 1 ticks: with a period of 2 the count goes 0, 1, 2 and the
      // third tick draws. A period of 0 draws on every tick.
      if (d.MetrixCount == d.MetrixPeriod) {
        d.MetrixCount = 0;
        s.DrawValue();
      } else {
        ++d.MetrixCount;
      }
      d.Complete = d.Value == d.TargetValue;
      return;
    case kCmdAlea: {
      // A random whole number of the smallest decimal unit, at least one,
      // above the lower bound; drawn on every tick.
      const int decimals = d.Decimals < -9 ? -9 : d.Decimals > 9 ? 9 : d.Decimals;
      const double scale = std::pow(10.0, decimals);
      // With one decimal and bounds 0 and 5, scale is 10 and span 50, so m is 51, r runs from 0 to
      // 50 and ValueStep from 0.1 to 5.1.
      const double span = std::trunc(double(d.MaxValue) * scale - double(d.MinValue) * scale);
      // The cap keeps the cast to an integer in range. Bounds that are not finite, or a span of -1
      // or less, give m = 0, and the test below then avoids a remainder by zero.
      int64_t m = std::isfinite(span) && span >= -1 ? int64_t(std::fmin(span, 2e9)) + 1 : 0;
      const int64_t r = m > 0 ? int64_t(std::rand()) % m : 0;
      d.ValueStep = float(double(r + 1) / scale);
      // Value and TargetValue hold the bounds only while DrawValue may run. Both are put back
      // below, so the object's own number is not lost.
      const float value = d.Value, target = d.TargetValue;
      d.Value = d.MinValue;
      d.TargetValue = d.MaxValue;
      if (d.MetrixCount == d.MetrixPeriod) {
        d.MetrixCount = 0;
        s.DrawValue();
      } else {
        ++d.MetrixCount;
      }
      d.Value = value;
      d.TargetValue = target;
      // Never complete, so the object stays in Active and EndOfScript leaves the timer running.
      d.Complete = 0;
      return;
    }
    case kCmdMask:
    case kCmdMaskFrames:
      s.AnimateMask();
      return;
    default:
      return;   // not an animation of the tick: it never completes
  }
}

// Draws one object outside the tick's own pass and hands it over at once, together with any parts
// still queued. Nothing is erased first.
void TVTE::DrawSprite(int slot) {
  Touch(DrawPicture(slot));
  FlushChanges();
}

// Returns the rectangle drawn, not yet clipped to the scene, or an empty one when nothing was
// drawn.
Rect TVTE::DrawPicture(int slot) {
  Sprite* s = slot >= 0 && slot < kMaxSlots ? Objects[2][slot] : nullptr;
  if (!s || !s->D.Visible || s->D.Sleeping) return Rect();
  if (!s->Picture || !SceneImage) return Rect();   // a picture that never loaded draws nothing
  const Rect target = Rect::At(s->D.X, s->D.Y, s->D.W, s->D.H);
  const Rect source = Rect::At(0, 0, s->D.W, s->D.H);
  if (s->D.Transparent && s->Mask) {
    // The order matters: the AND clears the scene where the mask is black and keeps it where
    // white, then the OR puts the picture into the cleared area. The picture must be black
    // wherever the scene is to show through.
    SceneImage->CopyRect(target, *s->Mask, source, plat::CopyMode::SrcAnd);
    SceneImage->CopyRect(target, *s->Picture, source, plat::CopyMode::SrcPaint);
  } else if (s->D.Transparent) {
    ReportNoMask(*s);
    return Rect();
  } else {
    SceneImage->CopyRect(target, *s->Picture, source);
  }
  return target;
}

void TVTE::ReportNoMask(Sprite& s) {
  // Shown once per object, with the timer held, so that no tick runs
  // under the box and none shows it again.
  if (s.NoMaskReported || !Env || !(Env->Flags() & 0x1)) return;
  s.NoMaskReported = true;
  const std::string text = Texts ? Texts->Vte(9, {Script.FullPath(), s.BaseName}) : "";
  const bool wasEnabled = Timer->Enabled();
  Timer->SetEnabled(false);
  if (Boxes) Boxes->MessageBox(text, Env->Title(), 3, 0, 0, "");
  // Restored rather than switched on, so a timer that was already stopped stays stopped.
  Timer->SetEnabled(wasEnabled);
}

// Fills the background picture, from which TimerTimer erases, and then the scene itself. This
// covers the objects on the scene until they are drawn again.
void TVTE::FillBackground(uint32_t colour) {
  Sprite* bg = Background();
  if (!bg || !bg->Picture) return;
  bg->D.Colour = colour;
  const Rect all = Rect::At(0, 0, bg->Picture->Width(), bg->Picture->Height());
  bg->Picture->FillRect(all, plat::ColourToPixel(colour));
  if (!SceneImage) return;
  SceneImage->CopyRect(all, *bg->Picture, all);
  Touch(all);
  FlushChanges();
}

void TVTE::SetBackground(int width, int height, uint32_t colour) {
  Sprite* bg = Background();
  // Resized before the fill, which takes its area from the picture's new size.
  if (bg && bg->Picture) bg->Picture->SetSize(width, height);
  FillBackground(colour);
}

void TVTE::RestoreBackground() {
  Sprite* bg = Background();
  if (!bg || !bg->Saved || !SceneImage) return;
  const Rect all = Rect::At(0, 0, SceneImage->Width(), SceneImage->Height());
  // Only the scene changes; later erases still copy from the background's Picture, not from Saved.
  SceneImage->CopyRect(all, *bg->Saved, Rect::At(0, 0, bg->Saved->Width(), bg->Saved->Height()));
  Touch(all);
  FlushChanges();
}

// Makes the sprite part of the background picture, so that later erases bring it back instead of
// removing it. The copy ignores the mask, and the scene is not touched here.
void TVTE::FixSprite(Sprite* sprite) {
  Sprite* bg = Background();
  if (!sprite || !sprite->Picture || !bg || !bg->Picture) return;
  const Data& d = sprite->D;
  bg->Picture->CopyRect(Rect::At(d.X, d.Y, d.W, d.H), *sprite->Picture, Rect::At(0, 0, d.W, d.H));
}

// Rebuilds the pictures from their sources and draws nothing on the scene itself. Refused while
// Ready is false, as when a command waits for an animation.
bool TVTE::Refresh() {
  if (!Ready) return false;
  if (Sprite* bg = Background()) {
    if (bg->IsBlank()) {
      // A blank background has no bitmap to load again, so its stored colour is painted anew.
      if (bg->Picture)
        bg->Picture->FillRect(Rect::At(0, 0, bg->Picture->Width(), bg->Picture->Height()),
                              plat::ColourToPixel(bg->D.Colour));
    } else {
      bg->LoadBitmap(Field(bg->D.Bitmap), bg->D.X, bg->D.Y);
    }
  }
  for (uint32_t k = 0; k < ZOrder[2].Count; ++k) {
    const int slot = ZOrder[2].Get(int32_t(k));
    if (slot >= 0 && slot < kMaxSlots && Objects[2][slot]) Objects[2][slot]->Reload();
  }
  return true;
}

void TVTE::MakeImage(Sprite& sprite) {
  if (!Controls) return;
  sprite.Image = Controls->MakeImage(sprite);
  if (!sprite.Image) return;
  sprite.Image->Tag = -1;
  // Placed before it is made visible, so that it does not show first at some other position.
  sprite.Image->SetBounds(sprite.D.X, sprite.D.Y, sprite.D.W, sprite.D.H);
  sprite.Image->SetVisible(true);
  if (!sprite.Menu.empty()) sprite.Image->SetMenu(sprite.Menu);
}
