/*
 * Builds a horizontal slider from 0 to 10 and turns it by swapping its sides about the same top
 * left corner.
 */
#include "platform/gui/trackbar.h"

namespace gui {

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::TicksBelow);
  setRange(0, 10);
  setGeometry(0, 0, 150, 45);
}

void TTrackBar::SetOrientation(Orientation o) {
  const Qt::Orientation q = o == Orientation::Horizontal ? Qt::Horizontal : Qt::Vertical;
  // Without this return, a repeated call would swap the sides back.
  if (q == orientation()) return;
  setOrientation(q);
  setGeometry(x(), y(), height(), width());
}

}  // namespace gui
