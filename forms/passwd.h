// The password dialog: asks for the chosen learner's password.
//
// The caller puts the learner's stored (scrambled) password into the
// dialog, then shows it modally. What is typed is kept in upper case, at
// most 40 characters, each shown as "#". OK compares it, without blanks
// and control characters at either end, with the unscrambled stored
// password. Modal result: 1 right, 5 wrong, 2 cancelled.
//
// Texts come from MSG\<language>\PASSWD.MSG (0 OK, 1 Cancel, 2 caption,
// 3 label), checked with the scrambler key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/config.h"
#include "messages/tmessages.h"
#include "platform/gui/controls.h"
#include "platform/gui/edit.h"
#include "platform/gui/form.h"
#include "platform/gui/image.h"

class TPasswd : public gui::TForm {
 public:
  static constexpr int kMaxTyped = 40;
  static constexpr size_t kStoredSize = 44;

  // config: the values whose Language= names the catalogue's directory.
  explicit TPasswd(Config* config = &AppConfig, QWidget* owner = nullptr);
  ~TPasswd() override;

  // Copies at most kStoredSize - 1 bytes of the stored form, NUL-terminated.
  void SetStoredPassword(const std::string& scrambled);

  std::unique_ptr<TMessages> Messages;   // PASSWD.MSG
  char StoredPassword[kStoredSize] = {};

  gui::TBevel* Bevel1;
  gui::TLabel* Label;
  gui::TImage* Image1;
  gui::TEdit* Edit;
  gui::TBitBtn* BitBtn1;  // OK
  gui::TBitBtn* BitBtn2;  // Cancel

  // OK: 1 when the typed text matches, else 5; the dialog closes.
  void BitBtn1Click();

 protected:
  void FormCreate();
  void FormShow() override;
  void FormDestroy();

 private:
  std::string Text(uint32_t n);
  Config* config_;
};
