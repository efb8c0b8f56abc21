// TUserOption: the learner's options dialog. The learner of the running
// course chooses a language, a gas and a unit; the symbol is shown but
// cannot be changed. The choices take effect at once in AppConfig and go
// to the learner's option file, which holds only what the learner chose:
// it is read over the program's and the group's option files.
//
// The form is made once, when the COMMON catalogue is loaded; the main
// window sets GroupId, UserId, UserDir and ReadOnlyMedia and shows it
// modally (ShowModal: mrOk or mrCancel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/combobox.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"

class TMessages;

class TUserOption : public gui::TForm {
 public:
  // REQUIRES: common is the loaded COMMON catalogue; it must outlive the
  // form (the main window may point Common at another one later).
  explicit TUserOption(TMessages* common, QWidget* owner = nullptr);
  ~TUserOption() override;

  // The code in a text such as "English (EN)": the characters after the
  // first "(" (from the start when there is none) up to before the first
  // ")" after it, at most 20 characters; empty when there is no such ")".
  static std::string ItemCode(const std::string& text);
  // The shown part of such a text: what comes before the first " (";
  // empty when there is none.
  static std::string ItemName(const std::string& text);

  // OK: stores the choices in AppConfig and, unless the program runs from
  // read-only media, in the learner's option file; then closes with mrOk.
  void BitBtn1Click();

  // Set by the main window before each showing.
  TMessages* Common;
  int32_t GroupId = 0;
  int32_t UserId = 0;
  std::string UserDir;         // DOS path of the directory of the GROUP and USERS files
  bool ReadOnlyMedia = false;  // the program runs from read-only media

  // Codes of the entries of ComboBox1, ComboBox3 and ComboBox4, position
  // for position (SymbolCodes stays empty: the symbol cannot be changed).
  std::vector<std::string> LanguageCodes, UnitCodes, SymbolCodes;

  gui::TBevel* Bevel1;
  gui::TLabel *Label1, *Label2, *Label3, *Label4;
  gui::TComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4;
  gui::TBitBtn *BitBtn1, *BitBtn2;

  // The longest gas name FLUID.DAT may hold (a configuration value).
  static constexpr size_t kGasMax = 127;

 protected:
  void FormShow() override;

 private:
  void FormCreate();
  void ReadGases();
  void ReadOptionFiles();
  std::string UserFilePath() const;
  std::string GroupFilePath() const;
  bool WriteUserFile(const std::vector<int>& changed);

  std::vector<std::string> gases_;  // ComboBox2's entries as FLUID.DAT holds them
};
