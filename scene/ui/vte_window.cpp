#include "scene/ui/vte_window.h"

#include "messages/ui/msgbox.h"
#include "messages/ui/sound.h"
#include "platform/gui/cursors.h"
#include "scene/ui/scene_cursors.h"

namespace sceneui {

EngineTimer::EngineTimer(std::function<void()> tick) {
  timer_.SetEnabled(false);
  timer_.SetInterval(Interval());
  timer_.SetOnTimer(std::move(tick));
}

void EngineTimer::SetEnabled(bool on) {
  scene::SceneTimer::SetEnabled(on);
  timer_.SetEnabled(on);
}

void EngineTimer::SetInterval(int ms) {
  scene::SceneTimer::SetInterval(ms);
  timer_.SetInterval(ms);
}

int WinBoxPort::MessageBox(const std::string& text, const std::string& caption, int buttons,
                           int icon, int sound, const std::string& picture) {
  if (!box_) return 1;
  return box_->MessageBox(text.c_str(), caption.c_str(), uint16_t(buttons), uint16_t(icon), sound,
                          picture.empty() ? nullptr : picture.c_str());
}

void WinBoxPort::MoveTo(int x, int y, int left, int top) {
  if (box_) box_->MoveTo(x, y, left, top);
}

void WinBoxPort::SetSilent(bool on) {
  if (box_) box_->Silent = on;
}

void SoundPort::Play(const char* name, int flags) { PlaySoundFile(name, flags); }

bool ScreenCursorPort::Register(int n, const std::string& resource) {
  gui::CursorArt art;
  if (!LoadCursorResource(resource, art)) return false;
  gui::Screen().Register(n, art.ToCursor());
  return true;
}

void ScreenCursorPort::SetScreenCursor(int n) { gui::Screen().SetCurrent(n); }
void ScreenCursorPort::ShowCursor(bool show) { gui::Screen().ShowCursor(show); }
void ScreenCursorPort::ClipCursor(int left, int top, int right, int bottom) {
  gui::Screen().ClipCursor(left, top, right, bottom);
}
void ScreenCursorPort::ReleaseClip() { gui::Screen().ReleaseClip(); }
void ScreenCursorPort::SetCursorPos(int x, int y) { gui::Screen().SetCursorPos(x, y); }

SceneWindow::SceneWindow(TVTE& vte, TWinBox* box)
    : Timer([&vte] { vte.TimerTimer(); }), Boxes(box), vte_(vte) {
  vte_.SetTimer(&Timer);
  vte_.SetBoxes(&Boxes);
  vte_.SetSounds(&Sounds);
  vte_.SetCursors(&Cursors);
}

SceneWindow::~SceneWindow() {
  Timer.SetEnabled(false);
  vte_.SetTimer(nullptr);
  vte_.SetBoxes(nullptr);
  vte_.SetSounds(nullptr);
  vte_.SetCursors(nullptr);
  vte_.SetHost(nullptr);
  vte_.SetControls(nullptr);
}

void SceneWindow::Attach(gui::TForm* form, gui::TPanel* panel, gui::TImage* image, void* player) {
  Host.Form = form;
  HostPanel = panel;
  HostImage = image;
  HostPlayer = player;
  vte_.SetHost(&Host);
  vte_.SetPanel(panel);
  vte_.SetImage(image);
  Controls = std::make_unique<SceneControlsPort>(form, panel, image);
  vte_.SetControls(Controls.get());
}

}  // namespace sceneui
