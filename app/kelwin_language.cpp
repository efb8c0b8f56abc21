// The Language menu and the designer's Messages item.
#include <QDir>

#include <algorithm>

#include "app/globals.h"
#include "app/inifile.h"
#include "app/kelwin.h"
#include "app/contentname.h"
#include "core/config.h"
#include "core/syserror.h"
#include "messages/tmessages.h"
#include "messages/ui/box_catalogue.h"
#include "platform/dospath.h"
#include "platform/gui/image.h"
#include "scene/vte.h"
#include "scene/vte_program.h"

namespace {

// The text between "(" and ")" of a caption.
QString CodeOf(const QString& caption) {
  const int open = caption.indexOf('(');
  const int close = open < 0 ? -1 : caption.indexOf(')', open + 1);
  return close < 0 ? QString() : caption.mid(open + 1, close - open - 1);
}

}  // namespace

void TKelWin::BuildLanguageMenu() {
  LanguageMenu->Clear();
  QDir msg(QString::fromStdString(plat::HostPath("MSG")));
  QStringList dirs = msg.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& dir : dirs) {
    const std::string name = dir.toStdString();
    if (!IsContentName(name)) continue;
    const std::string path = "MSG\\" + name + "\\COMMON.MSG";
    if (!gui::FileExists(path)) continue;
    TMessages catalogue(path.c_str(), 0);
    if (catalogue.Status != kMsgOpen) continue;
    catalogue.Key = uint32_t(uint16_t(CommonKey));
    const char* text = catalogue.GetText(0);
    const QString caption = msgui::ToQt(text ? text : "");
    const QString code = CodeOf(caption);
    if (!IsContentName(code.toStdString())) continue;
    gui::TMenuItem* item = LanguageMenu->Add(caption);
    item->SetName(code);
    item->SetChecked(false);
    item->SetPicture(ResourceBitmap(code));
    item->OnClick = [this](gui::TMenuItem& i) { LanguageItemClick(i); };
  }
}

void TKelWin::LanguageItemClick(gui::TMenuItem& item) {
  const std::string code = CodeOf(item.Caption()).toStdString();
  if (code == AppConfig.Get(kCfgLanguage) || !IsContentName(code)) return;
  // Only the Language= line of the option file changes; the values read
  // from the group's and learner's option files stay out of it.
  const std::string ini = ProgramBasePath() + ".INI";
  unsigned error = 0;
  if (!RewriteOptionValue(ini, NameTable[kCfgLanguage], code, &error)) {
    SystemErrorBox(ini.c_str(), int(error));
    return;
  }
  AppConfig.Set(kCfgLanguage, "%s", code.c_str());
  LoadCommonMessages();
  if (Engine) {
    Engine->Texts = nullptr;
    texts_ = std::make_unique<scene::CatalogueTexts>(
        code, CommonMessages->Header.Word0 & 0xFFFF, uint32_t(uint16_t(CommonKey)),
        msgui::DesignerMode());
    Engine->Texts = texts_.get();
  }
  FormShow();
  // The user browser's captions follow here once it exists.
}

void TKelWin::MessagesClick(gui::TMenuItem& item) {
  item.SetChecked(!item.Checked());
  if (CommonMessages) {
    if (item.Checked()) CommonMessages->Flags |= kMsgNumbers;
    else CommonMessages->Flags &= uint8_t(~kMsgNumbers);
  }
  FormShow();
  // The user browser's captions follow here once it exists.
}
