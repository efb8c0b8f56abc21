/*
 * Shows modal message boxes and single pictures on one reusable form, and routes the platform's
 * message box calls to it. The constructor builds the controls, opens both catalogues and loads
 * the icon pictures; each showing then lays the same controls out afresh, because the previous one
 * may have resized, moved or hidden them. MessageBox measures the text, sizes the form from it,
 * places the buttons, picks picture and sound, and blocks in ShowModal. The busy flag spans a
 * showing, so that a hooked call arriving meanwhile gets a temporary silent box instead of
 * disturbing this one.
 */
#include "messages/ui/msgbox.h"

#include "messages/ui/box_catalogue.h"
#include "messages/ui/sound.h"
#include "platform/dospath.h"
#include "platform/gui/app.h"
#include "messages/tcrypt.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QStringList>

#include <cctype>

namespace {

constexpr int kButtonWidth = 73;

// The picture the image shows until an icon is given, and the one that
// stands in for a missing icon file: a circle with an exclamation mark.
QImage DesignedPicture() {
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(QColor(192, 192, 192));
  QPainter p(&img);
  p.setPen(Qt::black);
  p.setBrush(QColor(255, 255, 255));
  p.drawEllipse(2, 2, 27, 27);
  p.setBrush(Qt::black);
  p.drawRect(14, 7, 3, 12);
  p.drawRect(14, 22, 3, 3);
  return img;
}

std::string PicturePath(const char* name) { return std::string("BMP\\") + name + ".BMP"; }

// Makes two spellings of one path compare equal; the cast is needed because toupper is undefined
// for negative char values.
std::string Folded(const std::string& dosPath) {
  std::string k = plat::NormalizeDos(dosPath);
  for (char& c : k) c = char(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

}  // namespace

TWinBox::TWinBox(QWidget* owner) : gui::TForm(owner) {
  SetBorderStyle(gui::BorderStyle::Dialog);
  SetBorderIcons(false);
  SetStayOnTop(true);
  SetKeyPreview(true);
  SetPosition(gui::FormPosition::ScreenCenter);
  SetClientSize(281, 112);
  setFont(gui::MakeFont(QStringLiteral("MS Sans Serif"), 8));

  Bevel = new gui::TBevel(this);
  Bevel->SetShape(gui::TBevel::Shape::Frame);
  Bevel->setGeometry(8, 8, 265, 57);
  Image = new gui::TImage(this);
  Image->move(10, 15);
  Image->SetAutoSize(true);
  Image->SetTransparent(true);
  // Must come before the icon pictures are loaded below, since LoadPicture copies this picture
  // when a file is missing.
  Image->SetPicture(gui::TBitmap(DesignedPicture()));
  Label = new gui::TLabel(this);
  Label->setGeometry(50, 15, 215, 42);
  Label->SetAlignment(gui::TLabel::Align::Centre);
  Label->SetWordWrap(true);
  Label->SetTransparent(true);
  BitBtn1 = new gui::TBitBtn(this);
  BitBtn1->setGeometry(105, 74, kButtonWidth, 25);
  BitBtn1->SetHandCursor(true);
  BitBtn2 = new gui::TBitBtn(this);
  BitBtn2->setGeometry(15, 74, kButtonWidth, 25);
  BitBtn2->SetDefault(true);
  BitBtn3 = new gui::TBitBtn(this);
  BitBtn3->setGeometry(195, 74, kButtonWidth, 25);
  for (gui::TBitBtn* b : {BitBtn1, BitBtn2, BitBtn3}) b->hide();
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, BitBtn3);

  // The two catalogues and the four icon pictures.
  boxPath_ = BoxCataloguePath();
  BoxMessages = msgui::OpenCatalogue(boxPath_);
  Sounds = msgui::OpenCatalogue("MSG\\SND.MSG");
  Sounds->CacheAll();
  auto picture = [this](uint32_t n) {
    // Messages 8 to 11 hold picture names rather than sentences; LoadPicture adds the BMP
    // directory and the extension.
    const std::string name = msgui::Text(*BoxMessages, n);
    return std::unique_ptr<gui::TBitmap>(LoadPicture(name.c_str()));
  };
  QuestionPicture = picture(10);
  WarningPicture = picture(9);
  ErrorPicture = picture(8);
  InfoPicture = picture(11);
  MarginY = 17;
  MarginX = 51;
  Silent = false;
}

namespace {
TWinBox* g_hookBox = nullptr;  // the box the message box hook shows
}  // namespace

TWinBox::~TWinBox() {
  // Only the hooked box clears the hook. A temporary box made by the hook itself must leave it in
  // place when it is destroyed.
  if (g_hookBox == this) InstallMessageBoxHook(nullptr);
}

std::string TWinBox::BoxCataloguePath() const {
  return "MSG\\" + msgui::Language() + "\\MSGBOX.MSG";
}

gui::TBitmap* TWinBox::LoadPicture(const char* name) {
  auto* bmp = new gui::TBitmap;
  const std::string path = PicturePath(name ? name : "");
  // The fallback depends on the moment of the call: it is whatever Image shows then, not a fixed
  // picture.
  if (!gui::FileExists(path) || !bmp->LoadFromFile(path)) bmp->Assign(Image->Picture());
  return bmp;
}

void TWinBox::SetButton(gui::TBitBtn* button, gui::ButtonKind kind, uint32_t caption) {
  button->SetKind(kind);
  button->SetCaption(msgui::ToQt(msgui::Text(*BoxMessages, caption)));
  button->show();
}

// Shows the buttons of a set with captions by message number: 0 Yes, 1 No, 2 OK, 3 Cancel, 4
// Ignore, 5 Retry, 6 Abort. It only shows buttons, so the caller must hide and place all three
// first.
void TWinBox::SetButtons(uint16_t buttons) {
  using K = gui::ButtonKind;
  switch (buttons) {
    case 1: SetButton(BitBtn1, K::Yes, 0); break;
    case 2: SetButton(BitBtn1, K::No, 1); break;
    case 3: SetButton(BitBtn1, K::OK, 2); break;
    case 4: SetButton(BitBtn1, K::Ignore, 4); break;
    case 5: SetButton(BitBtn1, K::Cancel, 3); break;
    case 6: SetButton(BitBtn1, K::Retry, 5); break;
    case 7: SetButton(BitBtn1, K::Abort, 6); break;
    case 8:
    case 9:
      SetButton(BitBtn2, buttons == 8 ? K::Yes : K::OK, buttons == 8 ? 0 : 2);
      SetButton(BitBtn3, buttons == 8 ? K::No : K::Cancel, buttons == 8 ? 1 : 3);
      // The shift is relative to the current place, so it would add up over showings if MessageBox
      // did not position the buttons anew each time.
      BitBtn2->move(BitBtn2->x() + 30, BitBtn2->y());
      BitBtn3->move(BitBtn3->x() - 30, BitBtn3->y());
      break;
    case 16:
      SetButton(BitBtn2, K::Yes, 0);
      SetButton(BitBtn1, K::No, 1);
      SetButton(BitBtn3, K::Cancel, 3);
      break;
    case 17:
      SetButton(BitBtn2, K::Abort, 6);
      SetButton(BitBtn1, K::Retry, 5);
      SetButton(BitBtn3, K::Ignore, 4);
      break;
    default: break;  // no button
  }
}

int32_t TWinBox::MessageBox(const char* text, const char* caption, uint16_t buttons,
                            uint16_t icon, int32_t sound, const char* picture) {
  // Set before the catalogue work, so a message box raised from there through the hook does not
  // re-enter this form.
  busy_ = true;
  SetCaption(msgui::ToQt(caption ? caption : ""));

  BoxMessages->Verbose = msgui::DesignerMode();
  const std::string path = BoxCataloguePath();
  // The path contains the language, so a language change since the last load shows up here and the
  // catalogue is reloaded into the same object.
  if (Folded(path) != Folded(boxPath_)) {
    BoxMessages->Load(path.c_str(), 0);
    BoxMessages->CheckModulus = uint32_t(ScramblerKey());
    BoxMessages->CacheAll();
    boxPath_ = path;
  }

  // Back to the starting layout: the label only grows below, and ShowPicture may have stretched
  // the image and hidden bevel and label.
  Label->resize(215, 40);
  Image->SetAutoSize(true);
  Image->move(10, 15);
  Image->SetStretch(false);
  Bevel->show();
  Label->show();

  // Width: the widest line up to 550 pixels; height: one text height per
  // row, a line wider than the label counting for as many rows as it fills.
  const QString all = msgui::ToQt(text ? text : "");
  // Lines as the program cuts texts: an empty last piece (a text ending in
  // a line feed, or no text) is no line.
  QStringList lines = all.split(QLatin1Char('\n'));
  // split returns at least one piece, so last() is valid even for an empty text. The list may be
  // empty afterwards; the label then keeps its height of 40.
  if (lines.last().isEmpty()) lines.removeLast();
  const gui::TCanvas canvas = Label->Canvas();
  for (const QString& line : lines) {
    const int w = canvas.TextWidth(line);
    // Lines of 550 pixels or more do not widen the label; they wrap. With lines of 300 and 700
    // pixels the label becomes 300 wide.
    if (w > Label->width() && w < 550) Label->resize(w, Label->height());
  }
  Bevel->resize(Label->width() + MarginX, Bevel->height());
  int rows = 0;
  // Needs the final label width. At width 300, lines of 300 and 700 pixels count 300/300+1 = 2 and
  // 700/300+1 = 3 rows, 5 in all; a line that exactly fills the label counts two.
  for (const QString& line : lines) rows += canvas.TextWidth(line) / Label->width() + 1;
  const int h = canvas.TextHeight(all) * rows;
  if (h > Label->height()) Label->resize(Label->width(), h);
  Label->SetCaption(all);

  Bevel->resize(Bevel->width(), Label->height() + MarginY);
  const int clientWidth = Bevel->width() + 2 * Bevel->x();
  int clientHeight = Bevel->height() + 2 * Bevel->y();
  if (buttons != 0) clientHeight += BitBtn1->height() + Bevel->y();
  SetClientSize(clientWidth, clientHeight);

  // For a label 40 high and a margin of 17 the bevel ends at 8 + 57 = 65 and the buttons start at
  // 74.
  const int top = Label->height() + 34;
  for (gui::TBitBtn* b : {BitBtn1, BitBtn2, BitBtn3}) {
    b->hide();
    b->resize(kButtonWidth, b->height());
  }
  // With a label of 215 and a margin of 51 the client width is 215 + 51 + 16 = 282, which puts the
  // centre button at 141 - 36 = 105, the left at 17 and the right at 193. Sets 8 and 9 then move
  // the outer two to 47 and 163.
  const int centre = clientWidth / 2 - BitBtn1->width() / 2;
  BitBtn1->move(centre, top);
  BitBtn2->move(centre - BitBtn2->width() - 15, top);
  BitBtn3->move(centre + BitBtn2->width() + 15, top);
  SetButtons(buttons);

  std::string soundName;
  const gui::TBitmap* iconPicture = nullptr;
  uint32_t iconSound = 0;
  switch (icon) {
    case kIconError: iconPicture = ErrorPicture.get(); iconSound = 5; break;
    case kIconQuestion: iconPicture = QuestionPicture.get(); iconSound = 4; break;
    case kIconWarning: iconPicture = WarningPicture.get(); iconSound = 3; break;
    case kIconInformation: iconPicture = InfoPicture.get(); iconSound = 6; break;
    default: break;
  }
  if (iconPicture) {
    Image->SetPicture(*iconPicture);
    soundName = msgui::Text(*Sounds, iconSound);
  }
  // Comes after the icon, so a given picture wins, while a missing file leaves the icon's picture,
  // which LoadPicture copies. With neither icon nor picture the image keeps what it showed before.
  if (picture) {
    std::unique_ptr<gui::TBitmap> own(LoadPicture(picture));
    Image->SetPicture(*own);
  }
  // An explicit sound number replaces the icon's sound, even when its text turns out empty.
  if (sound != 0) soundName = msgui::Text(*Sounds, uint32_t(sound));
  // A box without a sound name asks for none (the empty name would only
  // be reported as a missing file).
  if (!Silent && !soundName.empty()) PlaySoundFile(soundName.c_str(), snd::SND_ASYNC);

  const int32_t result = ShowModal();
  // Undoes a MoveTo, which is meant for one showing only.
  SetPosition(gui::FormPosition::ScreenCenter);
  busy_ = false;
  return result;
}

void TWinBox::ShowPicture(const char* name, int32_t height, int32_t width) {
  busy_ = true;
  BoxMessages->CheckModulus = uint32_t(ScramblerKey());
  const std::string path = PicturePath(name ? name : "");
  if (!gui::FileExists(path) || !Image->LoadFromFile(path)) {
    // The showing goes on after this message, with the picture the image already holds. As this
    // box is busy, a hook that shows it puts the message in a temporary box.
    const std::string text = msgui::Text(*BoxMessages, 7, path);
    plat::MessageBoxA(nullptr, text.c_str(), "MSGBOX", plat::MB_ICONERROR);
  }
  Image->SetAutoSize(true);
  Image->move(0, 0);
  if (height != 0 || width != 0) {
    Image->SetAutoSize(false);
    Image->resize(width, height);
    Image->SetStretch(true);
  }
  // Only the picture and its button belong to this box.
  Bevel->hide();
  Label->hide();
  BitBtn2->hide();
  BitBtn3->hide();

  BitBtn1->SetKind(gui::ButtonKind::OK);
  BitBtn1->show();
  // The designed width again: a smaller picture shown before must not
  // leave its narrow button to this one.
  BitBtn1->resize(kButtonWidth, BitBtn1->height());
  BitBtn1->SetCaption(msgui::ToQt(msgui::Text(*BoxMessages, 2)));
  // A picture 60 wide gets a button of 56 at x = (60 - 56 - 1) / 2 = 1; one 200 wide keeps the 73
  // and puts it at 63.
  if (BitBtn1->width() >= Image->width()) BitBtn1->resize(Image->width() - 4, BitBtn1->height());
  BitBtn1->move((Image->width() - BitBtn1->width() - 1) / 2, Image->height() + 5);

  SetCaption(QString());
  SetPosition(gui::FormPosition::ScreenCenter);
  SetClientSize(Image->width(), Image->height() + BitBtn1->height() + 35);
  ShowModal();
  busy_ = false;
}

void TWinBox::ShowPictureZoom(const char* name, float factor) {
  const std::string path = PicturePath(name ? name : "");
  // Loaded here only to learn the picture's own size, free of any earlier stretching; ShowPicture
  // loads it again and reports a missing file.
  if (gui::FileExists(path) && Image->LoadFromFile(path)) {
    Image->SetAutoSize(true);
    Image->SetStretch(false);
  }
  // Height goes first. Fractions are cut off: 33 pixels at 1.5 give 49. If both results are 0,
  // ShowPicture falls back to the picture's own size.
  ShowPicture(name, int32_t(Image->height() * factor), int32_t(Image->width() * factor));
}

void TWinBox::MoveTo(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  SetPosition(gui::FormPosition::Designed);
  SetLeft(x + dx);
  SetTop(y + dy);
}

void TWinBox::FormShow() {
  // The centre button comes first, so sets 16 and 17 open with the focus on No or Retry although
  // the left button is the default. Sets 8 and 9 have no centre button and focus the left one.
  if (gui::Visible(BitBtn1) && BitBtn1->isEnabled())
    BitBtn1->setFocus();
  else if (gui::Visible(BitBtn2) && BitBtn2->isEnabled())
    BitBtn2->setFocus();
}

void TWinBox::FormClose() {
  for (QWidget* w : QApplication::topLevelWidgets()) w->update();
  if (!Silent) PlaySoundNumber(10, snd::SND_ASYNC);
}

bool TWinBox::EscapeCancels() const {
  // A box that shows no button could not be closed otherwise.
  return !gui::Visible(BitBtn1) && !gui::Visible(BitBtn2) && !gui::Visible(BitBtn3);
}

namespace {

int QtBox(const char* text, const char* caption, uint32_t type) {
  QMessageBox box;
  box.setText(msgui::ToQt(text ? text : ""));
  box.setWindowTitle(msgui::ToQt(caption ? caption : ""));
  switch (type & 0xF0) {
    case plat::MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case plat::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case plat::MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case plat::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  using B = QMessageBox::StandardButton;
  struct Answer {
    B button;
    int id;
  };
  static const Answer answers[] = {{B::Ok, 1}, {B::Cancel, 2}, {B::Abort, 3}, {B::Retry, 4},
                                   {B::Ignore, 5}, {B::Yes, 6}, {B::No, 7}};
  // Indexed by the box type, so the order must stay that of types 0 to 5; type 4, for example,
  // gives Yes and No. Higher types get OK alone.
  static const QMessageBox::StandardButtons sets[] = {
      B::Ok, B::Ok | B::Cancel, B::Abort | B::Retry | B::Ignore, B::Yes | B::No | B::Cancel,
      B::Yes | B::No, B::Retry | B::Cancel};
  const uint32_t set = type & 0xF;
  box.setStandardButtons(set < 6 ? sets[set] : QMessageBox::StandardButtons(B::Ok));
  const B pressed = B(box.exec());
  for (const Answer& a : answers)
    if (a.button == pressed) return a.id;
  // A result that is not in the table counts as Cancel.
  return 2;
}

}  // namespace

void InstallMessageBoxHook(TWinBox* box) {
  // Remembered only for the destructor's check; the hook works with its own captured pointer, so
  // both must be set together.
  g_hookBox = box;
  plat::SetMessageBoxHook([box](const char* text, const char* caption, uint32_t type) -> int {
    // The box's own button sets for the system's box types.
    static const int kSets[] = {3, 9, 17, 16, 8, -1};
    const uint32_t kind = type & 0xF;
    // Type 4 (Yes, No) becomes set 8. Type 5 has no set of its own, and its -1 sends it to the Qt
    // box; types above 5 get a single OK.
    const int set = kind < 6 ? kSets[kind] : 3;
    if (!box || set < 0) return QtBox(text, caption, type);
    // The icon flags have the same values as the box's icon codes, 16 to 64, so they pass through
    // unchanged.
    const uint16_t icon = uint16_t(type & 0xF0);
    if (!box->Busy()) return box->MessageBox(text, caption, uint16_t(set), icon);
    TWinBox temporary(nullptr);
    temporary.Silent = true;
    return temporary.MessageBox(text, caption, uint16_t(set), icon);
  });
}
