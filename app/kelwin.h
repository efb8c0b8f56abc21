// TKelWin: the program's main window. A fixed-size form whose client area
// is the scene image, with the question panel on the right, the
// explanation bubble, a status bar and the main menu; it runs the
// program's start-up (FormCreate) and shutdown (FormDestroy) and receives
// the program's window messages.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/course.h"
#include "core/logerr.h"
#include "forms/winsplash.h"
#include "isam/records.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/image.h"
#include "platform/gui/menu.h"
#include "platform/gui/richedit.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/timer.h"
#include "platform/gui/winmsg.h"

class TVTE;
class TWinBox;
class rmIsam;
class TUsrList;
class TApropos;
class TUserOption;
class THelpDocs;
namespace sceneui {
class SceneWindow;
}
namespace scene {
class CatalogueTexts;
class LogerrTrace;
class ProgramEnv;
}  // namespace scene

class TKelWin : public gui::TForm, public gui::MessageTarget, public CoursePort {
 public:
  // The size of the window when Resolution= gives none.
  static constexpr int kDefaultWidth = 1008;
  static constexpr int kDefaultHeight = 749;
  static constexpr int kStatusHeight = 25;
  static constexpr int kPanelWidth = 299;
  static constexpr int kStartMs = 3000;

  // Builds the window as designed (hidden; sizes are fixed by the start-up).
  explicit TKelWin(QWidget* owner = nullptr);
  // Runs FormDestroy.
  ~TKelWin() override;

  // The program's command line, for the option letters (kept, not copied).
  void SetCommandLine(int argc, char** argv);
  // The program's message box, once it exists: the scene engine shows its
  // boxes there.
  void SetWinBox(TWinBox* box);
  TWinBox* WinBox() const { return winBox_; }

  // The start-up. False when the run ends (a box said why; the window must
  // not be shown and the program must not enter its event loop).
  bool FormCreate();
  // The shutdown: frees the server client, the trace (after its closing
  // line), the COMMON catalogue, the product, the tables, the history file
  // and the scene engine. Runs once.
  void FormDestroy();
  // True when the start-up has asked the program to end.
  bool Terminated() const { return terminated_; }

  // The connection to the data server and the start-up download of the
  // GROUP and USERS tables; true also when no server is configured.
  bool ConnectServer();
  // Opens MSG\<language>\COMMON.MSG: 0, or -1 after a box.
  int LoadCommonMessages();
  // Fixes the window's size and checks the screen; false ends the run.
  bool CheckDisplayMode();
  // The captions of the current language (nothing before the start-up
  // succeeded); OnShow.
  void FormShow() override;

  // Menu handlers.
  void LanguageItemClick(gui::TMenuItem& item);
  void MessagesClick(gui::TMenuItem& item);
  void QuitClick();
  void ConfigClick();
  void ResetClick();
  void TopicsClick();
  void AboutMeClick();
  // The course run.
  void BitBtn1Click();            // Next (BitBtn1, BitBtn5)
  void BitBtn8Click();            // Prev (BitBtn8, BitBtn9)
  void BitBtn2Click();            // Stop (BitBtn2, BitBtn6)
  void ButtonClick(int tag);      // Button1 .. Button6
  void AutoAnswer();              // OnTimer in automatic mode
  // The status bar: group, learner, step and level, points; text last.
  void ShowStatus(const std::string& text) override;
  // The bubble with text, placed by "X%d Y%d W%d", "X%d Y%d" or "Y%d".
  void ShowBubble(const QString& text, const std::string& position);
  // The hook of a pop-up choice: leaves the scene name as it is.
  void ChooseMenuScript(const std::string& caption, char scene[21]) { (void)caption; (void)scene; }
  // Whether a question is open: Next shown and not yet enabled.
  bool QuestionOpen() const;
  // Whether the question's scene has finished (answers count from then on).
  bool SceneDone() const { return sceneDone_; }
  // The course driver of the window.
  std::unique_ptr<CourseDriver> Course;
  // The forms the window works with (set by the program; null: none).
  TUsrList* UserBrowser = nullptr;
  TApropos* About = nullptr;
  TUserOption* UserOptions = nullptr;
  std::unique_ptr<THelpDocs> Help;

  // CoursePort.
  int Box(const std::string& text, const std::string& caption, int buttons, int icon) override;
  void SystemBox(const std::string& text, int code) override;
  void Sound(int number) override;
  void TraceLine(const std::string& line) override;
  void ShowQuestion(TMessages& catalogue, const QuestionView& view) override;
  void RunScene(const std::string& name) override;
  void StatusText(const std::string& text) override;
  void ResultLine(const std::string& text, uint32_t colour) override;
  void MarkAnswer(int d) override;
  void SceneBox(const std::string& caption, int icon, const std::string& detail) override;
  int32_t Measurements() override;
  void ShowExplanation(TMessages& catalogue, const std::string& text, const std::string& position) override;
  void AnswerTaken() override;
  void RunEnded() override;
  bool SaveContext(const std::string& path) override;
  bool LoadContext(const std::string& path) override;
  void ResetScene() override;

  // Handlers without an action.
  void BitBtn3Click() {}
  void BitBtn4Click() {}
  void BitBtn7Click() {}
  void SpeedButton1Click() {}
  // The media player hides itself once a video has ended.
  void MediaPlayerNotify();

  // OnTimer of Timer: the way to the user browser.
  void CommencerClick();

  // The program's window messages (direct calls on the GUI thread).
  void WindowMessage(int msg) override;
  void SceneChoice();   // WM_SCENECHOICE
  void SceneEnded();    // WM_SCENEEND
  void StartCourse();   // WM_USERCHOSEN

  // A picture of the program's own by name (menu and language pictures).
  static QImage ResourceBitmap(const QString& name);
  // Rebuilds the Language menu from the catalogue folders MSG\*.
  void BuildLanguageMenu();

  // Components, as designed.
  gui::TImage* Image;          // the scene's drawing surface
  gui::TPanel* Panel1;         // the question panel, hidden until a run
  gui::TPanel* Panel2;         // result line of an evaluation
  gui::TPanel* Panel4;         // holds the question text
  gui::TRichEdit* Label40;     // the question text
  gui::TRichEdit* AnswerLabels[6];    // Label1 .. Label6
  gui::TBitBtn* AnswerButtons[6];     // Button1 .. Button6, tags 1 .. 6
  gui::TBitBtn* BitBtn1;       // Next
  gui::TBitBtn* BitBtn2;       // Stop
  gui::TBitBtn* BitBtn8;       // Prev
  gui::TBitBtn* BitBtn10;      // Exit
  gui::TLabel* Label;          // hidden; text measuring and designer texts
  gui::TBitBtn* SpeedButton1;  // hidden
  gui::TPanel* Panel11;        // left panel, hidden
  gui::TBitBtn* BitBtn3;
  gui::TBitBtn* BitBtn4;
  gui::TBitBtn* BitBtn7;
  gui::TBitBtn* BitBtn5;       // Next
  gui::TBitBtn* BitBtn6;       // Stop
  gui::TBitBtn* BitBtn9;       // Prev
  gui::TPanel* PanelInfo;      // the explanation bubble
  gui::TRichEdit* InfoText;
  gui::TStatusBar* StatusBar;
  // Where the media layer's player goes; hidden, handed to the scene
  // engine.
  QWidget* MediaPlayer;
  gui::TMainMenu MainMenu;
  gui::TMenuItem* LanguageMenu;
  gui::TMenuItem* ConfigItem;
  gui::TMenuItem* OptionMenu;
  gui::TMenuItem* ResetItem;
  gui::TMenuItem* MessagesItem;
  gui::TMenuItem* HelpMenu;
  gui::TMenuItem* TopicsItem;
  gui::TMenuItem* AboutMeItem;
  gui::TMenuItem* QuitItem;
  gui::TTimer Timer;           // 3000 ms, OnTimer CommencerClick

  // Fields.
  gui::TPanel* QuestionPanel = nullptr;
  void* TrayWindow = nullptr;
  std::unique_ptr<rmIsam> Server;
  GroupRec GroupRecord;
  UserRec UserRecord;
  int AutoSeconds = 0;
  std::unique_ptr<TVTE> Engine;
  std::unique_ptr<TLogerr> Trace;
  // The window's size fixed by CheckDisplayMode.
  int WantedWidth = kDefaultWidth;
  int WantedHeight = kDefaultHeight;

  // Called once the window has been closed (the program then leaves its
  // event loop).
  std::function<void()> OnClosed;

 protected:
  void FormClose() override;
  // The confirmation; an open question is booked and stepped back.
  bool FormCloseQuery() override;
  // Key preview: Esc, and the keys 1 to 6 once the scene has finished.
  bool FormKeyDown(QKeyEvent* e) override;
  // A click on the bubble opens the question's topic.
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent*) override {}   // the scene image covers the client area

 private:
  void Terminate();
  void ApplyOptions();
  void LayOut();
  void PlaceComponents(int width, int height);
  void BindEngine();
  QString Common(uint32_t n);
  // A box of the display check; its modal result.
  int DisplayBox(uint32_t text, uint16_t buttons);
  bool Fetch(const std::string& localPath, const char* remoteName);
  void PrepareCourse();
  void SetupCourseButtons();
  QString QuitCaption();

  bool sceneDone_ = false;   // the question's scene has finished

  int argc_ = 0;
  char** argv_ = nullptr;
  TWinBox* winBox_ = nullptr;
  bool terminated_ = false;
  bool destroyed_ = false;
  bool buttonsPlaced_ = false;
  std::string productBase_;
  QPointer<TWinSplash> splash_;
  std::unique_ptr<scene::ProgramEnv> env_;
  std::unique_ptr<scene::CatalogueTexts> texts_;
  std::unique_ptr<scene::LogerrTrace> engineTrace_;
  std::unique_ptr<sceneui::SceneWindow> sceneWindow_;

 public:
  TWinSplash* Splash() const { return splash_.data(); }
};
