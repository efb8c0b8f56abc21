// One tick of the engine timer with N moving masked pictures on a scene of
// 1008 x 749, and the repaint of what it changed, as a share of the 50 ms
// period ("period%"). The core form repaints by copying the changed parts
// of the scene image to a screen raster; the Qt form repaints the scene
// image widget on the offscreen platform.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/raster.h"
#include "scene/vte.h"

#ifdef TOLMIX_BENCH_QT
#include <QApplication>

#include "platform/gui/app.h"
#include "platform/gui/image.h"
#include "scene/ui/scene_controls.h"
#endif

namespace {

constexpr int kWidth = 1008, kHeight = 749, kSide = 32;

struct Image : scene::ObjectImage {
  int Left() const override { return 0; }
  int Top() const override { return 0; }
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  void SetBounds(int, int, int, int) override {}
  bool Visible() const override { return true; }
  void SetVisible(bool) override {}
  void SetCursor(int) override {}
  void SetHint(const std::string&) override {}
  void SetShowHint(bool) override {}
  void SetMenu(const std::vector<scene::MenuItem>&) override {}
  void SetZoomHandlers(bool) override {}
};

// The scene image and a screen that the changed parts are copied to.
struct CoreControls : scene::SceneControls {
  plat::Raster* SceneImage() override { return &image; }
  void SceneChanged(const std::vector<plat::Rect>& parts) override {
    for (const plat::Rect& p : parts) screen.CopyRect(p, image, p);
  }
  scene::ObjectControl* HostPanel() override { return nullptr; }
  std::unique_ptr<scene::ObjectImage> MakeImage(Sprite&) override {
    return std::make_unique<Image>();
  }
  std::unique_ptr<scene::ZoomView> ShowZoom(int, int, int, int, const std::string&) override {
    return nullptr;
  }
  std::unique_ptr<scene::VideoWindow> MakeVideo(Sprite&) override { return nullptr; }
  plat::Raster image{kWidth, kHeight};
  plat::Raster screen{kWidth, kHeight};
};

// N masked discs moving to random places of the scene, each to a new one
// when it arrives. The object table holds 100 pictures; more are spread
// over further engines drawing on the same scene image, ticked in turn.
class Engine {
 public:
  Engine(scene::SceneControls& controls, int n, uint32_t seed) : rng_(seed) {
    int panel = 0, image = 0;
    vte_.SetPanel(&panel);
    vte_.SetImage(&image);
    scene::Ports ports = vte_.Bound();
    ports.controls = &controls;
    vte_.Bind(ports);
    vte_.Reset();
    vte_.SetBackground(kWidth, kHeight, 0x808080);
    for (int k = 0; k < n; ++k) {
      const int slot = vte_.CreateObject(2, k + 1, 0, 2, "DISC");
      Sprite& s = *vte_.Objects[2][slot];
      s.Picture = std::make_unique<plat::Raster>(kSide, kSide, 0);
      s.Mask = std::make_unique<plat::Raster>(kSide, kSide, 0xFFFFFF);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const int dx = x - kSide / 2, dy = y - kSide / 2;
          if (dx * dx + dy * dy < kSide * kSide / 4) {
            s.Picture->SetPixel(x, y, 0xFF0000 | uint32_t(k));
            s.Mask->SetPixel(x, y, 0);
          }
        }
      s.D.W = s.D.DrawnW = s.D.H = s.D.DrawnH = kSide;
      s.D.X = s.D.PrevX = Coordinate(kWidth);
      s.D.Y = s.D.PrevY = Coordinate(kHeight);
      s.D.Transparent = 1;
      NewTarget(slot);
    }
  }
  void Tick() {
    vte_.TimerTimer();
    for (int slot = 0; slot < int(vte_.Ids[2].Count); ++slot)
      if (vte_.Objects[2][slot]->D.Complete) NewTarget(slot);
  }

 private:
  int Coordinate(int range) { return int(rng_() % uint32_t(range - kSide)); }
  void NewTarget(int slot) {
    Sprite& s = *vte_.Objects[2][slot];
    s.D.TargetX = Coordinate(kWidth);
    s.D.TargetY = Coordinate(kHeight);
    s.D.StepX = s.D.TargetX >= s.D.X ? 3 : -3;
    s.D.StepY = s.D.TargetY >= s.D.Y ? 3 : -3;
    s.D.Anim = 3;
    s.D.Complete = 0;
    vte_.Active[2].Insert(int32_t(vte_.Active[2].Count), slot);
  }
  std::mt19937 rng_;
  TVTE vte_;
};

class Scene {
 public:
  Scene(scene::SceneControls& controls, int n) {
    for (uint32_t k = 0; n > 0; ++k, n -= TVTE::kMaxSlots)
      engines_.push_back(std::make_unique<Engine>(controls, std::min(n, TVTE::kMaxSlots), 7 + k));
  }
  void Tick() {
    for (auto& e : engines_) e->Tick();
  }

 private:
  std::vector<std::unique_ptr<Engine>> engines_;
};

void Report(benchmark::State& state) {
  // Seconds per tick over the 50 ms period, in percent.
  state.counters["period%"] = benchmark::Counter(double(state.iterations()) / 2000.0,
                                                 benchmark::Counter::kIsRate |
                                                     benchmark::Counter::kInvert);
}

void TickCore(benchmark::State& state) {
  CoreControls controls;
  Scene scene(controls, int(state.range(0)));
  for (auto _ : state) scene.Tick();
  Report(state);
}
BENCHMARK(TickCore)->Arg(10)->Arg(100)->Arg(500)->ArgNames({"objects"})->Unit(benchmark::kMicrosecond);

// A tick with N digit displays of five 8 x 12 digits counting up by one
// on every tick, each started again at 0 when it reaches 99999.
void TickValueDisplays(benchmark::State& state) {
  CoreControls controls;
  TVTE vte;
  int panel = 0, image = 0;
  vte.SetPanel(&panel);
  vte.SetImage(&image);
  scene::Ports ports = vte.Bound();
  ports.controls = &controls;
  vte.Bind(ports);
  vte.Reset();
  vte.SetBackground(kWidth, kHeight, 0x808080);
  const int n = int(state.range(0));
  for (int k = 0; k < n; ++k) {
    const int slot = vte.CreateObject(2, k + 1, 0, 2, "DIGITS");
    Sprite& s = *vte.Objects[2][slot];
    s.Picture = std::make_unique<plat::Raster>(8, 12, 0);
    for (int c = 0; c < 13; ++c) s.Strips[c] = std::make_unique<plat::Raster>(8, 12, 0x00FF00u + uint32_t(c));
    s.D.X = s.D.PrevX = (k % 20) * 48;
    s.D.Y = s.D.PrevY = (k / 20) * 14;
    s.D.H = s.D.DrawnH = 12;
    s.D.Transparent = 0;
    s.D.Digits = 5;
    s.D.ValueStep = 1;
    s.D.TargetValue = 99999;
    s.D.Anim = scene::kCmdMetrixLin;
    s.D.Complete = 0;
    vte.Active[2].Insert(int32_t(vte.Active[2].Count), slot);
  }
  for (auto _ : state) {
    vte.TimerTimer();
    for (int slot = 0; slot < n; ++slot) {
      Sprite& s = *vte.Objects[2][slot];
      if (!s.D.Complete) continue;
      s.D.Value = 0;
      s.D.Complete = 0;
      vte.Active[2].Insert(int32_t(vte.Active[2].Count), slot);
    }
  }
  Report(state);
}
BENCHMARK(TickValueDisplays)->Arg(10)->Arg(100)->ArgNames({"objects"})->Unit(benchmark::kMicrosecond);

#ifdef TOLMIX_BENCH_QT
void TickQt(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::EnsureApplication();
  QWidget form;
  form.resize(kWidth, kHeight);
  auto* image = new gui::TImage(&form);
  image->setGeometry(0, 0, kWidth, kHeight);
  form.show();
  sceneui::SceneControlsPort controls(&form, nullptr, image);
  Scene scene(controls, int(state.range(0)));
  QApplication::processEvents();
  for (auto _ : state) {
    scene.Tick();
    QApplication::processEvents();   // the repaint of what the tick changed
  }
  Report(state);
}
BENCHMARK(TickQt)->Arg(10)->Arg(100)->Arg(500)->ArgNames({"objects"})->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
