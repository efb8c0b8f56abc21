// What the scene engine needs from the program around it, as interfaces:
// the host window, the clock, the engine timer, the trace file, the VTE
// catalogue texts, the message box, the sound player, the screen's cursors
// and the configuration. The engine core
// stays free of any window system; the GUI provides the real ones and tests
// provide fakes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scene {

class SceneControls;   // scene/controls_port.h

// The host form: receiver of the engine's notifications, which are direct
// calls on the GUI thread.
class SceneHost {
 public:
  virtual ~SceneHost() = default;
  virtual void SceneEnd() = 0;            // WM_SCENEEND
  virtual void SceneChoice() {}           // WM_SCENECHOICE
  virtual int Left() const { return 0; }  // outer frame, screen coordinates
  virtual int Top() const { return 0; }
};

// The system tick count in milliseconds (GetTickCount).
class SceneClock {
 public:
  virtual ~SceneClock() = default;
  virtual uint32_t TickCount() = 0;
};

// A monotonic clock, the default.
class SteadyClock : public SceneClock {
 public:
  uint32_t TickCount() override;
};

// A clock that tests set by hand.
class ManualClock : public SceneClock {
 public:
  uint32_t TickCount() override { return now; }
  uint32_t now = 1;
};

// The engine timer's settings. This base only keeps them (ticks are then
// driven by hand); the GUI's timer derives from it and runs a real timer.
class SceneTimer {
 public:
  virtual ~SceneTimer() = default;
  bool Enabled() const { return enabled_; }
  int Interval() const { return interval_; }
  virtual void SetEnabled(bool on) { enabled_ = on; }
  virtual void SetInterval(int ms) { interval_ = ms; }
  int Tag = 0;

 private:
  bool enabled_ = false;
  int interval_ = 50;
};

// One line of the trace file (TLogerr::Printf in the program).
class SceneTrace {
 public:
  virtual ~SceneTrace() = default;
  virtual void Line(const std::string& text) = 0;
};

// An argument of a catalogue text: an integer or a text.
struct SceneArg {
  SceneArg(int v) : isText(false), number(v) {}
  SceneArg(const std::string& t) : isText(true), text(t) {}
  SceneArg(const char* t) : isText(true), text(t ? t : "") {}
  bool isText;
  int number = 0;
  std::string text;
};

// Texts of the catalogues the engine reads.
class SceneTexts {
 public:
  virtual ~SceneTexts() = default;
  // Message n of the VTE catalogue formatted with args (empty when missing).
  virtual std::string Vte(int n, const std::vector<SceneArg>& args) = 0;
  // Message n of the catalogue at path (a script's own catalogue); false
  // when the catalogue does not open.
  virtual bool Read(const std::string& /*path*/, int /*n*/, std::string& /*text*/) {
    return false;
  }
};

// The program's message box (TWinBox::MessageBox and its placing).
class SceneBoxes {
 public:
  virtual ~SceneBoxes() = default;
  virtual int MessageBox(const std::string& text, const std::string& caption, int buttons,
                         int icon, int sound, const std::string& picture) = 0;
  virtual void MoveTo(int /*x*/, int /*y*/, int /*left*/, int /*top*/) {}
  // TWinBox::Silent of the program's box: no opening or closing sound.
  virtual void SetSilent(bool /*on*/) {}
  // The picture boxes (TWinBox::ShowPicture, ShowPictureZoom): the
  // picture BMP\<name>.BMP alone with an OK button, modally, stretched to
  // height and width (both 0: its own size) or at factor times its own
  // size. ShowPictureZoom is false, showing nothing, when the factor gives
  // a size that no box takes (beyond the 16-bit range of the stretched
  // box's sizes).
  virtual void ShowPicture(const std::string& /*name*/, int /*height*/, int /*width*/) {}
  virtual bool ShowPictureZoom(const std::string& /*name*/, float /*factor*/) { return true; }
};

// The sound player (PlaySoundFile): "SND\<name>.WAV" with the player's
// flags (1 asynchronous, 8 looping); a null name stops any sound.
class SceneSounds {
 public:
  virtual ~SceneSounds() = default;
  virtual void Play(const char* name, int flags) = 0;
};

// The screen's cursors.
class SceneCursors {
 public:
  virtual ~SceneCursors() = default;
  // Loads the program's cursor resource of that name and registers it as
  // screen cursor n; false when the program has no such resource.
  virtual bool Register(int n, const std::string& resource) = 0;
  // The current screen cursor, by number.
  virtual void SetScreenCursor(int n) = 0;
  // ShowCursor: the display counter up (show) or down.
  virtual void ShowCursor(bool /*show*/) {}
  // Confines the mouse to the screen rectangle (left, top) .. (right,
  // bottom), right and bottom outside; or releases it.
  virtual void ClipCursor(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) {}
  virtual void ReleaseClip() {}
  // Moves the mouse, in screen coordinates.
  virtual void SetCursorPos(int /*x*/, int /*y*/) {}
};

// Configuration and program state the engine reads.
class SceneEnv {
 public:
  virtual ~SceneEnv() = default;
  virtual std::string Config(int /*i*/) { return ""; }   // AppConfig entry i
  virtual std::string DataDir() { return ""; }           // Product::DataDir
  virtual uint32_t Flags() { return 0; }                 // AppFlags
  virtual std::string Title() { return ""; }             // the application's title
};

// Every port of one engine, bound together by TVTE::Bind. None is owned.
// A missing one acts as nothing (no host, empty texts, no box, no sound,
// no cursor, no configuration, no trace); a missing clock or timer is the
// engine's own (the steady clock, a timer driven by hand).
struct Ports {
  SceneHost* host = nullptr;
  SceneTexts* texts = nullptr;
  SceneBoxes* boxes = nullptr;
  SceneEnv* env = nullptr;
  SceneSounds* sounds = nullptr;
  SceneCursors* cursors = nullptr;
  SceneClock* clock = nullptr;
  SceneTimer* timer = nullptr;
  SceneTrace* trace = nullptr;   // written only with the trace flag
  SceneControls* controls = nullptr;   // none: nothing is shown, objects change in their fields only
};

}  // namespace scene
