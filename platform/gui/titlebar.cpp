/*
 * Paints the bar in layers: the gradient first, then the image, then the caption beside it. The
 * setters store their value and call update(), so several changes in a row can share one later
 * paint, and paintEvent reads the whole state afresh. Mouse entry sets hot_ only while tracking is
 * on, and a hot bar gets a lighter colour at its left end.
 */
#include "platform/gui/titlebar.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>

namespace gui {

QColor ColorFromValue(uint32_t value) {
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

TTitleBar::TTitleBar(QWidget* parent) : QWidget(parent), captionFont_(font()) {}

void TTitleBar::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TTitleBar::SetImages(TImageList* images) {
  images_ = images;
  update();
}

void TTitleBar::SetImageIndex(int index) {
  imageIndex_ = index;
  update();
}

void TTitleBar::SetStartColor(const QColor& c) {
  start_ = c;
  update();
}

void TTitleBar::SetEndColor(const QColor& c) {
  end_ = c;
  update();
}

void TTitleBar::SetCaptionFont(const QFont& font) {
  captionFont_ = font;
  update();
}

void TTitleBar::SetCaptionColor(const QColor& c) {
  text_ = c;
  update();
}

void TTitleBar::SetMouseTracking(bool on) {
  tracking_ = on;
  setMouseTracking(on);
  // The mouse may be over the bar right now; without this it would stay lit until the mouse left.
  if (!on) hot_ = false;
  update();
}

void TTitleBar::enterEvent(QEnterEvent*) {
  if (!tracking_) return;
  hot_ = true;
  update();
}

void TTitleBar::leaveEvent(QEvent*) {
  hot_ = false;
  update();
}

void TTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, width(), 0);
  g.setColorAt(0, hot_ ? start_.lighter(130) : start_);
  g.setColorAt(1, end_);
  p.fillRect(rect(), g);
  int x = 4;
  const QPixmap image = images_ ? images_->Picture(imageIndex_) : QPixmap();
  // Without a picture x stays at 4 and the caption takes its place. A picture 16 wide moves the
  // caption to 4 + 16 + 6 = 26.
  if (!image.isNull()) {
    p.drawPixmap(x, (height() - image.height()) / 2, image);
    x += image.width() + 6;
  }
  p.setFont(captionFont_);
  p.setPen(text_);
  p.drawText(QRect(x, 0, width() - x - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
             caption_);
}

}  // namespace gui
