// The program's start-up and shutdown: TKelWin::FormCreate and
// TKelWin::FormDestroy.
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/commontexts.h"
#include "app/globals.h"
#include "app/kelwin.h"
#include "app/options.h"
#include "app/programclock.h"
#include "app/contentname.h"
#include "core/appflags.h"
#include "core/config.h"
#include "core/product.h"
#include "core/syserror.h"
#include "forms/winsplash.h"
#include "isam/ioisam.h"
#include "isam/rmisam.h"
#include "messages/tmessages.h"
#include "messages/ui/box_catalogue.h"
#include "messages/ui/sound.h"
#include "platform/gui/display.h"
#include "platform/desktop/media.h"
#include "platform/gui/taskbar.h"
#include "platform/dospath.h"
#include "platform/gui/image.h"
#include "platform/winerror.h"
#include "scene/ui/vte_window.h"
#include "scene/vte.h"
#include "scene/vte_program.h"

namespace {

// The local time text of now, as the trace writes it ("Sat Dec 19 08:00:00 2026").
std::string NowText() {
  const std::time_t now = std::time_t(ProgramClock::Now());
  std::tm local{};
  char buf[64] = "";
  if (localtime_r(&now, &local) && asctime_r(&local, buf)) {
    // asctime_r ends its text with a newline, which would break the trace line in two.
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  return "";
}

std::string First(TArray<char*>& column) {
  const char* t = column.Count > 0 ? column.Get(0) : nullptr;
  return t ? t : "";
}

}  // namespace

void TKelWin::Terminate() { terminated_ = true; }

void TKelWin::ApplyOptions() {
  ProgramOptions o;
  // The option file is read first and the command line into the same object afterwards, so the
  // command line can build on or replace what the file set.
  ParseFlagOptions(AppConfig.Get(kCfgFlag), &o);
  if (argc_ > 1 && argv_) ParseCommandLine(argc_, argv_, &o);
  // Flags are only added here; those set before stay on.
  AppFlags |= o.flags;
  AutoSeconds = o.autoSeconds;
  if (o.flags & kFlagTrace) {
    // The trace is appended to, so earlier runs remain. FormDestroy writes the matching "<<" line.
    if (Trace->Open(o.traceFile.c_str(), kOpenWrite | kOpenAppend, '\n'))
      Trace->Printf(">>%s", NowText().c_str());
  }
  // Has to happen before the first catalogue is opened, because the paths are built from this
  // setting.
  if (!o.language.empty()) AppConfig.Set(kCfgLanguage, "%s", o.language.c_str());
  if (o.flags & kFlagPresetUser) {
    UserRecord.GroupId = o.presetGroup;
    UserRecord.UserId = o.presetUser;
    UserRecord.Step = o.presetStep;
  }
}

// Runs the start-up in a fixed order, as later steps need earlier ones: the options choose the
// language, the product gives the base name, and the catalogue supplies the texts and the key. Any
// step that fails returns false and leaves ApplicationTag at 0.
bool TKelWin::FormCreate() {
  ApplicationTag = 0;
  // 1. The option file.
  if (LoadConfig() < 0) {
    Terminate();
    return false;
  }
  // 2, 3. The trace file object, then the option letters.
  Trace = std::make_unique<TLogerr>();
  ApplyOptions();

  // 4. The product.
  delete AppProduct;
  AppProduct = new Product;
  const int product = LoadProduct(AppProduct);
  // Only result 0 is reported here; any result other than 1 ends the start-up.
  if (product == 0) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: bad version %lX:%lX", NameTable[kNameProductDat],
                  static_cast<unsigned long>(kProductVersionHigh),
                  static_cast<unsigned long>(kProductVersionLow));
    SystemErrorBox(text, plat::ERROR_INVALID_DATA);
  }
  if (product != 1) {
    Terminate();
    return false;
  }
  // LoadCommonMessages stores this name in the catalogue as Target, so it must be known before
  // step 5.
  productBase_ = ProductBase(First(AppProduct->FileName).c_str());

  // 5. The COMMON catalogue.
  if (LoadCommonMessages() < 0) {
    Terminate();
    return false;
  }
  // 6. Its date stamp: a catalogue that is not this program's is refused
  // rather than shown as garbled texts.
  if (!CommonDateAccepted(CommonMessages->Date)) {
    const std::time_t stamp = std::time_t(CommonMessages->Date);
    std::tm local{};
    // The question mark remains if the stamp cannot be turned into a date.
    char day[32] = "?";
    if (localtime_r(&stamp, &local)) std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    char text[400];
    std::snprintf(text, sizeof text,
                  "MSG\\%s\\COMMON.MSG: date stamp %s is not one of this program "
                  "(year %d or month %d)",
                  AppConfig.Get(kCfgLanguage), day, kCommonStampYear, kCommonStampMonth);
    SystemErrorBox(text, plat::ERROR_INVALID_DATA);
    Terminate();
    return false;
  }
  // 7. The data server.
  if (!ConnectServer()) {
    Terminate();
    return false;
  }
  // 8. Caption and title.
  const QString caption = Common(kTxtCaption);
  SetCaption(caption);
  const std::string captionText = caption.toStdString();
  const char* title = CommonMessages->GetText(kTxtTitle, captionText.c_str(), 4, 7);
  ApplicationTitle = title ? title : "";

  // 9. Icon and picture named by the product base.
  if (IsContentName(productBase_)) {
    const std::string icon = "BMP\\" + productBase_ + ".ICO";
    if (gui::FileExists(icon))
      QApplication::setWindowIcon(QIcon(QString::fromStdString(plat::HostPath(icon))));
    const std::string picture = "BMP\\" + productBase_ + ".BMP";
    if (gui::FileExists(picture)) Image->LoadFromFile(picture);
  }
  // 10. The display.
  if (!CheckDisplayMode()) return false;
  // 11. The task bar on a 600-line screen.
  TrayWindow = plat::CurrentDisplay().ScreenHeight() == 600 ? plat::CurrentTaskBar().Find() : nullptr;

  // 12. The splash window.
  if (!(AppFlags & kFlagNoSplash)) {
    auto* splash = new TWinSplash(nullptr);
    const std::string name = Common(kTxtSplashPicture).toStdString();
    const std::string picture = "BMP\\" + name + ".BMP";
    if (IsContentName(name) && gui::FileExists(picture)) splash->Image1->LoadFromFile(picture);
    splash->Label1->SetCaption(msgui::ToQt(ApplicationTitle));
    splash->Label2->SetCaption(Common(kTxtSplashLine));
    splash->show();
    // Painted at once, because the rest of the start-up runs before the event loop would get to
    // it.
    splash->repaint();
    splash_ = splash;
  }

  // 13. Menus.
  MessagesItem->SetVisible(AppFlags & kFlagDesigner);
  OptionMenu->SetVisible(AppFlags & (kFlagDesigner | kFlagOptionMenu));
  LanguageMenu->SetVisible(AppFlags & kFlagLanguageMenu);
  BuildLanguageMenu();
  const struct {
    gui::TMenuItem* item;
    uint32_t text;
  } pictures[] = {{ResetItem, kTxtResetPicture}, {TopicsItem, kTxtTopicsPicture},
                  {AboutMeItem, kTxtAboutPicture}};
  for (const auto& p : pictures) {
    const QString name = Common(p.text);
    // An unusable name gives an empty picture instead of a resource lookup.
    p.item->SetPicture(IsContentName(name.toStdString()) ? ResourceBitmap(name) : QImage());
  }

  // 14. The question panel.
  QuestionPanel = Panel1;

  // 15. The medium.
  const plat::DosParts program = plat::SplitDos(plat::ProgramPath());
  ReadOnlyMedia = plat::IsOnCdrom(program.drive + program.dir) ? 1 : 0;
  if (AppFlags & kFlagDesigner) {
    StatusBar->SetSimpleText(ReadOnlyMedia ? "CDROM" : "");
    // ShowStatus counts the panels, so this extra one makes room for the designer's question
    // counter.
    const int panel = StatusBar->AddPanel(150);
    StatusBar->PanelLabel(panel)->setAlignment(Qt::AlignCenter);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
  }

  // 16. The scene engine.
  std::srand(unsigned(std::time(nullptr)));
  Engine = std::make_unique<TVTE>();
  env_ = std::make_unique<scene::ProgramEnv>();
  env_->title = ApplicationTitle;
  // Needs the CommonKey that step 5 stored, again widened without its sign.
  texts_ = std::make_unique<scene::CatalogueTexts>(AppConfig.Get(kCfgLanguage),
                                                   CommonMessages->Header.Word0 & 0xFFFF,
                                                   uint32_t(uint16_t(CommonKey)),
                                                   AppFlags & kFlagDesigner);
  // Keeps a plain pointer to Trace, so FormDestroy has to release this object before Trace.
  if (AppFlags & kFlagTrace) engineTrace_ = std::make_unique<scene::LogerrTrace>(Trace.get());
  BindEngine();
  // 17. Hints keep Qt's own timing.

  // 18. The start timer.
  Timer.SetInterval(kStartMs);
  Timer.SetEnabled(true);

  // 19. The opening sound, named with the product base.
  const char* sound = CommonMessages->GetText(kTxtStartSound, productBase_.c_str());
  if (sound && IsContentName(sound)) PlaySoundFile(sound, snd::SND_ASYNC);

  // 20. Done.
  ApplicationTag = 1;
  return true;
}

void TKelWin::FormDestroy() {
  // A second call would find everything already released, so it returns at once.
  if (destroyed_) return;
  destroyed_ = true;
  // Stopped first, so that no tick reaches objects being taken down.
  Timer.SetEnabled(false);
  Server.reset();
  // The closing mark needs the trace file, so it is written before Trace goes.
  if ((AppFlags & kFlagTrace) && Trace && Trace->IsOpen) Trace->Printf("<<%s", NowText().c_str());
  // The engine outlives the trace by a few steps, so its pointer is cleared before the objects
  // behind it are deleted.
  if (Engine) Engine->Trace = nullptr;
  engineTrace_.reset();
  Trace.reset();
  delete CommonMessages;
  // The shared pointers are set to null because other methods test them before use.
  CommonMessages = nullptr;
  delete AppProduct;
  AppProduct = nullptr;
  delete GroupTable;
  GroupTable = nullptr;
  delete UserTable;
  UserTable = nullptr;
  DeleteHistoryFile();
  sceneWindow_.reset();
  // The engine goes before the texts and the environment made for it, so it never outlives them.
  Engine.reset();
  texts_.reset();
  env_.reset();
  if (splash_) delete splash_.data();
}
