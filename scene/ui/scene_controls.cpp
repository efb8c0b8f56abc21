/*
 * Puts the scene's objects on screen as Qt widgets. SceneControlsPort creates images, zoom panels,
 * videos and gauges on the host form and returns them behind the engine's interfaces. The returned
 * wrappers hold their widgets through QPointer, because the form may delete a widget first; later
 * calls then do nothing or report failure. Input runs the other way: ObjectImageWidget passes menu
 * choices and zoom clicks to its Sprite. The engine draws on the raster from SceneImage and
 * reports the changed parts through SceneChanged.
 */
#include "scene/ui/scene_controls.h"

#include <algorithm>
#include <cstdint>

#include <QContextMenuEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegion>

#include "platform/dospath.h"
#include "platform/gui/cursors.h"
#include "platform/gui/trackbar.h"
#include "scene/sprite.h"
#include "scene/ui/aviview.h"

namespace sceneui {

void WidgetControl::SetBounds(int left, int top, int width, int height) {
  w_->setGeometry(left, top, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void WidgetControl::SetCursor(int n) { gui::Screen().Apply(w_, n); }

void WidgetControl::SetHint(const std::string& text) {
  hint_ = text;
  // Applies the new text under the current flag, so a hint set while hints are off is stored but
  // not shown.
  SetShowHint(showHint_);
}

void WidgetControl::SetShowHint(bool on) {
  showHint_ = on;
  w_->setToolTip(on ? QString::fromStdString(hint_) : QString());
}

ObjectImageWidget::ObjectImageWidget(QWidget* parent, Sprite& owner)
    : QWidget(parent), owner_(owner), menu_(this) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  // aboutToShow comes before the menu appears, so the owner hears of the opening first. The menu
  // is a member, so the connection cannot outlive the captured pointer.
  QObject::connect(&menu_, &QMenu::aboutToShow, [this] { owner_.MenuClick(-1); });
}

void ObjectImageWidget::SetMenu(const std::vector<scene::MenuItem>& items) {
  // Clearing also deletes the actions the menu owns, and with them their connections to the old
  // indexes.
  menu_.clear();
  for (size_t k = 0; k < items.size(); ++k) {
    const scene::MenuItem& item = items[k];
    QAction* a = item.caption == "-" ? menu_.addSeparator()
                                     : menu_.addAction(QString::fromStdString(item.caption));
    a->setVisible(item.visible);
    if (item.isDefault) menu_.setDefaultAction(a);
    if (!item.picture.empty()) {
      gui::TBitmap picture;
      if (picture.LoadFromFile(item.picture)) a->setIcon(QIcon(QPixmap::fromImage(picture.Image())));
    }
    // The index counts separators and hidden items too, so it matches the position in items: with
    // "Open", "-", "Close", choosing the last calls MenuClick(2).
    const int index = int(k);
    QObject::connect(a, &QAction::triggered, [this, index] { owner_.MenuClick(index); });
  }
}

void ObjectImageWidget::contextMenuEvent(QContextMenuEvent* e) {
  // exec runs its own event loop until the menu closes, so MenuClick can run inside this call. No
  // member is used after it.
  if (!menu_.isEmpty()) menu_.exec(e->globalPos());
}

void ObjectImageWidget::mousePressEvent(QMouseEvent* e) {
  if (zoom_ && e->button() == Qt::LeftButton)
    owner_.ZoomMouseDown(scene::kLeftButton, int(e->position().x()), int(e->position().y()));
  // The base handler ignores the event, so Qt goes on to offer it to the parent widget.
  QWidget::mousePressEvent(e);
}

void ObjectImageWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (zoom_ && e->button() == Qt::LeftButton) owner_.ZoomMouseUp(scene::kLeftButton);
  QWidget::mouseReleaseEvent(e);
}

namespace {

// A zoom panel with its picture stretched over it.
class ZoomPanel : public scene::ZoomView {
 public:
  ZoomPanel(QWidget* owner, int x, int y, int w, int h, const std::string& path)
      : panel_(new gui::TPanel(owner)) {
    panel_->setGeometry(x, y, w < 0 ? 0 : w, h < 0 ? 0 : h);
    if (!path.empty()) {
      // The image is a child of the panel and is deleted with it. An empty path leaves a bare
      // panel.
      auto* image = new gui::TImage(panel_);
      image->SetStretch(true);
      image->setGeometry(0, 0, panel_->width(), panel_->height());
      image->LoadFromFile(path);
    }
    // A child added to a form that is already visible stays hidden until it is shown, and raise
    // puts it above its siblings.
    panel_->show();
    panel_->raise();
  }
  // Deletes at once. If the form has already deleted the panel, the pointer is null and the delete
  // does nothing.
  ~ZoomPanel() override { delete panel_.data(); }

 private:
  QPointer<gui::TPanel> panel_;
};

// The video window of a video object: a TAVIview of the host form. A
// failure to play is answered, never thrown.
class AviVideo : public scene::VideoWindow {
 public:
  AviVideo(QWidget* owner, std::unique_ptr<media::Player> player)
      : view_(player ? new TAVIview(owner, std::move(player)) : new TAVIview(owner)) {
    view_->Tag = -1;
  }
  ~AviVideo() override { delete view_.data(); }
  void SetVisible(bool on) override {
    if (view_) view_->setVisible(on);
  }
  int Play(int x, int y, int mode, const std::string& dosPath) override {
    try {
      // Reads as (view_ && Play) ? 0 : 2, so a view already deleted counts as a failure to play.
      return view_ && view_->Play(x, y, dosPath, mode) ? 0 : 2;
    } catch (...) {
      return 2;
    }
  }
  void Close() override {
    if (view_) view_->CloseFile();
  }
  TAVIview* View() const { return view_.data(); }

 private:
  QPointer<TAVIview> view_;
};

// A gauge: a track bar of the host form.
class TrackBarGauge : public scene::Gauge {
 public:
  explicit TrackBarGauge(gui::TTrackBar* bar) : bar_(bar) {}
  ~TrackBarGauge() override { delete bar_.data(); }
  void SetRange(int min, int max) override {
    if (!bar_) return;
    bar_->SetMin(min);
    bar_->SetMax(max);
  }
  void SetPosition(int p) override {
    if (bar_) bar_->SetPosition(p);
  }
  void SetVisible(bool on) override {
    if (bar_) bar_->setVisible(on);
  }

 private:
  QPointer<gui::TTrackBar> bar_;
};

}  // namespace

SceneControlsPort::SceneControlsPort(QWidget* form, QWidget* panel, gui::TImage* image)
    : form_(form), panel_(panel ? std::make_unique<Panel>(panel) : nullptr), image_(image) {}

plat::Raster* SceneControlsPort::SceneImage() {
  if (!image_) return nullptr;
  plat::Raster& r = image_->Canvas().Raster();
  // Sized only while empty, so a picture already there is kept. The raster belongs to the image
  // widget; the caller must not free it.
  if (r.Empty()) r.SetSize(image_->width(), image_->height());
  return &r;
}

void SceneControlsPort::SceneChanged(const std::vector<plat::Rect>& parts) {
  if (!image_) return;
  // The parts are gathered on a grid of tiles and handed over as runs of
  // tiles: a region of many small overlapping parts costs Qt far more to
  // split and paint than a few larger blocks.
  constexpr int kTile = 32;
  // Rounds up so that a partial last tile counts: a width of 100 gives 4 columns.
  const int cols = (image_->width() + kTile - 1) / kTile;
  const int rows = (image_->height() + kTile - 1) / kTile;
  if (cols <= 0 || rows <= 0) return;
  std::vector<uint8_t> dirty(size_t(cols) * size_t(rows), 0);
  for (const plat::Rect& p : parts) {
    // Right and Bottom are exclusive, hence the - 1: a part from 30 to 64 marks columns 0 and 1,
    // not 2. A part starting beyond the last column gives x0 > x1 and marks nothing.
    const int x0 = std::max(p.Left, 0) / kTile, x1 = std::min((p.Right - 1) / kTile, cols - 1);
    const int y0 = std::max(p.Top, 0) / kTile, y1 = std::min((p.Bottom - 1) / kTile, rows - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) dirty[size_t(y) * size_t(cols) + size_t(x)] = 1;
  }
  QRegion region;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols;) {
      if (!dirty[size_t(y) * size_t(cols) + size_t(x)]) {
        ++x;
        continue;
      }
      // Extends the run to the next unmarked tile or the end of the row. Tiles 1 to 3 of row 2
      // become one block at (32, 64), 96 wide and 32 high.
      int end = x;
      while (end < cols && dirty[size_t(y) * size_t(cols) + size_t(end)]) ++end;
      region += QRect(x * kTile, y * kTile, (end - x) * kTile, kTile);
      x = end;
    }
  image_->Changed(region);
}

std::unique_ptr<scene::ObjectImage> SceneControlsPort::MakeImage(Sprite& owner) {
  auto* widget = new ObjectImageWidget(form_, owner);
  // Without a form the widget has no parent, and showing it would open a separate window.
  if (form_) widget->show();
  return std::make_unique<ObjectImageControl>(widget);
}

std::unique_ptr<scene::ZoomView> SceneControlsPort::ShowZoom(int x, int y, int width, int height,
                                                             const std::string& dosPath) {
  return std::make_unique<ZoomPanel>(form_, x, y, width, height, dosPath);
}

std::unique_ptr<scene::VideoWindow> SceneControlsPort::MakeVideo(Sprite&) {
  return std::make_unique<AviVideo>(form_, PlayerFactory ? PlayerFactory() : nullptr);
}

std::unique_ptr<scene::Gauge> SceneControlsPort::MakeGauge(int x, int y, int length, bool vertical) {
  if (!form_) return nullptr;
  auto* bar = new gui::TTrackBar(form_);
  bar->setGeometry(x, y, length < 0 ? 0 : length, 30);
  if (vertical) bar->SetOrientation(gui::TTrackBar::Orientation::Vertical);
  // The gauge starts hidden and appears when the engine calls SetVisible(true).
  bar->hide();
  return std::make_unique<TrackBarGauge>(bar);
}

void SceneControlsPort::SetHostPlayer(media::Player* player, QWidget* surface) {
  // The player is a plain pointer, so it must outlive its use here or be reset with null. The
  // surface is tracked and becomes null if its widget is deleted.
  hostPlayer_ = player;
  hostSurface_ = surface;
}

int SceneControlsPort::PlayHostVideo(int x, int y, const std::string& dosPath) {
  if (!hostPlayer_) return 0;
  try {
    // The existence check takes the DOS path, while the player gets the converted host path. A
    // missing file returns 2 before the player is touched.
    if (!gui::FileExists(dosPath) || !hostPlayer_->Open(plat::HostPath(dosPath), nullptr)) return 2;
    // Asked for only after Open has succeeded; the surface is sized from it and shown before
    // playing starts.
    const media::DisplayRect r = hostPlayer_->Display();
    if (hostSurface_) {
      hostSurface_->setGeometry(x, y, r.Width, r.Height);
      hostSurface_->show();
    }
    return hostPlayer_->Play(nullptr) ? 0 : 2;
  } catch (...) {
    return 2;
  }
}

}  // namespace sceneui
