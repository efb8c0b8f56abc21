/*
 * Moves the first bar of a splitter in steps: MoveSplitter sets the target and the step count, and
 * StepTowards covers a share of the remaining way, called in a loop without a delay or by a
 * one-shot timer with one.
 */
#include "platform/gui/splitter.h"

namespace gui {

TSplitterPanel::TSplitterPanel(QWidget* parent, Qt::Orientation o) : QSplitter(o, parent) {
  setHandleWidth(3);
  setChildrenCollapsible(false);
  setOpaqueResize(true);
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { StepTowards(); });
}

void TSplitterPanel::AddPane(QWidget* pane) {
  addWidget(pane);
  if (orientation() == Qt::Horizontal)
    pane->setMinimumWidth(qMax(pane->minimumWidth(), minPane_));
  else
    pane->setMinimumHeight(qMax(pane->minimumHeight(), minPane_));
}

void TSplitterPanel::SetMinPaneSize(int pixels) {
  minPane_ = pixels < 0 ? 0 : pixels;
  for (int i = 0; i < count(); ++i) {
    if (orientation() == Qt::Horizontal)
      widget(i)->setMinimumWidth(minPane_);
    else
      widget(i)->setMinimumHeight(minPane_);
  }
}

void TSplitterPanel::SetSmoothSteps(int steps, int delayMs) {
  steps_ = steps < 1 ? 1 : steps;
  delayMs_ = delayMs < 0 ? 0 : delayMs;
}

int TSplitterPanel::FirstPaneSize() const {
  const QList<int> s = sizes();
  return s.isEmpty() ? 0 : s.first();
}

void TSplitterPanel::MoveSplitter(int size) {
  if (count() < 2) return;
  target_ = size;
  stepsLeft_ = steps_;
  // Drops a step still pending from an earlier move; the new target replaces it.
  timer_.stop();
  if (delayMs_ == 0) {
    while (stepsLeft_ > 0) StepTowards();
  } else {
    StepTowards();
  }
}

void TSplitterPanel::StepTowards() {
  if (stepsLeft_ <= 0) return;
  const int from = FirstPaneSize();
  // Dividing what is left by the steps left absorbs the rounding: 100 to 110 in 4 steps goes 102,
  // 104, 107, 110, minimum sizes permitting.
  const int next = from + (target_ - from) / stepsLeft_;
  --stepsLeft_;
  moveSplitter(next, 1);
  if (stepsLeft_ > 0 && delayMs_ > 0) timer_.start(delayMs_);
}

}  // namespace gui
