/*
 * Stacks a caption label above one client widget, and recomputes both rectangles whenever the
 * size, header font or client changes.
 */
#include "platform/gui/headerpanel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace gui {

THeaderPanel::THeaderPanel(QWidget* parent) : QWidget(parent), header_(new QLabel(this)) {
  header_->setTextFormat(Qt::PlainText);
  header_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  header_->setContentsMargins(4, 0, 4, 0);
  header_->setAutoFillBackground(true);
  header_->setBackgroundRole(QPalette::Button);
  Layout();
}

void THeaderPanel::SetHeaderFont(const QFont& font) {
  header_->setFont(font);
  Layout();
}

void THeaderPanel::SetClient(QWidget* client) {
  client_ = client;
  if (client_) client_->setParent(this);
  Layout();
  // setParent hides a widget, so it must be shown again, after Layout has placed it.
  if (client_) client_->show();
}

void THeaderPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void THeaderPanel::Layout() {
  // A font height of 16 gives a 22-pixel strip; a panel lower than the strip leaves the client
  // height 0, not negative.
  const int h = QFontMetrics(header_->font()).height() + 6;
  header_->setGeometry(0, 0, width(), h);
  if (client_) client_->setGeometry(0, h, width(), qMax(0, height() - h));
}

}  // namespace gui
