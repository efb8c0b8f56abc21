/*
 * Lays out a row of sunken labels from left to right across the bar, with one more label over the
 * full width for simple mode. Any change to the panels, their widths, the mode or the bar's size
 * ends in Layout(), which works out all positions afresh from the stored widths. Switching modes
 * changes only which labels are visible, so texts and widths survive it.
 */
#include "platform/gui/statusbar.h"

#include <QResizeEvent>

namespace gui {

namespace {
constexpr int kDefaultHeight = 19;

QLabel* MakePanelLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Without this QLabel guesses the format, and a text such as "<b>" would be taken as markup
  // instead of being shown.
  label->setTextFormat(Qt::PlainText);
  label->setContentsMargins(2, 0, 2, 0);
  return label;
}
}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent), simpleLabel_(MakePanelLabel(this)) {
  resize(parent ? parent->width() : 100, kDefaultHeight);
  simpleLabel_->hide();
}

int TStatusBar::AddPanel(int width) {
  panels_.push_back({MakePanelLabel(this), width < 0 ? 0 : width});
  // Qt does not show a child added to a parent that is already visible, so the label is shown
  // explicitly, or kept hidden while simple mode is on.
  panels_.back().label->setVisible(!simple_);
  Layout();
  return int(panels_.size()) - 1;
}

void TStatusBar::SetPanelText(int index, const QString& text) {
  if (index < 0 || index >= PanelCount()) return;
  panels_[index].label->setText(text);
}

QString TStatusBar::PanelText(int index) const {
  if (index < 0 || index >= PanelCount()) return QString();
  return panels_[index].label->text();
}

void TStatusBar::SetPanelWidth(int index, int width) {
  if (index < 0 || index >= PanelCount()) return;
  panels_[index].width = width < 0 ? 0 : width;
  Layout();
}

int TStatusBar::PanelWidth(int index) const {
  if (index < 0 || index >= PanelCount()) return 0;
  return panels_[index].width;
}

void TStatusBar::SetSimplePanel(bool simple) {
  simple_ = simple;
  simpleLabel_->setVisible(simple);
  for (const Panel& p : panels_) p.label->setVisible(!simple);
  Layout();
}

void TStatusBar::SetSimpleText(const QString& text) { simpleLabel_->setText(text); }

QString TStatusBar::SimpleText() const { return simpleLabel_->text(); }

QLabel* TStatusBar::PanelLabel(int index) const {
  if (index < 0 || index >= PanelCount()) return nullptr;
  return panels_[index].label;
}

void TStatusBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void TStatusBar::Layout() {
  const int h = height();
  simpleLabel_->setGeometry(0, 0, width(), h);
  int x = 0;
  for (size_t i = 0; i < panels_.size(); ++i) {
    const bool last = i + 1 == panels_.size();
    // In a bar 400 wide, panels of 100, 50 and 60 put the last one at x = 150 with 400 - 150 = 250
    // pixels. In a bar 180 wide only 30 would be left, so it keeps its own 60 and runs past the
    // edge.
    const int w = last ? (width() - x > panels_[i].width ? width() - x : panels_[i].width)
                       : panels_[i].width;
    panels_[i].label->setGeometry(x, 0, w, h);
    x += panels_[i].width;
  }
}

}  // namespace gui
