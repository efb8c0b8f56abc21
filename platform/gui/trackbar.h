// TTrackBar: a slider with a range and a position, lying (horizontal) or
// standing (vertical). Turning it keeps its place and swaps its width and
// height, as the form designer's track bar does.
#pragma once

#include <QSlider>

#include "platform/gui/controls.h"

namespace gui {

class TTrackBar : public QSlider, public TControl {
 public:
  explicit TTrackBar(QWidget* parent);
  enum class Orientation { Horizontal, Vertical };
  // Turns the bar; from one orientation to the other its width and height
  // change places.
  void SetOrientation(Orientation o);
  Orientation GetOrientation() const {
    return orientation() == Qt::Horizontal ? Orientation::Horizontal : Orientation::Vertical;
  }
  // Bounds that cross: the other bound follows the one set last.
  void SetMin(int v) { setMinimum(v); }
  void SetMax(int v) { setMaximum(v); }
  // Kept inside the range.
  void SetPosition(int v) { setValue(v); }
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  int Position() const { return value(); }
};

}  // namespace gui
