// The identity dialog: the learner types his name before a course run.
//
// The edit keeps what is typed in upper case, at most 20 characters. OK
// accepts when the text equals the record's name without regard to case;
// otherwise an error box is shown and the dialog stays open for another
// try. Cancel gives up.
#pragma once

#include <cstdint>

#include "isam/records.h"
#include "messages/tmessages.h"
#include "messages/ui/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/edit.h"
#include "platform/gui/form.h"

class TEditView : public gui::TForm {
 public:
  static constexpr int kMaxName = 20;

  // common: the COMMON catalogue; box: the message box for a wrong name.
  // Both may be null (no texts, no box).
  TEditView(TMessages* common, TWinBox* box, QWidget* owner = nullptr);

  // Shows the dialog modally for the record (not owned); 6 when it was
  // closed with OK (the name matched), else 7.
  int32_t Execute(UserRec* record);

  // The COMMON catalogue to take the texts from (another language's).
  void SetCommon(TMessages* common) { common_ = common; }

  UserRec* UserRecord = nullptr;

  gui::TLabel* Label;
  gui::TEdit* Edit;
  gui::TBitBtn* BitBtn1;  // OK
  gui::TBitBtn* BitBtn2;  // Cancel

  // OK: accepts on a match, else shows the error box and stays open.
  void BitBtn1Click();

 protected:
  void FormCreate();
  void FormShow() override;

 private:
  TMessages* common_;
  TWinBox* box_;
};
