// TApropos: the about box. It shows the product's title, the build date,
// the texts of MSG\<language>\ABOUT.MSG and a picture, and offers links
// that write a mail to the maker or open the maker's web page with the
// desktop's programs (read from the registry table, platform/registry.h).
//
// Before it shows a text it tests every message of ABOUT.MSG against its
// check value; a damaged catalogue shows none of its texts: a box says so
// and the about box closes at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/image.h"

class TMessages;
namespace plat {
class Spawner;
}

class TApropos : public gui::TForm {
 public:
  // spawner: where the mail, web and information programs are started;
  // null: the program's own.
  explicit TApropos(QWidget* owner = nullptr, plat::Spawner* spawner = nullptr);
  ~TApropos() override;

  // The maker's addresses and name (the captions of Label8, Label10, Label11).
  static constexpr const char* kMakerMail = "info@tolmix.example";
  static constexpr const char* kMakerWeb = "https://tolmix.example/";
  static constexpr const char* kMakerName = "Tolmix";

  // The month name for a build date "<abbreviation> <day> <year>": the
  // entry of `names` at the abbreviation's position in plat::kBuildMonths
  // (exact match); empty when it is not there or names is too short.
  static std::string MonthName(const std::string& buildDate, const std::vector<std::string>& names);

  // Starts the desktop's mail program with a new mail to the address.
  // True when it started (the box then closes with mrOk).
  bool SendMail(const std::string& address);

  // Click handlers.
  void Button1Click();  // the system-information program
  void Button2Click() {}
  void Label8Click();   // mail to the maker's address
  void Label10Click();  // the maker's web page
  void Label11Click();  // mail to ABOUT.MSG message 8

  std::unique_ptr<TMessages> Messages;  // ABOUT.MSG, loaded at each showing
  std::string InfoPath;                 // the system-information program; empty: none
  // The build's date and time (the build's own unless set otherwise).
  std::string BuildDate, BuildTime;

  gui::TPanel *Panel1, *Panel2;
  gui::TImage* Image1;
  gui::TBevel* Bevel1;
  gui::TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9,
      *Label10, *Label11, *Label12, *Label13;
  gui::TBitBtn *Button1, *Button2, *BitBtn1;

  // Whether the last showing found ABOUT.MSG damaged.
  bool Damaged() const { return damaged_; }

 protected:
  void FormShow() override;
  void FormClose() override;
  bool FormKeyDown(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FormCreate();
  void ShowTexts();
  void ClearTexts();
  void Layout(bool shortForm);
  bool Start(const std::vector<std::string>& argv);

  plat::Spawner* spawner_;
  bool damaged_ = false;
  unsigned showing_ = 0;  // counts the showings, for the close of a damaged one
};

// The main window's Help/About: the caption (COMMON 12 with the product
// name), the picture (BMP\<COMMON 2 with the product base>.BMP when there is
// one) and the modal showing; the modal result.
int AboutMeClick(TApropos& box, TMessages& common);

// Percent-encodes a text for a mailto URI: every byte but the unreserved
// characters (letters, digits, "-", ".", "_", "~") and those in `keep`.
std::string PercentEncode(const std::string& text, const char* keep = "");
