// TWinBox: the program's own modal message box.
//
// A text (lines split at LF, wrapped), a caption, a button set, an icon
// with its sound, or a picture in place of the icon. Button captions and
// icon picture names come from MSG\<language>\MSGBOX.MSG, sounds from
// MSG\SND.MSG. The same form shows a picture file alone with an OK button.
//
// Button sets (left | centre | right):
//   1 Yes   2 No   3 OK   4 Ignore   5 Cancel   6 Retry   7 Abort (centre)
//   8 Yes | - | No and 9 OK | - | Cancel, the two moved 30 pixels inwards
//   16 Yes | No | Cancel    17 Abort | Retry | Ignore   other: no button
// The result is the modal result of the button (OK 1, Cancel 2, Abort 3,
// Retry 4, Ignore 5, Yes 6, No 7). Esc or closing the window gives Cancel
// when the box shows no button or a Cancel or No button (Esc clicks that
// one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "messages/tmessages.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/image.h"

// Icon codes.
enum : uint16_t { kIconError = 16, kIconQuestion = 32, kIconWarning = 48, kIconInformation = 64 };

class TWinBox : public gui::TForm {
 public:
  explicit TWinBox(QWidget* owner = nullptr);
  ~TWinBox() override;

  // Shows the box modally; the modal result. sound 0: the icon's sound;
  // picture null: the icon's picture.
  int32_t MessageBox(const char* text, const char* caption, uint16_t buttons, uint16_t icon,
                     int32_t sound = 0, const char* picture = nullptr);
  // Shows BMP\<name>.BMP with an OK button; height and width 0 give the
  // picture's own size, otherwise it is stretched to them.
  void ShowPicture(const char* name, int32_t height, int32_t width);
  // The same at factor times the picture's own size.
  void ShowPictureZoom(const char* name, float factor);
  // The next showing (one only) at left x + dx, top y + dy.
  void MoveTo(int32_t x, int32_t y, int32_t dx, int32_t dy);
  // BMP\<name>.BMP, or a copy of the picture the image shows when there is
  // no such file. The caller owns the bitmap.
  gui::TBitmap* LoadPicture(const char* name);

  // Controls, in painting order.
  gui::TBevel* Bevel;
  gui::TImage* Image;
  gui::TLabel* Label;
  gui::TBitBtn* BitBtn1;  // centre
  gui::TBitBtn* BitBtn2;  // left, the default button
  gui::TBitBtn* BitBtn3;  // right

  std::unique_ptr<TMessages> BoxMessages;  // MSG\<language>\MSGBOX.MSG
  std::unique_ptr<TMessages> Sounds;       // MSG\SND.MSG, cached whole
  std::unique_ptr<gui::TBitmap> QuestionPicture;
  std::unique_ptr<gui::TBitmap> WarningPicture;
  std::unique_ptr<gui::TBitmap> ErrorPicture;
  std::unique_ptr<gui::TBitmap> InfoPicture;
  bool Silent = false;  // no opening and no closing sound
  int32_t MarginY = 17;  // bevel height minus label height
  int32_t MarginX = 51;  // bevel width minus label width

  // True from the start of MessageBox or ShowPicture to the end of the
  // showing.
  bool Busy() const { return busy_; }

 protected:
  void FormShow() override;
  void FormClose() override;
  bool EscapeCancels() const override;

 private:
  std::string BoxCataloguePath() const;
  void SetButtons(uint16_t buttons);
  void SetButton(gui::TBitBtn* button, gui::ButtonKind kind, uint32_t caption);

  std::string boxPath_;  // the MSGBOX catalogue the box holds
  bool busy_ = false;
};

// The message box hook of the program: MessageBoxA calls show `box` (or,
// while it is busy, a temporary silent box). Types: MB_OK, MB_OKCANCEL,
// MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL with the
// icon flags. Without a box a plain Qt message box is shown; so it is again
// once the box is destroyed.
void InstallMessageBoxHook(TWinBox* box);
