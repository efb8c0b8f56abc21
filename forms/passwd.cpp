/*
 * Builds the password dialog, loads its texts and turns a click on OK into a modal result. The
 * catalogue is opened once, during construction, for the language configured at that moment, while
 * the captions are set again at each showing. StoredPassword links the caller to the check:
 * SetStoredPassword fills it and BitBtn1Click unscrambles it.
 */
#include "forms/passwd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "forms/formicons.h"
#include "messages/tcrypt.h"
#include "messages/ui/box_catalogue.h"

namespace {

constexpr int kNameCatalogue = 36;   // "MSG\\%s\\%s.MSG"

// Without blanks and control characters at either end, in upper case.
QString Cleaned(const QString& typed) {
  // The two ends move inwards and stop when they meet, so a text of blanks gives an empty one. For
  // "  ab " from becomes 2 and to becomes 4, which gives "AB".
  int from = 0, to = int(typed.size());
  while (from < to && typed[from].unicode() <= 0x20) ++from;
  while (to > from && typed[to - 1].unicode() <= 0x20) --to;
  return typed.mid(from, to - from).toUpper();
}

}  // namespace

TPasswd::TPasswd(Config* config, QWidget* owner) : gui::TForm(owner), config_(config) {
  setObjectName("Passwd");
  SetBorderStyle(gui::BorderStyle::ToolWindow);
  SetBorderIcons(false);
  SetClientSize(297, 120);
  SetPosition(gui::FormPosition::ScreenCenter);

  Bevel1 = new gui::TBevel(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->SetShape(gui::TBevel::Shape::Frame);
  Bevel1->SetRaised(true);
  Bevel1->setGeometry(8, 8, 281, 68);
  Label = new gui::TLabel(this);
  Label->setObjectName("Label");
  QFont bold = Label->font();
  bold.setBold(true);
  Label->setFont(bold);
  Label->setGeometry(56, 16, 225, 16);
  Image1 = new gui::TImage(this);
  Image1->setObjectName("Image1");
  Image1->SetTransparent(true);
  Image1->setGeometry(20, 38, 24, 24);
  Image1->SetPicture(gui::TBitmap(DrawFormIcon(FormIcon::Password, 24).toImage()));
  Edit = new gui::TEdit(this);
  Edit->setObjectName("Edit");
  Edit->setGeometry(56, 38, 217, 22);
  BitBtn1 = new gui::TBitBtn(this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->SetKind(gui::ButtonKind::OK);
  BitBtn1->SetModalResult(gui::mrNone);  // the click decides: 1 or 5
  BitBtn1->SetHandCursor(true);
  BitBtn1->setGeometry(64, 86, 75, 25);
  BitBtn2 = new gui::TBitBtn(this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->SetKind(gui::ButtonKind::Cancel);
  BitBtn2->SetHandCursor(true);
  BitBtn2->setGeometry(158, 86, 75, 25);
  QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  FormCreate();
}

TPasswd::~TPasswd() { FormDestroy(); }

void TPasswd::FormCreate() {
  const std::string language = config_ ? config_->Get(kCfgLanguage) : "";
  // The 32 spare bytes cover the fixed parts of the path: 15 characters and the terminator. For
  // "EN" the buffer has 34 bytes and 18 are used.
  std::vector<char> path(language.size() + 32);
  std::snprintf(path.data(), path.size(), NameTable[kNameCatalogue], language.c_str(), "PASSWD");
  Messages = msgui::OpenCatalogue(path.data(), true);
  Edit->SetCharCase(gui::CharCase::Upper);
  Edit->SetMaxLength(kMaxTyped);
  Edit->SetPasswordChar(QChar('#'));
}

void TPasswd::FormDestroy() { Messages.reset(); }

// Without an open catalogue the captions are empty and the dialog still works.
std::string TPasswd::Text(uint32_t n) { return Messages ? msgui::Text(*Messages, n) : ""; }

void TPasswd::SetStoredPassword(const std::string& scrambled) {
  const size_t n = std::min(scrambled.size(), kStoredSize - 1);
  // Clearing the whole buffer first removes the tail of a longer password set before and supplies
  // the terminator.
  std::memset(StoredPassword, 0, sizeof StoredPassword);
  std::memcpy(StoredPassword, scrambled.data(), n);
}

void TPasswd::FormShow() {
  SetCaption(msgui::ToQt(Text(2)));
  Label->SetCaption(msgui::ToQt(Text(3)));
  BitBtn1->SetCaption(msgui::ToQt(Text(0)));
  BitBtn2->SetCaption(msgui::ToQt(Text(1)));
  // What was typed at an earlier showing must not remain.
  Edit->clear();
  Edit->setFocus();
}

void TPasswd::BitBtn1Click() {
  const QByteArray typed = Cleaned(Edit->Text()).toUtf8();
  // The buffer is public and may have been filled directly, so the terminator is set again before
  // it is read as a string.
  StoredPassword[kStoredSize - 1] = 0;
  TCrypt crypt(ScramblerKey());
  const char* clear = crypt.ScrambleText(StoredPassword);
  // A null result from the scrambler counts as wrong and must not reach strcmp.
  const bool right = clear && std::strcmp(clear, typed.constData()) == 0;
  SetModalResult(right ? gui::mrOk : gui::mrIgnore);
}
