// TPomble: the shutdown countdown. A borderless window that stays above
// the others; once shown, a red bar grows for about four and a half
// seconds (91 ticks of 50 ms) and the machine is then asked to shut down,
// unless the learner clicks the small click area first. Nothing in the
// program shows it; the desktop refuses the shutdown (platform/desktop/
// power.h), so a full bar changes nothing.
#pragma once

#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/image.h"
#include "platform/gui/timer.h"

class TPomble : public gui::TForm {
 public:
  static constexpr int kTickMs = 50;
  static constexpr int kStep = 2;        // pixels the bar grows per tick
  static constexpr int kFullWidth = 182;

  explicit TPomble(QWidget* owner = nullptr);

  gui::TImage* Image;      // the form's picture
  gui::TImage* PaintBox;   // the 17 x 17 click area
  gui::TPanel* Panel;      // holds the bar
  gui::TLabel* Label;      // the bar: its width is the progress
  gui::TTimer Timer;       // 50 ms, disabled at the start

  // OnTimer of Timer: one step of the bar; at full width the timer stops
  // and the shutdown is asked for.
  void counter();
  // OnClick of PaintBox: the countdown is cancelled.
  void PaintBoxClick();
  // The system family: "W3x", "W9x", "NT" or "UX".
  static std::string GetPlatform();

 protected:
  void FormShow() override;
};
