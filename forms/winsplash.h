// TWinSplash: the splash window shown while the program starts. A
// borderless picture with two lines of text that stays above other
// windows, closes itself at the first tick of its four-second timer and is
// then freed.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/image.h"
#include "platform/gui/timer.h"

class TWinSplash : public gui::TForm {
 public:
  static constexpr int kShowMs = 4000;

  // owner: null for the application. The caller loads Image1's picture,
  // sets the labels and shows the form.
  explicit TWinSplash(QWidget* owner = nullptr);

  gui::TImage* Image1;   // the whole form, stretched
  gui::TLabel* Label1;   // the title
  gui::TLabel* Label2;   // the line below it
  gui::TTimer Timer1;    // 4000 ms, enabled from the start

  // OnTimer of Timer1: closes the form.
  void Timer1Timer();

 protected:
  // The form frees itself once closed.
  void FormClose() override;
};
