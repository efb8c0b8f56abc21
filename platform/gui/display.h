// The display: the screen's size and colour depth, and the display-mode
// change the program may ask for.
//
// Test, apply and store answer with the display-change codes below. The
// desktop's own display never changes its mode for a program: it reports
// the screen as it is and answers every test and change with
// DISP_CHANGE_BADMODE, so that the program says why it cannot run and the
// user sets a smaller window size instead. Tests install a FakeDisplay.
#pragma once

#include <vector>

namespace plat {

enum : int {
  DISP_CHANGE_SUCCESSFUL = 0,
  DISP_CHANGE_RESTART = 1,
  DISP_CHANGE_FAILED = -1,
  DISP_CHANGE_BADMODE = -2,
  DISP_CHANGE_NOTUPDATED = -3,
  DISP_CHANGE_BADFLAGS = -4,
  DISP_CHANGE_BADPARAM = -5,
};

struct DisplayMode {
  int bitsPerPixel = 0;
  int width = 0;
  int height = 0;
  bool operator==(const DisplayMode& o) const {
    return bitsPerPixel == o.bitsPerPixel && width == o.width && height == o.height;
  }
};

class Display {
 public:
  virtual ~Display() = default;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual int BitsPerPixel() = 0;
  // Whether the mode could be set (nothing changes).
  virtual int TestMode(const DisplayMode& mode) = 0;
  // Sets the mode for this session.
  virtual int ApplyMode(const DisplayMode& mode) = 0;
  // Keeps the mode for later sessions.
  virtual int StoreMode(const DisplayMode& mode) = 0;
};

// The primary screen of the desktop (Qt), never changed.
class DesktopDisplay : public Display {
 public:
  int ScreenWidth() override;
  int ScreenHeight() override;
  int BitsPerPixel() override;
  int TestMode(const DisplayMode&) override { return DISP_CHANGE_BADMODE; }
  int ApplyMode(const DisplayMode&) override { return DISP_CHANGE_BADMODE; }
  int StoreMode(const DisplayMode&) override { return DISP_CHANGE_BADMODE; }
};

// A screen and answers set by the test; remembers what it was asked.
class FakeDisplay : public Display {
 public:
  int width = 1024, height = 768, bits = 32;
  int testResult = DISP_CHANGE_SUCCESSFUL;
  int applyResult = DISP_CHANGE_SUCCESSFUL;
  int storeResult = DISP_CHANGE_SUCCESSFUL;
  std::vector<DisplayMode> tested, applied, stored;

  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  int BitsPerPixel() override { return bits; }
  int TestMode(const DisplayMode& m) override {
    tested.push_back(m);
    return testResult;
  }
  int ApplyMode(const DisplayMode& m) override {
    applied.push_back(m);
    return applyResult;
  }
  int StoreMode(const DisplayMode& m) override {
    stored.push_back(m);
    return storeResult;
  }
};

// The display in use: the desktop's until one is set; nullptr returns to
// it. The caller keeps ownership of what it sets; the old one is returned.
Display& CurrentDisplay();
Display* SetDisplay(Display* display);

}  // namespace plat
