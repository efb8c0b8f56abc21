// The controls of scene objects on Qt widgets: the host panel, the image
// controls of picture objects with their pop-up menus, hints, cursors and
// zoom panels, and the scene image the engine draws on.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/image.h"
#include "platform/media/player.h"
#include "scene/controls_port.h"

class Sprite;

namespace sceneui {

// A widget shown as an object's control.
class WidgetControl : public scene::ObjectControl {
 public:
  explicit WidgetControl(QWidget* w) : w_(w) {}
  int Left() const override { return w_->x(); }
  int Top() const override { return w_->y(); }
  int Width() const override { return w_->width(); }
  int Height() const override { return w_->height(); }
  void SetBounds(int left, int top, int width, int height) override;
  bool Visible() const override { return !w_->isHidden(); }
  void SetVisible(bool on) override { w_->setVisible(on); }
  void SetCursor(int n) override;
  void SetHint(const std::string& text) override;
  void SetShowHint(bool on) override;

 private:
  QWidget* w_;
  std::string hint_;
  bool showHint_ = false;
};

// The widget of a picture object's image control: transparent for
// painting (it never draws), it takes the mouse over the object's place.
// Its pop-up menu opens on a right click; choosing item k calls the
// object's MenuClick(k), the menu's opening MenuClick(-1).
class ObjectImageWidget : public QWidget {
 public:
  ObjectImageWidget(QWidget* parent, Sprite& owner);
  void SetMenu(const std::vector<scene::MenuItem>& items);
  void SetZoomHandlers(bool on) { zoom_ = on; }
  QMenu& Menu() { return menu_; }

 protected:
  void paintEvent(QPaintEvent*) override {}
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Sprite& owner_;
  QMenu menu_;
  bool zoom_ = false;
};

// The image control as the engine holds it. The widget belongs to the
// host form as well: whichever goes first, nothing is freed twice. The
// widget goes once control is back in the event loop, since its object
// may be deleted from inside its own menu's choice.
class ObjectImageControl : public scene::ObjectImage {
 public:
  explicit ObjectImageControl(ObjectImageWidget* w) : widget_(w), control_(w) {}
  ~ObjectImageControl() override {
    if (!widget_) return;
    widget_->hide();
    widget_->deleteLater();
  }
  int Left() const override { return widget_ ? control_.Left() : 0; }
  int Top() const override { return widget_ ? control_.Top() : 0; }
  int Width() const override { return widget_ ? control_.Width() : 0; }
  int Height() const override { return widget_ ? control_.Height() : 0; }
  void SetBounds(int l, int t, int w, int h) override {
    if (widget_) control_.SetBounds(l, t, w, h);
  }
  bool Visible() const override { return widget_ && control_.Visible(); }
  void SetVisible(bool on) override {
    if (widget_) control_.SetVisible(on);
  }
  void SetCursor(int n) override {
    if (widget_) control_.SetCursor(n);
  }
  void SetHint(const std::string& text) override {
    if (widget_) control_.SetHint(text);
  }
  void SetShowHint(bool on) override {
    if (widget_) control_.SetShowHint(on);
  }
  void SetMenu(const std::vector<scene::MenuItem>& items) override {
    if (widget_) widget_->SetMenu(items);
  }
  void SetZoomHandlers(bool on) override {
    if (widget_) widget_->SetZoomHandlers(on);
  }
  ObjectImageWidget* Widget() const { return widget_.data(); }

 private:
  QPointer<ObjectImageWidget> widget_;
  WidgetControl control_;
};

// The scene's controls on the host form, its question panel and its scene
// image. A scene image without a picture gets one of its own size.
class SceneControlsPort : public scene::SceneControls {
 public:
  SceneControlsPort(QWidget* form, QWidget* panel, gui::TImage* image);
  plat::Raster* SceneImage() override;
  void SceneChanged(const std::vector<plat::Rect>& parts) override;
  scene::ObjectControl* HostPanel() override { return panel_ ? &panel_->control : nullptr; }
  std::unique_ptr<scene::ObjectImage> MakeImage(Sprite& owner) override;
  std::unique_ptr<scene::ZoomView> ShowZoom(int x, int y, int width, int height,
                                            const std::string& dosPath) override;
  // A video object's own TAVIview, on a player of the player factory.
  std::unique_ptr<scene::VideoWindow> MakeVideo(Sprite& owner) override;
  // A track bar of the host form.
  std::unique_ptr<scene::Gauge> MakeGauge(int x, int y, int length, bool vertical) override;
  // Plays in the host's media player (none: nothing plays, 0).
  int PlayHostVideo(int x, int y, const std::string& dosPath) override;

  // The players of video windows; unset: the system's media player.
  std::function<std::unique_ptr<media::Player>()> PlayerFactory;
  // The host's media player and the widget it shows its pictures on,
  // placed and sized by a play; neither is owned.
  void SetHostPlayer(media::Player* player, QWidget* surface);

 private:
  struct Panel {
    explicit Panel(QWidget* w) : control(w) {}
    WidgetControl control;
  };
  QWidget* form_;
  std::unique_ptr<Panel> panel_;
  gui::TImage* image_;
  media::Player* hostPlayer_ = nullptr;
  QPointer<QWidget> hostSurface_;
};

}  // namespace sceneui
