/*
 * Builds the about box in code, fills it from ABOUT.MSG at each showing, and starts outside
 * programs from its links and information button. The constructor lays out the controls and then
 * runs FormCreate, which looks up the information program. FormShow loads and checks the
 * catalogue, then either fills the labels through ShowTexts or blanks them and schedules the
 * close. Link clicks reach the handlers through eventFilter; the handlers look up a registered
 * command, split off its program and pass it to Start. AboutMeClick is the entry point that sets
 * caption and picture before the modal showing.
 */
#include "forms/apropos.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "core/appflags.h"
#include "core/config.h"
#include "core/product.h"
#include "forms/plainname.h"
#include "messages/tcrypt.h"
#include "messages/tmessages.h"
#include "messages/ui/box_catalogue.h"
#include "messages/ui/sound.h"
#include "platform/builddate.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/spawner.h"

namespace {

// The argument formats of ABOUT.MSG, one entry a message.
const char* kFormats[] = {"%d", "", "", "", "", "", "%02d %s %d %s", "", "", "", "", "", "", "", "", nullptr};

// The form's frame: the designed height of the form less its client height.
constexpr int kFrameHeight = 20;

// Changes a copy of the widget's font and sets it back, so family and other attributes stay. With
// pixels left at 0 the size stays too.
void Bold(QWidget* w, int pixels = 0) {
  QFont f = w->font();
  f.setBold(true);
  if (pixels) f.setPixelSize(pixels);
  w->setFont(f);
}

void Colour(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  w->setPalette(p);
}

gui::TLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, gui::TLabel::Align a) {
  auto* l = new gui::TLabel(parent);
  l->setGeometry(x, y, w, h);
  l->SetAlignment(a);
  return l;
}

// The program of a registered command: between a leading double quote and
// the quote that closes it, else the command's first word (the program is
// started by itself, never by a shell reading the whole line).
std::string CommandProgram(const std::string& command) {
  // Without a blank, find gives npos and substr returns the whole command. An empty command gives
  // an empty program, which Start refuses.
  if (command.empty() || command[0] != '"') return command.substr(0, command.find(' '));
  // For "a b" %1 the closing quote is at 4, so substr(1, 3) yields a b. If the quote is never
  // closed, everything after the opening one is taken.
  const size_t close = command.find('"', 1);
  return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// What a mail command's last word puts before the mailto URI: the word up
// to its last "%", without the quotes a shell would have taken away.
std::string MailPrefix(const std::string& command) {
  // For prog /m:"%1" the last word is /m:"%1", its last % is at 4, and the prefix becomes /m: once
  // the quote is dropped. A last word without % gives an empty prefix, so the URI stands alone as
  // the argument.
  const size_t blank = command.rfind(' ');
  const std::string tail = blank == std::string::npos ? command : command.substr(blank + 1);
  const size_t percent = tail.rfind('%');
  std::string prefix;
  if (percent == std::string::npos) return prefix;
  for (char c : tail.substr(0, percent))
    if (c != '"') prefix += c;
  return prefix;
}

std::string Text(TMessages& m, uint32_t n) { return msgui::Text(m, n); }

}  // namespace

// Works on bytes, not characters: a UTF-8 é (C3 A9) becomes %C3%A9. The loop variable must be
// unsigned, or bytes from 0x80 up would give negative indexes into hex.
std::string PercentEncode(const std::string& text, const char* keep) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The test of c before strchr matters: strchr also finds the terminating zero of keep, so a
    // zero byte would otherwise pass as plain instead of becoming %00.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || (c && std::strchr(keep, c));
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

TApropos::TApropos(QWidget* owner, plat::Spawner* spawner)
    : gui::TForm(owner), spawner_(spawner ? spawner : &plat::DefaultSpawner()) {
  using A = gui::TLabel::Align;
  SetBorderStyle(gui::BorderStyle::Dialog);
  SetBorderIcons(false);
  SetPosition(gui::FormPosition::ScreenCenter);
  SetKeyPreview(true);
  SetClientSize(409, 320);

  Panel1 = new gui::TPanel(this);
  Panel1->setGeometry(8, 8, 393, 267);
  Panel2 = new gui::TPanel(Panel1);
  Panel2->SetBevelOuter(gui::TPanel::Bevel::Lowered);
  Panel2->SetColor(Qt::white);
  Panel2->setGeometry(8, 8, 377, 74);
  Label1 = MakeLabel(Panel2, 2, 4, 373, 30, A::Centre);
  Bold(Label1, 24);
  Colour(Label1, Qt::red);
  Label2 = MakeLabel(Panel2, 2, 36, 373, 16, A::Centre);
  Label6 = MakeLabel(Panel2, 2, 54, 373, 16, A::Centre);
  for (gui::TLabel* l : {Label2, Label6}) {
    Bold(l);
    Colour(l, QColor(0, 0, 128));
  }
  Image1 = new gui::TImage(Panel1);
  Image1->setGeometry(12, 92, 89, 81);
  Image1->SetStretch(true);
  Bevel1 = new gui::TBevel(Panel1);
  Bevel1->SetShape(gui::TBevel::Shape::Frame);
  Bevel1->setGeometry(110, 88, 275, 104);
  Label3 = MakeLabel(Panel1, 114, 93, 267, 16, A::Centre);
  Bold(Label3);
  Label4 = MakeLabel(Panel1, 114, 112, 267, 75, A::Centre);
  Label4->SetWordWrap(true);
  Label7 = MakeLabel(Panel1, 110, 198, 100, 16, A::Right);
  Label9 = MakeLabel(Panel1, 110, 214, 100, 16, A::Right);
  Label5 = MakeLabel(Panel1, 110, 230, 100, 27, A::Right);
  Label12 = MakeLabel(Panel1, 110, 246, 100, 16, A::Right);
  Label8 = MakeLabel(Panel1, 216, 198, 169, 16, A::Left);
  Label10 = MakeLabel(Panel1, 216, 214, 169, 16, A::Left);
  Label11 = MakeLabel(Panel1, 216, 230, 169, 16, A::Left);
  Label13 = MakeLabel(Panel1, 216, 246, 169, 16, A::Left);
  Label8->SetCaption(kMakerMail);
  Label10->SetCaption(kMakerWeb);
  Label11->SetCaption(kMakerName);
  // These three labels act as links. The event filter installed here is what brings their mouse
  // releases to eventFilter; without it a click would do nothing.
  for (gui::TLabel* l : {Label8, Label10, Label11}) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    Colour(l, Qt::blue);
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  Button1 = new gui::TBitBtn(Panel1);
  Button1->setGeometry(12, 200, 89, 22);
  // Hidden until FormCreate, run at the end of the constructor, knows whether there is a program
  // to start.
  Button1->hide();
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Button2 = new gui::TBitBtn(Panel1);
  Button2->setGeometry(12, 226, 89, 22);
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  BitBtn1 = new gui::TBitBtn(this);
  BitBtn1->SetKind(gui::ButtonKind::OK);
  BitBtn1->SetHandCursor(true);
  BitBtn1->setGeometry(167, 282, 75, 25);

  // Copied into members so that a caller can replace them between construction and showing;
  // ShowTexts reads the members.
  BuildDate = plat::BuildDate();
  BuildTime = plat::BuildTime();
  FormCreate();
}

// Defined here rather than in the header, where TMessages is only declared: unique_ptr needs the
// complete type to delete it.
TApropos::~TApropos() = default;

void TApropos::FormCreate() {
  // The catalogue class's default object: the program-named catalogue, if
  // any, replaced at the first showing.
  Messages = std::make_unique<TMessages>(0u);
  // The machine-wide entry wins. The current user's entry is asked for when the first lookup
  // fails, and also when it succeeds with an empty path.
  if (!plat::RegQueryString(plat::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo",
                            "Path", &InfoPath) ||
      InfoPath.empty())
    plat::RegQueryString(plat::RegRoot::CurrentUser, "Software\\Microsoft\\MSInfo", "Path", &InfoPath);
  Button1->setVisible(!InfoPath.empty());
}

std::string TApropos::MonthName(const std::string& buildDate, const std::vector<std::string>& names) {
  char abbreviation[16] = {};
  int day = 0, year = 0;
  // Only the abbreviation has to be read: day and year may be missing. The width 15 leaves room
  // for the terminating zero in the 16-byte buffer. A blank date reads no field and gives an empty
  // name.
  if (std::sscanf(buildDate.c_str(), "%15s %d %d", abbreviation, &day, &year) < 1) return "";
  for (size_t i = 0; i < 12; ++i)
    if (std::strcmp(abbreviation, plat::kBuildMonths[i]) == 0) return i < names.size() ? names[i] : "";
  return "";
}

void TApropos::ClearTexts() {
  // Label1, Label8, Label10 and Label11 are left out because their captions come from the
  // application name and the maker constants, not from the catalogue.
  for (gui::TLabel* l : {Label2, Label3, Label4, Label5, Label6, Label7, Label9, Label12, Label13})
    l->SetCaption(QString());
  for (gui::TBitBtn* b : {Button1, Button2, BitBtn1}) b->SetCaption(QString());
}

// The short form drops the last row, Label12 and Label13, and moves what lies below up by 10
// pixels. Client height is 331 - 20 = 311 or 340 - 20 = 320. The panel ends at 8 + 257 = 265 or 8
// + 267 = 275, so the button at 272 or 282 keeps a gap of 7. Both cases set all values, since one
// box may be shown repeatedly with different catalogues.
void TApropos::Layout(bool shortForm) {
  Label12->setVisible(!shortForm);
  Label13->setVisible(!shortForm);
  SetClientSize(409, (shortForm ? 331 : 340) - kFrameHeight);
  Panel1->resize(Panel1->width(), shortForm ? 257 : 267);
  Label5->resize(Label5->width(), shortForm ? 17 : 27);
  BitBtn1->move(BitBtn1->x(), shortForm ? 272 : 282);
}

void TApropos::FormShow() {
  // Gives this showing its own number, which the delayed close below compares.
  ++showing_;
  const bool designer = (AppFlags & kFlagDesigner) != 0;
  const std::string language = AppConfig.Get(kCfgLanguage);
  const std::string path = "MSG\\" + language + "\\ABOUT.MSG";
  Messages->Verbose = designer ? 1 : 0;
  Messages->Load(path.c_str(), 0);
  // The modulus has to be in place before CheckAll tests the messages further down.
  Messages->CheckModulus = uint32_t(ScramblerKey());
  Messages->SetFormats(kFormats);
  Messages->Verbose = designer ? 1 : 0;

  Label1->SetCaption(QGuiApplication::applicationDisplayName());
  const uint32_t failed = Messages->CheckAll();
  damaged_ = failed != 0;
  if (damaged_) {
    // None of the catalogue's texts is shown: the box says why and the
    // about box goes away again.
    ClearTexts();
    Layout(false);
    char text[512];
    std::snprintf(text, sizeof text, "%s: %u of its texts fail their check value; the about box is not shown.",
                  path.c_str(), unsigned(failed));
    plat::MessageBoxA(nullptr, text, Label1->Caption().toUtf8().constData(), plat::MB_ICONERROR);
    const unsigned showing = showing_;
    // The close is put off to the event loop, as the modal showing is still being set up here. By
    // the time the timer fires the user may have closed the box and opened it again; the captured
    // number keeps an old timer from closing a newer showing.
    QTimer::singleShot(0, this, [this, showing] {
      if (showing == showing_ && InModal() && isVisible()) done(gui::mrCancel);
    });
    return;
  }
  ShowTexts();
  BitBtn1->setFocus();
}

void TApropos::ShowTexts() {
  TMessages& m = *Messages;
  std::vector<std::string> months;
  {
    // Message 14 holds the month names, one a line. Empty lines inside the text keep their place,
    // so later months do not shift, while a final line break adds no extra entry.
    const std::string all = Text(m, 14);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      months.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  char abbreviation[16] = {};
  int day = 0, year = 0;
  // A date that does not parse leaves day and year at 0, and these zeros then go into the texts.
  std::sscanf(BuildDate.c_str(), "%15s %d %d", abbreviation, &day, &year);
  const std::string month = MonthName(BuildDate, months);

  // The arguments must match entry 6 of kFormats, "%02d %s %d %s", in number, order and type: day,
  // month, year, time. Message 0 below takes just the year, for its "%d". A null result is shown
  // as an empty text.
  const char* t = m.GetText(6, day, month.c_str(), year, BuildTime.c_str());
  Label2->SetCaption(msgui::ToQt(t ? t : ""));
  t = m.GetText(0, year);
  Label3->SetCaption(msgui::ToQt(t ? t : ""));
  Label4->SetCaption(msgui::ToQt(Text(m, 3)));
  Label7->SetCaption(msgui::ToQt(Text(m, 4)));
  Label9->SetCaption(msgui::ToQt(Text(m, 5)));
  Label5->SetCaption(msgui::ToQt(Text(m, 7)));
  Label12->SetCaption(msgui::ToQt(Text(m, 9)));
  const std::string last = Text(m, 10);
  Label13->SetCaption(msgui::ToQt(last));
  // A message 10 consisting of just "?" selects the short form, which hides the row it would have
  // filled.
  Layout(last == "?");
  Label6->SetCaption(msgui::ToQt(Text(m, 2)));
  Button1->SetCaption(msgui::ToQt(Text(m, 12)));
  Button2->SetCaption(msgui::ToQt(Text(m, 13)));
  BitBtn1->SetCaption(msgui::ToQt(Text(m, 11)));
}

void TApropos::FormClose() { PlaySoundNumber(10, snd::SND_ASYNC); }

bool TApropos::FormKeyDown(QKeyEvent* e) {
  if (e->key() != Qt::Key_Escape) return false;
  done(gui::mrCancel);
  return true;
}

// Acts on the release of the left button over a link label and returns true to stop the event
// there. Anything else goes on to the base class.
bool TApropos::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (watched == Label8) {
      Label8Click();
      return true;
    }
    if (watched == Label10) {
      Label10Click();
      return true;
    }
    if (watched == Label11) {
      Label11Click();
      return true;
    }
  }
  return gui::TForm::eventFilter(watched, e);
}

// Refuses an empty list or an empty program name before the spawner sees it. Success means that
// the program was started; its process id is dropped and nobody waits for its end.
bool TApropos::Start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  pid_t pid = -1;
  return spawner_->Spawn(argv, &pid) == 0;
}

bool TApropos::SendMail(const std::string& address) {
  std::string command;
  plat::RegQueryString(plat::RegRoot::ClassesRoot, "\\mailto\\shell\\open\\command", "", &command);
  // An empty or one-character command counts as no mail program.
  if (command.size() <= 1) return false;
  const std::string prefix = MailPrefix(command);
  const std::string subject = QGuiApplication::applicationDisplayName().toStdString() + " [" +
                              Label6->Caption().toStdString() + "]";
  // Address and subject are encoded separately, before the URI's own "?" and "=" are added, so
  // that an "&" or "#" in the product name cannot cut the subject short. "App [x]" becomes
  // App%20%5Bx%5D.
  const std::string argument =
      prefix + "mailto:" + PercentEncode(address, "@") + "?Subject=" + PercentEncode(subject);
  if (!Start({CommandProgram(command), argument})) return false;
  // Pressing OK from code closes the box by the same path as the user's click. It comes after the
  // start, so a failed start leaves the box open.
  BitBtn1->click();
  return true;
}

void TApropos::Label8Click() { SendMail(Label8->Caption().toStdString()); }

void TApropos::Label11Click() {
  SendMail(Text(*Messages, 8));
}

// Takes two lookups: .htm names a file class, and that class's open command names the browser. The
// address is passed as an argument of its own; other arguments of the registered command are not
// used. If a step fails the box stays open.
void TApropos::Label10Click() {
  std::string cls, command;
  plat::RegQueryString(plat::RegRoot::ClassesRoot, "\\.htm", "", &cls);
  if (cls.size() <= 1) return;
  if (!plat::RegQueryString(plat::RegRoot::ClassesRoot, "\\" + cls + "\\shell\\open\\command", "", &command) ||
      command.size() <= 1)
    return;
  if (Start({CommandProgram(command), Label10->Caption().toStdString()})) BitBtn1->click();
}

// The box is closed before the program starts, and with mrCancel, unlike the links, which close it
// through OK.
void TApropos::Button1Click() {
  if (isVisible()) done(gui::mrCancel);
  if (!InfoPath.empty()) Start({InfoPath, ""});
}

int AboutMeClick(TApropos& box, TMessages& common) {
  // Without a product, or with an empty list, the texts are made with an empty name instead of
  // reading through a null pointer.
  const char* name = AppProduct && AppProduct->Name.Count ? AppProduct->Name.Get(0) : "";
  const char* file = AppProduct && AppProduct->FileName.Count ? AppProduct->FileName.Get(0) : "";
  box.SetCaption(msgui::ToQt(msgui::Text(common, 12, name ? name : "")));
  const std::string picture = msgui::Text(common, 2, ProductBase(file ? file : ""));
  // The name comes from a catalogue text and becomes part of a path, so it is tested before the
  // path is built. If the name is refused or the file does not exist, the image keeps what it
  // showed before.
  if (IsPlainName(picture)) {
    const std::string path = "BMP\\" + picture + ".BMP";
    if (gui::FileExists(path)) box.Image1->LoadFromFile(path);
  }
  return box.ShowModal();
}
