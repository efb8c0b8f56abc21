// The main window as designed, its captions, its small handlers and its
// window messages.
#include "app/kelwin.h"

#include <QHideEvent>
#include <QMenuBar>
#include <QShowEvent>

#include <cstdlib>

#include "app/commontexts.h"
#include "app/globals.h"
#include "app/pictures.h"
#include "app/contentname.h"
#include "forms/helpdocs.h"
#include "core/appflags.h"
#include "core/config.h"
#include "isam/rmisam.h"
#include "messages/tmessages.h"
#include "messages/ui/box_catalogue.h"
#include "messages/ui/msgbox.h"
#include "messages/ui/sound.h"
#include "platform/gui/taskbar.h"
#include "scene/ui/vte_window.h"
#include "scene/vte.h"
#include "scene/vte_program.h"

namespace {

// The form as designed; CheckDisplayMode gives it its real size.
constexpr int kDesignWidth = 759, kDesignHeight = 548;
constexpr int kButtonWidth = 89, kButtonHeight = 25;
constexpr int kButtonsTop = 504;
// Designed left edges of Prev, Stop and Next in the question panel; without
// Prev, Stop stands 60 pixels and Next 30 pixels further left.
constexpr int kPrevLeft = 8, kStopLeft = 105, kNextLeft = 202;
// One button with 8 pixels on either side: 8 + 89 + 8 = 105.
constexpr int kLeftPanelWidth = 105;
// The button face of the panels, bars and buttons (the form itself is white).
const QColor kButtonFace(240, 240, 240);

// Auto-default is off because Qt otherwise lets Enter click a focused button in a dialog.
gui::TBitBtn* NewButton(QWidget* parent, const QString& caption) {
  auto* b = new gui::TBitBtn(parent);
  b->SetCaption(caption);
  b->setAutoDefault(false);
  return b;
}

gui::TRichEdit* NewRichEdit(QWidget* parent) {
  auto* r = new gui::TRichEdit(parent);
  r->setReadOnly(true);
  r->setFrameShape(QFrame::NoFrame);
  r->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  r->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return r;
}

// Both roles are set because plain widgets paint Window while text edits fill their viewport with
// Base. Without auto-fill a child widget would let its parent's colour show through.
void SetBackground(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

// Creates the components with Qt parents, which free them. The captions given here last until
// FormShow puts in the COMMON texts, so a new translated button or menu item needs a line in both
// places.
TKelWin::TKelWin(QWidget* owner) : gui::TForm(owner), Timer(this) {
  // The driver receives the window as its CoursePort before any component pointer is set, so its
  // constructor must not call back into the port.
  Course = std::make_unique<CourseDriver>(*this);
  Help = std::make_unique<THelpDocs>();
  Help->Repaint = [this] { repaint(); };
  SetBorderStyle(gui::BorderStyle::Single);
  SetBorderIcons(true);
  SetKeyPreview(true);
  SetPosition(gui::FormPosition::ScreenCenter);
  SetBackground(this, Qt::white);
  GroupRecord = GroupRec::Template();
  UserRecord = UserRec::Template();

  Image = new gui::TImage(this);
  Image->setEnabled(false);

  Panel1 = new gui::TPanel(this);
  Panel1->SetColor(kButtonFace);
  Panel1->hide();
  Panel2 = new gui::TPanel(Panel1);
  Panel4 = new gui::TPanel(Panel1);
  Panel4->SetBevelOuter(gui::TPanel::Bevel::Lowered);
  Label40 = NewRichEdit(Panel4);
  Label40->setEnabled(false);
  Label40->setAlignment(Qt::AlignHCenter);
  SetBackground(Label40, kButtonFace);
  for (int i = 0; i < 6; ++i) {
    AnswerLabels[i] = NewRichEdit(Panel1);
    AnswerButtons[i] = NewButton(Panel1, QString::number(i + 1));
    AnswerButtons[i]->Tag = i + 1;
  }
  BitBtn1 = NewButton(Panel1, "Next");
  // The enabled state of Next also tells QuestionOpen whether a question is still unanswered, so
  // changing it affects more than the button.
  BitBtn1->setEnabled(false);
  BitBtn2 = NewButton(Panel1, "Stop");
  BitBtn8 = NewButton(Panel1, "Prev");
  BitBtn8->hide();
  BitBtn8->setEnabled(false);
  BitBtn10 = NewButton(Panel1, "Exit");
  BitBtn10->hide();
  QObject::connect(BitBtn10, &QPushButton::clicked, [this] { BitBtn7Click(); });
  Label = new gui::TLabel(Panel1);
  Label->hide();
  SpeedButton1 = NewButton(Panel1, QString());
  SpeedButton1->hide();
  QObject::connect(SpeedButton1, &QPushButton::clicked, [this] { SpeedButton1Click(); });

  Panel11 = new gui::TPanel(this);
  Panel11->SetColor(kButtonFace);
  Panel11->hide();
  BitBtn3 = NewButton(Panel11, QString());
  BitBtn4 = NewButton(Panel11, QString());
  BitBtn7 = NewButton(Panel11, QString());
  BitBtn5 = NewButton(Panel11, "Next");
  BitBtn6 = NewButton(Panel11, "Stop");
  BitBtn9 = NewButton(Panel11, "Prev");
  QObject::connect(BitBtn3, &QPushButton::clicked, [this] { BitBtn3Click(); });
  QObject::connect(BitBtn4, &QPushButton::clicked, [this] { BitBtn4Click(); });
  QObject::connect(BitBtn7, &QPushButton::clicked, [this] { BitBtn7Click(); });
  // The question panel and the left panel each have a Next, Stop and Prev; both buttons of a pair
  // run the same handler.
  for (gui::TBitBtn* b : {BitBtn1, BitBtn5})
    QObject::connect(b, &QPushButton::clicked, [this] { BitBtn1Click(); });
  for (gui::TBitBtn* b : {BitBtn2, BitBtn6})
    QObject::connect(b, &QPushButton::clicked, [this] { BitBtn2Click(); });
  for (gui::TBitBtn* b : {BitBtn8, BitBtn9})
    QObject::connect(b, &QPushButton::clicked, [this] { BitBtn8Click(); });
  // The index is captured by value because the handler outlives the loop; i + 1 matches the
  // button's Tag, 1 to 6.
  for (int i = 0; i < 6; ++i)
    QObject::connect(AnswerButtons[i], &QPushButton::clicked, [this, i] { ButtonClick(i + 1); });

  PanelInfo = new gui::TPanel(this);
  PanelInfo->SetColor(QColor(0, 255, 255));
  PanelInfo->hide();
  InfoText = NewRichEdit(PanelInfo);
  SetBackground(InfoText, QColor(0, 255, 255));
  // A text edit receives its mouse events on the viewport, so a filter on InfoText itself would
  // miss the clicks.
  InfoText->viewport()->installEventFilter(this);

  StatusBar = new gui::TStatusBar(this);
  for (int i = 0; i < 5; ++i) StatusBar->AddPanel(150);
  for (int i = 0; i < 5; ++i) StatusBar->PanelLabel(i)->setAlignment(Qt::AlignCenter);
  StatusBar->SetSimplePanel(true);
  SetBackground(StatusBar, kButtonFace);

  MediaPlayer = new QWidget(this);
  MediaPlayer->setObjectName("MediaPlayer");
  MediaPlayer->hide();

  LanguageMenu = MainMenu.Items.Add("Language");
  ConfigItem = MainMenu.Items.Add("Config");
  ConfigItem->SetVisible(false);
  ConfigItem->OnClick = [this](gui::TMenuItem&) { ConfigClick(); };
  OptionMenu = MainMenu.Items.Add("Option");
  OptionMenu->SetVisible(false);
  ResetItem = OptionMenu->Add("Reset");
  ResetItem->SetEnabled(false);
  ResetItem->OnClick = [this](gui::TMenuItem&) { ResetClick(); };
  MessagesItem = OptionMenu->Add("Messages");
  MessagesItem->OnClick = [this](gui::TMenuItem& i) { MessagesClick(i); };
  HelpMenu = MainMenu.Items.Add("Help");
  TopicsItem = HelpMenu->Add("Topics");
  TopicsItem->OnClick = [this](gui::TMenuItem&) { TopicsClick(); };
  HelpMenu->Add("-");
  AboutMeItem = HelpMenu->Add("AboutMe");
  AboutMeItem->OnClick = [this](gui::TMenuItem&) { AboutMeClick(); };
  QuitItem = MainMenu.Items.Add("Quit");
  QuitItem->OnClick = [this](gui::TMenuItem&) { QuitClick(); };

  // Interval and handler are set with the timer off, so CommencerClick cannot run until something
  // enables it.
  Timer.SetEnabled(false);
  Timer.SetInterval(kStartMs);
  Timer.SetOnTimer([this] { CommencerClick(); });

  SetClientSize(kDesignWidth, kDesignHeight);
  // The menu is attached before PlaceComponents, which reads its height and positions its bar.
  SetBackground(MainMenu.Attach(this), kButtonFace);
  PlaceComponents(kDesignWidth, kDesignHeight);
}

// The destructor body runs before the members and Qt children are destroyed, so FormDestroy can
// still use them.
TKelWin::~TKelWin() { FormDestroy(); }

void TKelWin::SetCommandLine(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
}

// Lays out everything from the client size. The body is what menu and status bar leave: with a
// 20-pixel menu, h = 749 gives 749 - 20 - 25 = 704. Children of a panel use the panel's own
// coordinates, so they move with it.
void TKelWin::PlaceComponents(int w, int h) {
  const int top = MainMenu.Height();
  const int body = h - top - kStatusHeight;
  if (MainMenu.Bar()) MainMenu.Bar()->setGeometry(0, 0, w, top);
  // The image spans the full width, also behind the question panel, which lies above it because it
  // was created later.
  Image->setGeometry(0, top, w, body);
  StatusBar->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
  Panel1->setGeometry(w - kPanelWidth, top, kPanelWidth, body);
  Panel4->setGeometry(8, 8, kPanelWidth - 16, 200);
  Label40->setGeometry(2, 2, kPanelWidth - 20, 196);
  for (int i = 0; i < 6; ++i) {
    // Rows start 40 pixels apart from 224; the sixth starts at 424 and ends at 458, just above
    // Panel2 at 464.
    const int y = 224 + 40 * i;
    AnswerButtons[i]->setGeometry(8, y + 8, 17, 17);
    AnswerLabels[i]->setGeometry(32, y, kPanelWidth - 40, 34);
  }
  Panel2->setGeometry(8, 464, kPanelWidth - 16, 25);
  // Prev, Stop and Next cover 8 to 97, 105 to 194 and 202 to 291, which leaves 8 pixels at the
  // right of the 299-pixel panel.
  BitBtn8->setGeometry(kPrevLeft, kButtonsTop, kButtonWidth, kButtonHeight);
  BitBtn2->setGeometry(kStopLeft, kButtonsTop, kButtonWidth, kButtonHeight);
  BitBtn1->setGeometry(kNextLeft, kButtonsTop, kButtonWidth, kButtonHeight);
  BitBtn10->setGeometry(kStopLeft, kButtonsTop + 33, kButtonWidth, kButtonHeight);
  Label->setGeometry(8, kButtonsTop + 33, 80, 13);
  SpeedButton1->setGeometry(kNextLeft, kButtonsTop + 33, 23, 22);
  Panel11->setGeometry(0, top, kLeftPanelWidth, body);
  // The array order is the order from top to bottom; a step of 33 is the button height of 25 plus
  // a gap of 8.
  gui::TBitBtn* left[] = {BitBtn3, BitBtn4, BitBtn7, BitBtn5, BitBtn6, BitBtn9};
  for (int i = 0; i < 6; ++i) left[i]->setGeometry(8, 8 + 33 * i, kButtonWidth, kButtonHeight);
  // The offset of 126 is the bubble's height of 110 plus a gap of 16 above the status bar.
  PanelInfo->setGeometry(16, h - kStatusHeight - 126, 480, 110);
  InfoText->setGeometry(6, 6, 468, 98);
  MediaPlayer->setGeometry(0, top, 1, 1);
}

// A missing catalogue or message gives an empty string, so callers can set captions without
// checking.
QString TKelWin::Common(uint32_t n) {
  const char* t = CommonMessages ? CommonMessages->GetText(n) : nullptr;
  return msgui::ToQt(t ? t : "");
}

QImage TKelWin::ResourceBitmap(const QString& name) { return ResourcePicture(name); }

void TKelWin::FormShow() {
  // Besides skipping the captions, this guards the title line below, which uses CommonMessages
  // without a null check.
  if (ApplicationTag == 0) return;
  // Caption and title.
  const QString caption = Common(kTxtCaption);
  const std::string captionText = caption.toStdString();
  const char* title = CommonMessages->GetText(kTxtTitle, captionText.c_str(), 4, 7);
  ApplicationTitle = title ? title : "";
  if (env_) env_->title = ApplicationTitle;
  const QString addition = Common(kTxtCaptionAddition);
  // Only the first line of the detail text is used, as a window caption has one line.
  const QString detail = Common(kTxtCaptionDetail).section('\n', 0, 0);
  SetCaption(caption + " [" + addition + " - " + detail + "]");

  // Menus.
  LanguageMenu->SetCaption(Common(kTxtLanguage));
  ConfigItem->SetCaption(Common(kTxtConfig));
  OptionMenu->SetCaption(Common(kTxtOption));
  ResetItem->SetCaption(Common(kTxtReset));
  ResetItem->SetEnabled(true);
  HelpMenu->SetCaption(Common(kTxtHelp));
  TopicsItem->SetCaption(Common(kTxtTopics));
  AboutMeItem->SetCaption(Common(kTxtAboutMe));
  QuitItem->SetCaption(Common(kTxtQuit));

  // Buttons.
  const QString next = Common(kTxtNext), stop = Common(kTxtStop), prev = Common(kTxtPrev);
  BitBtn1->SetCaption(next);
  BitBtn5->SetCaption(next);
  BitBtn2->SetCaption(stop);
  BitBtn6->SetCaption(stop);
  BitBtn8->SetCaption(prev);
  BitBtn9->SetCaption(prev);
  BitBtn10->SetCaption(Common(kTxtExit));
  // The moves are relative, so buttonsPlaced_ allows them once: Stop goes from 105 to 45 and Next
  // from 202 to 172. Repeated at a second showing, they would push Stop to -15.
  if (AppFlags & kFlagPrevButton) {
    BitBtn8->show();
  } else if (!buttonsPlaced_) {
    BitBtn2->move(BitBtn2->x() - 60, BitBtn2->y());
    BitBtn1->move(BitBtn1->x() - 30, BitBtn1->y());
  }
  buttonsPlaced_ = true;
  // atoi gives 0 for an empty or non-numeric value, so Stop is disabled only by a non-zero number,
  // and not even then in designer mode.
  BitBtn2->setEnabled((AppFlags & kFlagDesigner) || std::atoi(AppConfig.Get(kCfgEvaluate)) == 0);
}

// Spontaneous events come from the window system, for example on restoring a minimised window;
// they leave the task bar alone.
void TKelWin::showEvent(QShowEvent* e) {
  // The task bar goes while the window shows on a 600-line screen.
  if (TrayWindow && !e->spontaneous()) plat::CurrentTaskBar().Hide(TrayWindow);
  gui::TForm::showEvent(e);
}

void TKelWin::hideEvent(QHideEvent* e) {
  // Tests the same conditions as showEvent; if they differed, the task bar could stay hidden.
  if (TrayWindow && !e->spontaneous()) plat::CurrentTaskBar().ShowNoActivate(TrayWindow);
  gui::TForm::hideEvent(e);
}

// The scene messages come from the hooks set in BindEngine; WM_USERCHOSEN begins the course run.
// Other messages are ignored.
void TKelWin::WindowMessage(int msg) {
  switch (msg) {
    case gui::WM_SCENECHOICE: SceneChoice(); break;
    case gui::WM_SCENEEND: SceneEnded(); break;
    case gui::WM_USERCHOSEN: StartCourse(); break;
    default: break;
  }
}

void TKelWin::QuitClick() { Close(); }

void TKelWin::MediaPlayerNotify() { MediaPlayer->hide(); }

// Works before or after BindEngine: the stored box is used when the engine is bound later, and a
// scene window that already exists gets it at once.
void TKelWin::SetWinBox(TWinBox* box) {
  winBox_ = box;
  // The engine stays bound; only its boxes go to the new box.
  if (sceneWindow_) sceneWindow_->Boxes = sceneui::WinBoxPort(box);
}

void TKelWin::BindEngine() {
  // The old scene window goes first. Assignment alone would destroy it only after the new one had
  // been built on the same engine.
  sceneWindow_.reset();
  sceneWindow_ = std::make_unique<sceneui::SceneWindow>(*Engine, winBox_);
  sceneWindow_->Attach(this, QuestionPanel, Image, MediaPlayer);
  // The hooks capture this window, so they must not fire after it is gone.
  sceneWindow_->Host.OnSceneEnd = [this] { gui::SendNotifyMessage(this, gui::WM_SCENEEND); };
  sceneWindow_->Host.OnSceneChoice = [this] { gui::SendNotifyMessage(this, gui::WM_SCENECHOICE); };
  // The program's own ports: configuration, texts and trace.
  Engine->Env = env_.get();
  // The engine gets bare pointers; the window's unique_ptr members keep ownership and must hold
  // the objects as long as the engine uses them.
  Engine->Texts = texts_.get();
  Engine->Trace = engineTrace_.get();
}
