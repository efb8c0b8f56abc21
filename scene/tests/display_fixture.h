// The engine on fake controls: a scene image of 200 x 150 pixels, a host
// panel and picture objects' images that record what is done to them, and
// picture files written into a scratch directory that is also the working
// directory (content paths such as "BMP\A.BMP" are relative to it).
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "scene/tests/engine_fixture.h"

namespace scene_test {

struct FakeControl : scene::ObjectImage {
  int Left() const override { return left; }
  int Top() const override { return top; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetBounds(int l, int t, int w, int h) override {
    left = l, top = t, width = w, height = h;
  }
  bool Visible() const override { return visible; }
  void SetVisible(bool on) override { visible = on; }
  void SetCursor(int n) override { cursor = n; }
  void SetHint(const std::string& t) override { hint = t; }
  void SetShowHint(bool on) override { showHint = on; }
  void SetMenu(const std::vector<scene::MenuItem>& items) override { menu = items; }
  void SetZoomHandlers(bool on) override { zoomable = on; }
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false, showHint = false, zoomable = false;
  int cursor = 0;
  std::string hint;
  std::vector<scene::MenuItem> menu;
};

struct FakeZoom : scene::ZoomView {
  FakeZoom(int& open, std::string file) : open_(open), file(std::move(file)) { ++open_; }
  ~FakeZoom() override { --open_; }
  int& open_;
  std::string file;
};

struct FakeVideo : scene::VideoWindow {
  explicit FakeVideo(std::vector<std::string>* log = nullptr, int result = 0)
      : log_(log), result_(result) {}
  ~FakeVideo() override {
    if (log_) log_->push_back("closed");
  }
  void SetVisible(bool on) override { visible = on; }
  int Play(int x, int y, int mode, const std::string& path) override {
    if (log_)
      log_->push_back("play " + path + " at " + std::to_string(x) + "," + std::to_string(y) +
                      " mode " + std::to_string(mode));
    return result_;
  }
  void Close() override {}
  bool visible = false;

 private:
  std::vector<std::string>* log_;
  int result_;
};

// A gauge that writes what is done to it into its record.
struct GaugeRecord {
  int x = 0, y = 0, length = 0;
  bool vertical = false, visible = false, alive = true;
  int min = 0, max = 10, position = 0;
};

struct FakeGauge : scene::Gauge {
  explicit FakeGauge(GaugeRecord& r) : r_(r) {}
  ~FakeGauge() override { r_.alive = false; }
  void SetRange(int min, int max) override { r_.min = min, r_.max = max; }
  void SetPosition(int p) override { r_.position = p; }
  void SetVisible(bool on) override { r_.visible = on; }

 private:
  GaugeRecord& r_;
};

struct FakeControls : scene::SceneControls {
  plat::Raster* SceneImage() override { return hasImage ? &image : nullptr; }
  void SceneChanged(const std::vector<plat::Rect>& parts) override {
    for (const auto& p : parts) changed.push_back(p);
    ++flushes;
  }
  scene::ObjectControl* HostPanel() override { return &panel; }
  std::unique_ptr<scene::ObjectImage> MakeImage(Sprite&) override {
    ++images;
    return std::make_unique<FakeControl>();
  }
  std::unique_ptr<scene::ZoomView> ShowZoom(int x, int y, int w, int h,
                                            const std::string& path) override {
    zooms.push_back({x, y, w, h});
    return std::make_unique<FakeZoom>(openZooms, path);
  }
  std::unique_ptr<scene::VideoWindow> MakeVideo(Sprite&) override {
    return std::make_unique<FakeVideo>(&videos, playResult);
  }
  std::unique_ptr<scene::Gauge> MakeGauge(int x, int y, int length, bool vertical) override {
    gauges.push_back(std::make_unique<GaugeRecord>());
    GaugeRecord& r = *gauges.back();
    r.x = x, r.y = y, r.length = length, r.vertical = vertical;
    return std::make_unique<FakeGauge>(r);
  }
  int PlayHostVideo(int x, int y, const std::string& path) override {
    videos.push_back("host " + path + " at " + std::to_string(x) + "," + std::to_string(y));
    return playResult;
  }
  // Gauges still owned by the engine.
  int LiveGauges() const {
    int n = 0;
    for (const auto& g : gauges) n += g->alive;
    return n;
  }
  std::vector<std::unique_ptr<GaugeRecord>> gauges;
  std::vector<std::string> videos;
  int playResult = 0;   // what a play answers: 0, or 2 for a file that cannot play
  bool hasImage = true;
  plat::Raster image{200, 150, 0x000080};
  FakeControl panel;
  std::vector<plat::Rect> changed;
  std::vector<std::vector<int>> zooms;
  int flushes = 0, images = 0, openZooms = 0;
};

class DisplayTest : public EngineTest {
 protected:
  DisplayTest() {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) cwd_ = cwd;
    if (::chdir(drive.host("").c_str()) != 0) ADD_FAILURE() << "no scratch directory";
    controls.panel.SetBounds(10, 600, 300, 80);
    controls.panel.visible = true;
    // The engine's own objects are made again, now with their controls.
    delete vte.Objects[0][0];
    delete vte.Objects[1][0];
    vte.Objects[0][0] = vte.Objects[1][0] = nullptr;
    scene::Ports ports = vte.Bound();
    ports.controls = &controls;
    vte.Bind(ports);
    vte.Reset();
    // A grey Background, as the main window sets it.
    vte.SetBackground(200, 150, 0x808080);
  }
  ~DisplayTest() override {
    vte.DeleteObjects();   // gauges and videos report to the controls, which go first
    if (!cwd_.empty() && ::chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cwd";
  }

  // A picture file at a path relative to the scratch directory.
  void Picture(const std::string& rel, const plat::Raster& r) {
    drive.write(rel, "");
    ASSERT_TRUE(r.SaveBmp("T:\\" + rel));
  }
  // A w x h picture of one colour, with a 1-pixel frame of another when
  // frame is not negative.
  static plat::Raster Solid(int w, int h, uint32_t rgb, int64_t frame = -1) {
    plat::Raster r(w, h, rgb);
    if (frame >= 0)
      for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
          if (x == 0 || y == 0 || x == w - 1 || y == h - 1) r.SetPixel(x, y, uint32_t(frame));
    return r;
  }
  // A Bmp object with id made through the engine's table, its picture
  // loaded from BMP\<name>.BMP at (x, y); the slot.
  int Object(int id, const std::string& name, int x, int y) {
    int slot = vte.CreateObject(2, id, 0, 2, name);
    EXPECT_GE(slot, 0);
    if (slot < 0) return slot;
    Sprite& s = *vte.Objects[2][slot];
    if (s.LoadBitmap("BMP\\" + name + ".BMP", x, y)) vte.MakeImage(s);
    return slot;
  }
  Sprite& At(int slot) { return *vte.Objects[2][slot]; }
  // Starts an animation of the tick on the object, as a command does.
  void Animate(int slot, int code) {
    At(slot).D.Anim = code;
    At(slot).D.Complete = 0;
    vte.Active[2].Insert(int32_t(vte.Active[2].Count), slot);
  }
  uint32_t Px(int x, int y) const { return controls.image.Pixel(x, y); }

  FakeControls controls;

 private:
  std::string cwd_;
};

}  // namespace scene_test
