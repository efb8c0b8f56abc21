// TKelWin::CheckDisplayMode: the window's fixed size and the screen it
// needs.
#include <algorithm>
#include <cstdio>

#include "app/commontexts.h"
#include "app/kelwin.h"
#include "core/config.h"
#include "messages/ui/msgbox.h"
#include "platform/gui/display.h"
#include "platform/gui/power.h"

namespace {
constexpr int kMinSide = 320, kMaxSide = 8192;
}

int TKelWin::DisplayBox(uint32_t text, uint16_t buttons) {
  TWinBox box(this);
  const std::string t = Common(text).toStdString(), caption = Common(kTxtDisplayCaption).toStdString();
  return box.MessageBox(t.c_str(), caption.c_str(), buttons, kIconError);
}

bool TKelWin::CheckDisplayMode() {
  // 1. The size: Resolution= as "<width>x<height>", else the default; a
  // value that is not two sizes within reason is ignored.
  int w = kDefaultWidth, h = kDefaultHeight;
  int rw = 0, rh = 0;
  char tail = 0;
  if (std::sscanf(AppConfig.Get(kCfgResolution), "%dx%d%c", &rw, &rh, &tail) == 2 &&
      rw >= kMinSide && rw <= kMaxSide && rh >= kMinSide && rh <= kMaxSide) {
    w = rw;
    h = rh;
  }
  WantedWidth = w;
  WantedHeight = h;
  SetClientSize(w, h);
  PlaceComponents(w, h);

  // 2. A screen at least that size with more than 7 bits per pixel.
  plat::Display& display = plat::CurrentDisplay();
  const int sw = display.ScreenWidth(), sh = display.ScreenHeight(), bits = display.BitsPerPixel();
  if (sw >= w && sh >= h && bits > 7) return true;

  // 3. The mode asked for.
  plat::DisplayMode mode;
  mode.bitsPerPixel = bits > 7 ? bits : 16;
  mode.width = std::max(sw, w);
  mode.height = std::max(sh, h);

  bool ok = true;
  // 4. The test.
  switch (display.TestMode(mode)) {
    case plat::DISP_CHANGE_BADFLAGS: DisplayBox(kTxtBadFlags, 3); ok = false; break;
    case plat::DISP_CHANGE_BADMODE: DisplayBox(kTxtBadMode, 3); ok = false; break;
    case plat::DISP_CHANGE_FAILED: DisplayBox(kTxtModeFailed, 3); ok = false; break;
    case plat::DISP_CHANGE_RESTART: ok = DisplayBox(kTxtRestartNeeded, 8) == gui::mrYes; break;
    default: break;
  }
  // 5. The change.
  if (ok) {
    const int applied = display.ApplyMode(mode);
    if (applied == plat::DISP_CHANGE_SUCCESSFUL) {
      DisplayBox(kTxtModeChanged, 3);
      display.StoreMode(mode);
      return true;
    }
    if (applied == plat::DISP_CHANGE_RESTART) {
      if (display.StoreMode(mode) == plat::DISP_CHANGE_NOTUPDATED) {
        DisplayBox(kTxtModeNotStored, 3);
        ok = false;
      } else {
        // The desktop refuses a restart asked for by a program; the
        // start-up goes on with the mode it has.
        plat::CurrentPower().Reboot();
        return true;
      }
    } else {
      DisplayBox(kTxtModeNotApplied, 3);
      ok = false;
    }
  }
  // 6. The run ends.
  Terminate();
  return false;
}
