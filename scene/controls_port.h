// The controls the scene engine shows its objects with, as interfaces: the
// scene image it draws on, the host's question panel, the image control of
// a picture object (pop-up menu, hint, cursor, zoom panel) and the video
// window of a video object. The engine core stays free of any window
// system: the GUI implements these with its widgets, tests with fakes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/raster.h"

class Sprite;

namespace scene {

// Mouse buttons as the zoom handlers get them.
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;

// One item of an object's pop-up menu. A caption "-" makes a separator,
// which is an item too (it takes a place in the list).
struct MenuItem {
  std::string caption;
  bool visible = true;
  bool isDefault = false;
  std::string picture;   // DOS-form path of the item's picture; empty: none
};

// A control that shows an object: the host panel of the Panel object, or
// the image control of a picture object. Coordinates are those of the host.
class ObjectControl {
 public:
  virtual ~ObjectControl() = default;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool on) = 0;
  // Screen cursor number (platform/gui/cursors.h numbering).
  virtual void SetCursor(int n) = 0;
  virtual void SetHint(const std::string& text) = 0;
  virtual void SetShowHint(bool on) = 0;
};

// The image control of a picture object: it lies over the object's place
// and never paints (the engine draws the picture on the scene image); it
// carries the object's pop-up menu, hint, cursor and zoom handlers. Its
// events go to its object: a chosen menu item k (counting separators) to
// Sprite::MenuClick(k), a press and a release of the left button, while
// zoom handlers are on, to Sprite::ZoomMouseDown and Sprite::ZoomMouseUp.
class ObjectImage : public ObjectControl {
 public:
  int Tag = -1;   // the last menu choice
  // The menu's items, replacing those it had.
  virtual void SetMenu(const std::vector<MenuItem>& items) = 0;
  virtual void SetZoomHandlers(bool on) = 0;
};

// A zoom panel while the left button is held on a zoomable object.
class ZoomView {
 public:
  virtual ~ZoomView() = default;
};

// The video window of a video object.
class VideoWindow {
 public:
  virtual ~VideoWindow() = default;
  virtual void SetVisible(bool on) = 0;
  // Plays the file at (x, y) of the host; mode is the play-mode keyword
  // index (LOOP repeats). 0, or 2 when the file is missing or cannot play.
  virtual int Play(int x, int y, int mode, const std::string& dosPath) = 0;
  virtual void Close() = 0;
};

// The gauge of an object: a track bar on the host form.
class Gauge {
 public:
  virtual ~Gauge() = default;
  virtual void SetRange(int min, int max) = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetVisible(bool on) = 0;
};

class SceneControls {
 public:
  virtual ~SceneControls() = default;
  // The scene image's picture, drawn on in place; null when there is none.
  virtual plat::Raster* SceneImage() = 0;
  // These parts of the scene image were drawn on and need repainting.
  virtual void SceneChanged(const std::vector<plat::Rect>& parts) = 0;
  // The host's question panel; null when there is none.
  virtual ObjectControl* HostPanel() = 0;
  // A new image control for the object, visible, at no place yet.
  virtual std::unique_ptr<ObjectImage> MakeImage(Sprite& owner) = 0;
  // A zoom panel w x h at (x, y) of the host showing the picture file
  // stretched (an empty panel when the path is empty); it goes with the
  // returned object.
  virtual std::unique_ptr<ZoomView> ShowZoom(int x, int y, int width, int height,
                                             const std::string& dosPath) = 0;
  // A new video window for the object, hidden.
  virtual std::unique_ptr<VideoWindow> MakeVideo(Sprite& owner) = 0;
  // A new gauge at (x, y) of the host, length long and 30 across, lying
  // or standing, hidden; null when the host has none.
  virtual std::unique_ptr<Gauge> MakeGauge(int /*x*/, int /*y*/, int /*length*/, bool /*vertical*/) {
    return nullptr;
  }
  // Plays the file in the host's own media player, its picture at (x, y)
  // of the host at the clip's size. 0, or 2 when the file is missing or
  // cannot play (the host has no player: 2).
  virtual int PlayHostVideo(int /*x*/, int /*y*/, const std::string& /*dosPath*/) { return 2; }
};

}  // namespace scene
