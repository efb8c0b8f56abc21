// The scene engine in its host window: the engine timer over the GUI
// layer's timer, the error and dialog boxes through the program's message
// box, and the host form receiving the end of a script.
#pragma once

#include <functional>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/image.h"
#include "platform/gui/timer.h"
#include "scene/ui/scene_controls.h"
#include "scene/vte.h"

class TWinBox;

namespace sceneui {

// The engine timer: a GUI timer whose ticks run the engine's tick.
class EngineTimer : public scene::SceneTimer {
 public:
  explicit EngineTimer(std::function<void()> tick);
  void SetEnabled(bool on) override;
  void SetInterval(int ms) override;
  gui::TTimer& Timer() { return timer_; }

 private:
  gui::TTimer timer_;
};

// TWinBox::MessageBox and TWinBox::MoveTo.
class WinBoxPort : public scene::SceneBoxes {
 public:
  explicit WinBoxPort(TWinBox* box) : box_(box) {}
  int MessageBox(const std::string& text, const std::string& caption, int buttons, int icon,
                 int sound, const std::string& picture) override;
  void MoveTo(int x, int y, int left, int top) override;
  void SetSilent(bool on) override;
  void ShowPicture(const std::string& name, int height, int width) override;
  bool ShowPictureZoom(const std::string& name, float factor) override;

 private:
  TWinBox* box_;
};

// The program's sound player.
class SoundPort : public scene::SceneSounds {
 public:
  void Play(const char* name, int flags) override;
};

// The screen's cursor table, with the program's cursor resources.
class ScreenCursorPort : public scene::SceneCursors {
 public:
  bool Register(int n, const std::string& resource) override;
  void SetScreenCursor(int n) override;
  void ShowCursor(bool show) override;
  void ClipCursor(int left, int top, int right, int bottom) override;
  void ReleaseClip() override;
  void SetCursorPos(int x, int y) override;
};

// The host form; the notifications are direct calls on the GUI thread.
class FormHost : public scene::SceneHost {
 public:
  void SceneEnd() override {
    if (OnSceneEnd) OnSceneEnd();
  }
  void SceneChoice() override {
    if (OnSceneChoice) OnSceneChoice();
  }
  int Left() const override { return Form ? Form->Left() : 0; }
  int Top() const override { return Form ? Form->Top() : 0; }
  gui::TForm* Form = nullptr;
  std::function<void()> OnSceneEnd;      // WM_SCENEEND
  std::function<void()> OnSceneChoice;   // WM_SCENECHOICE
};

// Binds an engine to its host window; lives as long as the engine runs.
// Binding registers the scene cursors with the screen.
class SceneWindow {
 public:
  // program: the ports the program gives (texts, configuration, trace);
  // the window adds its host, timer, boxes, sounds and cursors and binds
  // them all to the engine, which it releases again when it goes.
  SceneWindow(TVTE& vte, TWinBox* box, scene::Ports program = {});
  ~SceneWindow();
  SceneWindow(const SceneWindow&) = delete;
  SceneWindow& operator=(const SceneWindow&) = delete;

  // The host form, its question panel, the scene image and the media
  // player, as the main window hands them over.
  void Attach(gui::TForm* form, gui::TPanel* panel, gui::TImage* image, void* player);
  // The host's media player for the scripts' videos played in the host,
  // and the widget it shows them on (see SceneControlsPort::SetHostPlayer).
  // REQUIRES: Attach was called.
  void AttachPlayer(media::Player* player, QWidget* surface);

  TVTE& Engine() { return vte_; }
  FormHost Host;
  EngineTimer Timer;
  WinBoxPort Boxes;
  SoundPort Sounds;
  ScreenCursorPort Cursors;
  gui::TPanel* HostPanel = nullptr;
  gui::TImage* HostImage = nullptr;
  void* HostPlayer = nullptr;
  std::unique_ptr<SceneControlsPort> Controls;   // made by Attach

 private:
  TVTE& vte_;
};

}  // namespace sceneui
