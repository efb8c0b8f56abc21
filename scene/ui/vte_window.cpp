#include "scene/ui/vte_window.h"

#include <memory>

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

namespace {

// The box to show on: the program's, or while that one is showing a
// picture (the script goes on meanwhile), a silent one of its own.
template <class Show>
auto OnFreeBox(TWinBox* box, Show show) {
  if (!box->Busy()) return show(*box);
  TWinBox temporary(nullptr);
  temporary.Silent = true;
  return show(temporary);
}

// A zoomed size as the box computes it (a float product, cut toward zero)
// within the 16-bit sizes of a stretched picture.
bool ZoomedSizeFits(int size, float factor) {
  const float zoomed = float(size) * factor;
  return zoomed > -32769.0f && zoomed < 32768.0f;
}

}  // namespace

int WinBoxPort::MessageBox(const std::string& text, const std::string& caption, int buttons,
                           int icon, int sound, const std::string& picture) {
  if (!box_) return 1;
  return OnFreeBox(box_, [&](TWinBox& b) {
    return b.MessageBox(text.c_str(), caption.c_str(), uint16_t(buttons), uint16_t(icon), sound,
                        picture.empty() ? nullptr : picture.c_str());
  });
}

void WinBoxPort::ShowPicture(const std::string& name, int height, int width) {
  if (!box_) return;
  OnFreeBox(box_, [&](TWinBox& b) { b.ShowPicture(name.c_str(), height, width); });
}

bool WinBoxPort::ShowPictureZoom(const std::string& name, float factor) {
  if (!box_) return true;
  return OnFreeBox(box_, [&](TWinBox& b) {
    // The size the box will zoom: the picture's, or without the file the
    // one it shows already.
    std::unique_ptr<gui::TBitmap> picture(b.LoadPicture(name.c_str()));
    if (!ZoomedSizeFits(picture->Height(), factor) || !ZoomedSizeFits(picture->Width(), factor))
      return false;
    b.ShowPictureZoom(name.c_str(), factor);
    return true;
  });
}

void WinBoxPort::MoveTo(int x, int y, int left, int top) {
  if (box_) box_->MoveTo(x, y, left, top);
}

void WinBoxPort::SetSilent(bool on) {
  if (box_) box_->Silent = on;
}

void SoundPort::Play(const char* name, int flags) { PlaySoundFile(name, flags); }

// Drawn when first shown: a start-up registers all fifty, a scene uses few.
bool ScreenCursorPort::Register(int n, const std::string& resource) {
  const int k = SceneCursorNumber(resource);
  if (k == 0) return false;
  gui::Screen().Register(n, [k] { return DrawSceneCursor(k).ToCursor(); });
  return true;
}

void ScreenCursorPort::SetScreenCursor(int n) { gui::Screen().SetCurrent(n); }
void ScreenCursorPort::ShowCursor(bool show) { gui::Screen().ShowCursor(show); }
void ScreenCursorPort::ClipCursor(int left, int top, int right, int bottom) {
  gui::Screen().ClipCursor(left, top, right, bottom);
}
void ScreenCursorPort::ReleaseClip() { gui::Screen().ReleaseClip(); }
void ScreenCursorPort::SetCursorPos(int x, int y) { gui::Screen().SetCursorPos(x, y); }

SceneWindow::SceneWindow(TVTE& vte, TWinBox* box, scene::Ports program)
    : Timer([&vte] { vte.TimerTimer(); }), Boxes(box), vte_(vte) {
  program.host = &Host;
  program.timer = &Timer;
  program.boxes = &Boxes;
  program.sounds = &Sounds;
  program.cursors = &Cursors;
  vte_.Bind(program);
}

SceneWindow::~SceneWindow() {
  Timer.SetEnabled(false);
  vte_.Bind({});
}

void SceneWindow::Attach(gui::TForm* form, gui::TPanel* panel, gui::TImage* image, void* player) {
  Host.Form = form;
  HostPanel = panel;
  HostImage = image;
  HostPlayer = player;
  vte_.SetPanel(panel);
  vte_.SetImage(image);
  Controls = std::make_unique<SceneControlsPort>(form, panel, image);
  scene::Ports ports = vte_.Bound();
  ports.controls = Controls.get();
  vte_.Bind(ports);
}

void SceneWindow::AttachPlayer(media::Player* player, QWidget* surface) {
  if (Controls) Controls->SetHostPlayer(player, surface);
}

}  // namespace sceneui
