// A splitter panel: a container whose panes lie side by side (or one above
// the other) with a splitter bar between them that the user drags. A panel
// with one pane is filled by it.
//
// Each pane keeps at least the minimum pane size. MoveSplitter moves the
// first bar in a number of smooth steps, each after a delay (no delay:
// all steps at once).
#pragma once

#include <QSplitter>
#include <QTimer>

namespace gui {

class TSplitterPanel : public QSplitter {
 public:
  explicit TSplitterPanel(QWidget* parent = nullptr, Qt::Orientation o = Qt::Horizontal);

  // Adds a pane after the others.
  void AddPane(QWidget* pane);
  void SetSplitterWidth(int pixels) { setHandleWidth(pixels); }
  int SplitterWidth() const { return handleWidth(); }
  // Applied to the panes there and to those added later.
  void SetMinPaneSize(int pixels);
  int MinPaneSize() const { return minPane_; }
  void SetSmoothSteps(int steps, int delayMs);
  int SmoothSteps() const { return steps_; }
  int SmoothDelay() const { return delayMs_; }

  // Moves the first bar so that the first pane is `size` pixels wide (or
  // high), within the minimum pane sizes.
  void MoveSplitter(int size);
  // The first pane's size along the panel's orientation.
  int FirstPaneSize() const;

 private:
  void StepTowards();

  int minPane_ = 30;
  int steps_ = 10;
  int delayMs_ = 0;
  int target_ = 0;
  int stepsLeft_ = 0;
  QTimer timer_;
};

}  // namespace gui
