// A scene object's operations: its picture, mask and strips, position and
// size, visibility, cursor, hint, menu, zoom and value display.
#include "scene/sprite.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/dospath.h"
#include "platform/files.h"
#include "scene/cursor_names.h"
#include "scene/vte.h"

using plat::Raster;
using plat::Rect;

namespace {

// A path that fits a 260-byte field of the record.
constexpr size_t kMaxPath = 259;

bool IsFile(const std::string& dosPath) {
  struct stat st;
  return dosPath.size() <= kMaxPath && plat::StatPath(dosPath.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

// The picture of a file, or null when it is missing or no picture.
std::unique_ptr<Raster> ReadPicture(const std::string& dosPath) {
  if (!IsFile(dosPath)) return nullptr;
  auto r = std::make_unique<Raster>();
  if (!r->LoadBmp(dosPath)) return nullptr;
  return r;
}

// The absolute value of INT32_MIN does not fit an int32_t, so it saturates.
int32_t Abs32(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

int32_t Sat32(int64_t v) {
  return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

Sprite::Sprite(int16_t id) {
  std::memset(&D, 0, sizeof D);
  D.Id = id;
  D.Anim = -1;
  D.StepX = D.StepY = D.StepH = D.StepW = 5;
  D.Visible = 1;
  D.Transparent = 1;
  D.Complete = 1;
}

Sprite::~Sprite() = default;

std::string& Sprite::ResolvePath(std::string& text) const {
  if (Engine) Engine->ExpandSysVars(text);
  return text;
}

bool Sprite::LoadBitmap(const std::string& path, int x, int y) {
  // Checked before SetField, which would otherwise store a shortened path.
  if (path.size() > kMaxPath) return false;
  scene::SetField(D.Bitmap, path);
  Resolved = path;
  ResolvePath(Resolved);
  const plat::DosParts parts = plat::SplitDos(Resolved);
  BaseDir = parts.dir;
  BaseName = parts.name;
  // Expansion can lengthen the path, so IsFile checks the length again on the resolved form.
  if (!IsFile(Resolved)) return false;
  std::unique_ptr<Raster> picture;
  // Only Background and Bmp objects decode the file; for the other kinds it is enough that it
  // exists, and loading ends once the place is set.
  if (D.Kind == 0 || D.Kind == 2) {
    picture = ReadPicture(Resolved);
    if (!picture) return false;   // not a picture this program can read
  }
  D.PrevX = D.TargetX = D.X = D.StartX = Abs32(x);
  D.PrevY = D.TargetY = D.Y = D.StartY = Abs32(y);
  D.Visible = x >= 0 && y >= 0;
  if (!picture) return true;
  if (D.Kind == 0) {
    Picture = std::move(picture);
    if (Engine && Engine->SceneImage) {
      const Rect all = Rect::At(0, 0, Picture->Width(), Picture->Height());
      Engine->SceneImage->CopyRect(all, *Picture, all);
      Engine->Touch(all);
      Engine->FlushChanges();
    }
    return true;
  }
  // Saved must be a copy of its own, because Resize changes Picture in place and refills it from
  // Saved.
  Saved = std::make_unique<Raster>(*picture);
  Picture = std::move(picture);
  D.DrawnH = D.TargetH = D.H = Picture->Height();
  D.DrawnW = D.TargetW = D.W = Picture->Width();
  // Needs BaseName from above. A missing mask does not fail the load; the object just becomes
  // opaque.
  D.Transparent = SetTransparent(true);
  return true;
}

// Only returns the new state; the caller stores it in D.Transparent. A mask loaded earlier stays
// in Mask when on is false or the file is missing.
bool Sprite::SetTransparent(bool on) {
  if (on) {
    const std::string path = "BMP\\MASK\\" + BaseName + ".BMP";
    std::unique_ptr<Raster> mask = ReadPicture(path);
    if (!mask) return false;
    Mask = std::move(mask);
  }
  return on;
}

bool Sprite::SetPos(int x, int y) {
  D.Complete = 1;
  // The old place is saved before the move, since it is where the object must be erased. Kinds
  // other than Panel and Bmp get no further than this: their X and Y stay.
  D.StartX = D.PrevX = D.X;
  D.StartY = D.PrevY = D.Y;
  if (D.Kind == 1 && PanelControl) {
    D.X = x;
    D.Y = y;
    PanelControl->SetBounds(x, y, PanelControl->Width(), PanelControl->Height());
  } else if (D.Kind == 2) {
    D.X = x;
    D.Y = y;
    if (Image) Image->SetBounds(x, y, Image->Width(), Image->Height());
  }
  return D.Complete;
}

// Shared by the four size methods. cur refers to D.H or D.W, so assigning it writes the record.
// Unless keepDrawn is set, the old size is first kept as the erase size. The caller must have set
// the target beforehand, as the result compares against it.
bool Sprite::Resize(int size, bool height, bool keepDrawn) {
  int32_t& cur = height ? D.H : D.W;
  if (!keepDrawn) {
    (height ? D.DrawnH : D.DrawnW) = cur;
    (height ? D.PrevH : D.PrevW) = cur;
  }
  if (D.Kind == 1 && PanelControl) {
    cur = size;
    if (height) PanelControl->SetBounds(PanelControl->Left(), PanelControl->Top(), PanelControl->Width(), size);
    else PanelControl->SetBounds(PanelControl->Left(), PanelControl->Top(), size, PanelControl->Height());
  } else if (D.Kind == 2) {
    // The size follows even without a picture, or when the raster refuses
    // it (the picture then stays as it was), so that a resize always ends.
    cur = size;
    if (Picture) {
      if (height) Picture->SetSize(Picture->Width(), size);
      else Picture->SetSize(size, Picture->Height());
    }
    if (Image) {
      if (height) Image->SetBounds(Image->Left(), Image->Top(), Image->Width(), D.H);
      else Image->SetBounds(Image->Left(), Image->Top(), D.W, Image->Height());
    }
    // Both rectangles are the same, so pixels are copied one to one without scaling: shrinking
    // cuts the picture at the right or bottom, and growing again brings the cut part back from
    // Saved.
    if (Picture && Saved) {
      const Rect part = Rect::At(0, 0, Picture->Width(), Picture->Height());
      Picture->CopyRect(part, *Saved, part);
    }
  }
  return cur == (height ? D.TargetH : D.TargetW);
}

bool Sprite::SetHeight(int h) { return Resize(h, true, false); }
bool Sprite::SetWidth(int w) { return Resize(w, false, false); }

bool Sprite::SetFlat(int h) {
  // Read before Resize overwrites D.H, and in 64 bits so that the sum cannot overflow. With Y 100,
  // height 50 and h 30, the new Y is 120 and the bottom edge stays at 150.
  const int64_t y = D.Y, oldH = D.H;
  Resize(h, true, true);
  SetPos(D.X, Sat32(y + oldH - h));
  return D.H == D.TargetH;
}

bool Sprite::SetNarrow(int w) {
  // The same for the right edge: X 200, width 80 and w 60 give X 220, with the edge still at 280.
  const int64_t x = D.X, oldW = D.W;
  Resize(w, false, true);
  SetPos(Sat32(x + oldW - w), D.Y);
  return D.W == D.TargetW;
}

void Sprite::Show() {
  if (D.Kind == 1) {
    if (PanelControl) PanelControl->SetVisible(true);
  } else if (D.Kind == 2) {
    // A Bmp only has its flag changed, as its control never paints; for panels and videos the
    // control is switched and D.Visible stays as it is.
    D.Visible = 1;
  } else if (Video) {
    Video->SetVisible(true);
  }
}

void Sprite::Hide() {
  if (D.Kind == 1) {
    if (PanelControl) PanelControl->SetVisible(false);
  } else if (D.Kind == 2) {
    D.Visible = 0;
  } else if (Video) {
    Video->SetVisible(false);
  }
}

bool Sprite::SetCursor(int n) {
  if (n > scene::kLastSceneCursor) return false;
  D.Cursor = n;
  if (D.Kind == 1 && PanelControl) PanelControl->SetCursor(n);
  if (D.Kind == 2 && Image) Image->SetCursor(n);
  return true;
}

bool Sprite::SetCursorName(const std::string& name) {
  int n = 0;
  if (scene::CursorKeyword(name, n)) return SetCursor(n);
  // "curs" then at most two characters of a number: curs05 and curs5 are
  // both scene cursor 5.
  if (std::sscanf(name.c_str(), "curs%2d", &n) != 1) return false;
  // Names count from 1 and screen cursors from 30, so curs05 becomes 5 + 30 - 1 = 34. A number
  // such as curs99 gives 128, which SetCursor refuses.
  return SetCursor(n + scene::kFirstSceneCursor - 1);
}

void Sprite::SetHint(const std::string& text) {
  // The record holds the first 20 characters, while the control below gets the whole text.
  scene::SetField(D.Hint, text);
  ShowHint(true);
  if (D.Kind == 1 && PanelControl) PanelControl->SetHint(text);
  if (D.Kind == 2 && Image) Image->SetHint(text);
}

void Sprite::ShowHint(bool on) {
  D.ShowHint = on;
  if (D.Kind == 1 && PanelControl) PanelControl->SetShowHint(on);
  if (D.Kind == 2 && Image) Image->SetShowHint(on);
}

bool Sprite::IsBlank() const { return (D.Kind == 0 || D.Kind == 2) && D.Bitmap[0] == 0; }

bool Sprite::Reload() {
  if (D.Kind != 0 && D.Kind != 2) return false;
  // Starts from the unexpanded path, so system variables are replaced afresh. Field returns a
  // copy, which matters because LoadBitmap clears D.Bitmap before writing it.
  return LoadBitmap(scene::Field(D.Bitmap), D.X, D.Y);
}

bool Sprite::SaveToFile(const std::string& path) {
  if ((D.Kind != 0 && D.Kind != 2) || !Picture) return false;
  return Picture->SaveBmp(path.empty() ? Resolved : path);
}

int Sprite::LoadStrip(const std::string& base, const std::string& list) {
  // The piece goes before the extension of the file name, whatever dots
  // the directories have.
  const plat::DosParts p = plat::SplitDos(base);
  const std::string stem = p.drive + p.dir + p.name;
  int loaded = 0;
  for (int i = 0; i < scene::kStripCount; ++i) {
    // Past the end of a non-empty list the piece stays empty, so each remaining slot tries the
    // base file itself.
    std::string piece;
    if (list.empty()) {
      char num[8];
      std::snprintf(num, sizeof num, "#%02d", i);
      piece = num;
    } else if (size_t(i) < list.size()) {
      piece = std::string(1, list[size_t(i)]);
    }
    std::unique_ptr<Raster> strip = ReadPicture(stem + piece + p.ext);
    // Slots from here on keep whatever strips an earlier call loaded.
    if (!strip) break;
    Strips[i] = std::move(strip);
    ++loaded;
  }
  return loaded;
}

void Sprite::DrawValue() {
  if (D.ValueStep != 0) {
    if (D.Anim == scene::kCmdMetrixLin || D.Anim == scene::kCmdAlea) {
      D.Value += D.ValueStep;
    } else {
      const int32_t k = D.ExpCount;
      D.ExpCount = Sat32(int64_t(D.ExpCount) + 1);
      // No time constant: the whole step at once.
      const double f = D.TimeConstant != 0 ? 1 - std::exp(-double(k) / D.TimeConstant) : 1;
      D.Value = float(D.Value + f * D.ValueStep);
    }
    // Tested in the direction of the step, so an overshoot ends exactly on the target: value 9,
    // step 2 and target 10 give 11, then 10.
    if ((D.ValueStep < 0 && D.Value <= D.TargetValue) ||
        (D.ValueStep > 0 && D.Value >= D.TargetValue))
      D.Value = D.TargetValue;
  } else {
    D.Value = D.TargetValue;
  }
  if (!Picture) return;   // nothing to render into
  const int digits = D.Digits < 0 ? 0 : D.Digits > scene::kMaxDigits ? scene::kMaxDigits : D.Digits;
  const int decimals = D.Decimals < 0 ? 0 : D.Decimals > 20 ? 20 : D.Decimals;
  // Measured first because digits is only a minimum width: a large float with 20 decimals prints
  // about 60 characters.
  const int n = std::snprintf(nullptr, 0, "%*.*f", digits, decimals, double(D.Value));
  std::string text(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(&text[0], text.size() + 1, "%*.*f", digits, decimals, double(D.Value));
  D.TargetX = 0;
  // Text longer than digits is cut on the right: 4 digits and 2 decimals print 123.456 as "123.46"
  // and draw "123.".
  for (int k = 0; k < digits && size_t(k) < text.size(); ++k) {
    const char c = text[size_t(k)];
    // Strips 0 to 9 are the digits, 10 the point, 11 the minus and 12 the blank. Other characters,
    // such as the letters of "inf" or "nan", are skipped.
    const int s = c == ' ' ? 12 : c == '-' ? 11 : c == '.' ? 10 : c >= '0' && c <= '9' ? c - '0' : -1;
    if (s < 0 || !Strips[s]) continue;
    const Raster& strip = *Strips[s];
    // The picture is made wide enough before the strip is copied in; if it refuses the size, the
    // strips drawn so far remain.
    if (!Picture->SetSize(D.TargetX + strip.Width(), Picture->Height())) break;
    Picture->CopyRect(Rect::At(D.TargetX, 0, strip.Width(), strip.Height()), strip,
                      Rect::At(0, 0, strip.Width(), strip.Height()));
    D.TargetX += strip.Width();
  }
  D.W = D.DrawnW = Picture->Width();
}

// A period of 0 hides the object and a negative one shows it, both finishing the animation. A
// positive period never sets Complete here. It acts once MaskCount has reached it: from 0 with
// period 3, three calls count and the fourth acts.
bool Sprite::AnimateMask() {
  if (D.MaskPeriod == 0) {
    Hide();
    D.Complete = 1;
  } else if (D.MaskPeriod < 0) {
    Show();
    D.Complete = 1;
  } else if (D.MaskCount == D.MaskPeriod) {
    D.MaskCount = 0;
    // Without frames the object blinks; with them it steps through the strips.
    if (!Strips[0]) {
      D.Visible = !D.Visible;
    } else {
      // Goes back to the first frame at the end of the array or at the first empty slot, and keeps
      // a stored count from indexing outside Strips.
      if (D.ExpCount < 0 || D.ExpCount >= scene::kStripCount || !Strips[D.ExpCount])
        D.ExpCount = 0;
      const Raster& frame = *Strips[D.ExpCount];
      if (Picture) {
        const Rect all = Rect::At(0, 0, frame.Width(), frame.Height());
        Picture->CopyRect(all, frame, all);
      }
      ++D.ExpCount;
    }
  } else {
    ++D.MaskCount;
  }
  return D.Complete;
}

void Sprite::SetMenu(std::vector<scene::MenuItem> items) {
  Menu = std::move(items);
  if (Image) Image->SetMenu(Menu);
}

void Sprite::MenuClick(int k) {
  if (!Image) return;
  int separators = 0;
  for (int i = 0; i < int(Menu.size()); ++i) {
    if (Menu[size_t(i)].caption == "-") ++separators;
    if (i == k) {
      // Tag leaves out separators and the first item. For the items Title, A, "-", B, choosing A
      // (k 1) gives 0 and B (k 3) gives 3 - 1 - 1 = 1. It is set before SceneChoice so that the
      // host can read it.
      Image->Tag = i - separators - 1;
      if (Engine && Engine->Host) Engine->Host->SceneChoice();
      return;
    }
  }
}

void Sprite::ZoomMouseDown(int button, int x, int y) {
  if (button != scene::kLeftButton || !Engine || !Engine->Controls) return;
  // Destroys an old panel before the new one is made; the assignment alone would do it afterwards.
  ZoomPanel.reset();
  const std::string file = scene::Field(D.ZoomFile);
  ZoomPanel = Engine->Controls->ShowZoom(x, y, D.ZoomW, D.ZoomH, IsFile(file) ? file : "");
}

void Sprite::ZoomMouseUp(int button) {
  // Releasing another button leaves the panel up.
  if (button == scene::kLeftButton) ZoomPanel.reset();
}
