// The main window's part of the course run: the way to the user browser,
// the start of a run, the question panel, the answers, the bubble, the
// status bar, Next, Prev, Stop, closing and the menu items around a run.
#include <QKeyEvent>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/commontexts.h"
#include "app/globals.h"
#include "app/kelwin.h"
#include "core/appflags.h"
#include "core/config.h"
#include "core/product.h"
#include "core/syserror.h"
#include "forms/apropos.h"
#include "forms/helpdocs.h"
#include "forms/useroption.h"
#include "forms/usrlist.h"
#include "isam/ioisam.h"
#include "isam/rmisam.h"
#include "messages/tmessages.h"
#include "messages/ui/box_catalogue.h"
#include "messages/ui/msgbox.h"
#include "messages/ui/richtext.h"
#include "messages/ui/sound.h"
#include "messages/tcrypt.h"
#include "app/contentname.h"
#include "forms/plainname.h"
#include "scene/sprite.h"
#include "scene/vte.h"

namespace {

// Carries a learner from the user browser through a run and back, with the Course driver holding
// the state and the window showing it. CommencerClick clears the window and offers the browser,
// and StartCourse hands the shared objects to the driver and starts it. A question's answers stay
// locked until WM_SCENEEND has set sceneDone_; then a button, a key, the timer or a picture in the
// scene supplies the answer. UserRecord is a copy of the driver's User and has to be refreshed
// after driver calls that may change it. Stop, a failed start and the end of a run lead back to
// CommencerClick.
std::string FirstOf(TArray<char*>& column) {
  const char* t = column.Count > 0 ? column.Get(0) : nullptr;
  return t ? t : "";
}

// Puts a text with mark-up into a rich edit: the text goes in, is read back,
// its mark-up parsed by the catalogue and the runs applied.
void ShowMarked(gui::TRichEdit& edit, TMessages& catalogue, const std::string& text) {
  edit.SetText(msgui::ToQt(text));
  std::string back = text;
  // ParseMarkup takes a writable, zero-terminated buffer, so the text is copied and the terminator
  // added by hand.
  std::vector<char> buf(back.begin(), back.end());
  buf.push_back(0);
  const char* plain = catalogue.ParseMarkup(buf.data());
  edit.SetText(msgui::ToQt(plain ? plain : ""));
  ApplyTextAttributes(edit, catalogue);
}

// Splits at each newline and keeps empty lines, so that an index still matches its line: "a\n\nb"
// gives three entries. An empty text gives one empty entry, never an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find('\n', from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

}  // namespace

// --- The scene engine's context files -----------------------------------
bool TKelWin::SaveContext(const std::string& path) { return Engine && Engine->SaveContext(path); }

bool TKelWin::LoadContext(const std::string& path) { return Engine && Engine->LoadContext(path); }

// Drops the first character of the menu caption, whatever it is; the rest titles the stop and
// close questions.
QString TKelWin::QuitCaption() { return QuitItem->Caption().mid(1); }

// A question counts as open while Next is on the panel but still disabled and the run goes on.
// AnswerTaken and SceneEnded end that state by enabling Next, so a change to the button's enabling
// also changes what Stop and Close report to the driver.
bool TKelWin::QuestionOpen() const {
  return BitBtn1->isVisibleTo(Panel1) && !BitBtn1->isEnabled() && Course && Course->Running();
}

void TKelWin::CommencerClick() {
  if (Timer.Enabled()) {
    Timer.SetEnabled(false);
    // Group and user are packed into one number, the user in the low byte: group 2 and user 5 give
    // 517. A Tag of -1 stands for no user chosen.
    if ((AppFlags & kFlagPresetUser) && UserBrowser)
      UserBrowser->Tag = UserRecord.GroupId * 256 + UserRecord.UserId;
    if (AppFlags & kFlagAutomatic) {
      // Automatic mode answers every AutoSeconds seconds; the start-up
      // never lets an interval of 0 through.
      Timer.SetInterval(AutoSeconds * 1000);
      Timer.SetOnTimer([this] { AutoAnswer(); });
    }
    show();
  }
  Panel1->hide();
  PanelInfo->hide();
  StatusBar->SetSimplePanel(true);
  StatusBar->SetSimpleText(QString());
  if (Engine) {
    Engine->Reset();
    Engine->RestoreBackground();
  }
  if (!UserBrowser) return;
  UserBrowser->NotifyWindow = this;
  // An automatic run skips the browser and reports the user at once, provided that neither the
  // preset-user nor the save-context flag is set. Stop and a failed start leave Tag at -1, so
  // after them the browser comes up even in automatic mode.
  if ((AppFlags & kFlagAutomatic) && !(AppFlags & (kFlagPresetUser | kFlagSaveContext)) &&
      UserBrowser->Tag != -1) {
    gui::SendNotifyMessage(this, gui::WM_USERCHOSEN);
  } else if (UserBrowser->isVisible()) {
    // A window already on screen gets no new show event, so its filling is called directly.
    UserBrowser->FormShow();
  } else {
    UserBrowser->show();   // its OnShow fills it, once
  }
}

// Runs before each start, so the driver and the help get the tables, server and catalogue that are
// current now, not those of an earlier run.
void TKelWin::PrepareCourse() {
  if (Help) {
    Help->Common = CommonMessages;
    Help->Trace = Trace.get();
    Help->Box = WinBox();
  }
  CourseDriver& c = *Course;
  c.Common = CommonMessages;
  // CommonKey is signed. Going through uint16_t prevents sign extension: -1 becomes 65535 and not
  // 0xFFFFFFFF.
  c.CommonKey = uint32_t(uint16_t(CommonKey));
  c.GroupTable = GroupTable;
  c.UserTable = UserTable;
  c.HistoryFile = HistoryFile;
  c.Server = Server.get();
  c.ReadOnly = ReadOnlyMedia != 0;
  if (AppProduct) {
    c.ProductName = FirstOf(AppProduct->Name);
    c.DataDir = FirstOf(AppProduct->DataDir);
  }
  // The driver starts from the window's record; StartCourse copies the result back afterwards.
  c.User = UserRecord;
}

void TKelWin::StartCourse() {
  if (!UserBrowser) return;
  PrepareCourse();
  // Stop follows the learner's options, now laid over the program's.
  BitBtn2->setEnabled((AppFlags & kFlagDesigner) || std::atoi(AppConfig.Get(kCfgEvaluate)) == 0);
  const int tag = UserBrowser->Tag;
  if (Engine) Engine->SetBackground(Image->width(), Image->height(), 0xFFFFFF);
  // Cleared before the driver starts, because the first question is shown inside that call and its
  // scene may set the flag again.
  sceneDone_ = false;
  // The driver shows the first question before it returns.
  const bool started = Course->StartCourse(tag);
  UserRecord = Course->User;
  GroupRecord = Course->Group;
  if (!started) {
    // No dead end: the browser comes back.
    UserBrowser->Tag = -1;
    // Tag has to be -1 by now, or automatic mode would report the same user again at once and
    // repeat the failed start.
    CommencerClick();
    return;
  }
  // The run may already be over when StartCourse returns, so Running is asked as well as the
  // learner's right to the options.
  ConfigItem->SetVisible(Course->Running() && UserRecord.ConfigAllowed != 0);
}

// Unlike Stop, this leaves Tag alone, so CommencerClick can send an automatic run straight into
// the next round with the same user.
void TKelWin::RunEnded() {
  UserRecord = Course->User;
  ConfigItem->SetVisible(false);
  CommencerClick();
}

void TKelWin::ShowQuestion(TMessages& catalogue, const QuestionView& view) {
  sceneDone_ = false;
  UserRecord = Course->User;
  // Next stays off until AnswerTaken, or until SceneEnded finds no answer buttons to wait for.
  BitBtn1->setEnabled(false);
  BitBtn5->setEnabled(false);
  // Going back needs an earlier question and a step not below the one the learner started from.
  const bool prev = UserRecord.QuestionNo > 1 && UserRecord.Step >= UserRecord.StartStep;
  BitBtn8->setEnabled(prev);
  BitBtn9->setEnabled(prev);
  PanelInfo->hide();
  Panel2->SetCaption(QString());
  for (int i = 0; i < 6; ++i) {
    AnswerLabels[i]->hide();
    AnswerButtons[i]->hide();
    // Only the designer may answer while the scene still plays; for others SceneEnded enables the
    // visible buttons.
    AnswerButtons[i]->setEnabled(AppFlags & kFlagDesigner);
  }
  ShowMarked(*Label40, catalogue, view.Text);
  if (view.MultipleChoice) {
    // There are six labels and buttons, so further answers are not shown. Without multiple choice
    // all of them stay hidden, which SceneEnded takes as the sign to offer Next.
    for (size_t k = 0; k < view.Answers.size() && k < 6; ++k) {
      ShowMarked(*AnswerLabels[k], catalogue, view.Answers[k]);
      AnswerLabels[k]->show();
      AnswerButtons[k]->show();
    }
  }
  Panel1->show();
}

void TKelWin::RunScene(const std::string& name) {
  // Answers wait for this script's WM_SCENEEND.
  sceneDone_ = false;
  // With nothing to play the end message is sent all the same, since SceneEnded is what unlocks
  // the answers.
  if (!Engine || name == "-" || (AppFlags & kFlagNoScenes)) {
    gui::SendNotifyMessage(this, gui::WM_SCENEEND);
    return;
  }
  // A script that does not start will not report its end, so the message is sent here; otherwise
  // the question would stay locked.
  if (!Engine->RunScript(name, -1)) gui::SendNotifyMessage(this, gui::WM_SCENEEND);
}

void TKelWin::SceneEnded() {
  sceneDone_ = true;
  // isVisibleTo also counts the panel as shown while the main window itself is hidden, where
  // isVisible alone would say no.
  if (Panel1->isVisible() || Panel1->isVisibleTo(this)) {
    bool any = false;
    for (auto* b : AnswerButtons) {
      b->setEnabled(b->isVisibleTo(Panel1));
      any = any || b->isVisibleTo(Panel1);
    }
    if (any) {
      AnswerButtons[0]->setFocus();
    } else {
      // No answer buttons: Next is offered only in question mode 0 of a live run, otherwise the
      // focus goes to Stop.
      const bool next = UserRecord.QuestionMode == 0 && Course->Running();
      BitBtn1->setEnabled(next);
      BitBtn5->setEnabled(next);
      if (next)
        BitBtn1->setFocus();
      else
        BitBtn2->setFocus();
    }
  }
  // Starts one wait of the automatic mode; AutoAnswer switches the timer off again when it fires.
  if (AppFlags & kFlagAutomatic) Timer.SetEnabled(true);
}

// Answers are numbered from 1 to 6. The number must be in the question before EvaluateAnswer runs,
// and a click outside a run is ignored.
void TKelWin::ButtonClick(int tag) {
  if (!Course->Running() || tag < 1 || tag > 6) return;
  Course->Question.ChosenAnswer = tag;
  Course->EvaluateAnswer();
  UserRecord = Course->User;
}

void TKelWin::AnswerTaken() {
  UserRecord = Course->User;
  // Locks the answers so that the same question is not answered twice; the designer keeps them.
  for (auto* b : AnswerButtons) b->setEnabled(AppFlags & kFlagDesigner);
  BitBtn1->setEnabled(true);
  BitBtn5->setEnabled(true);
  BitBtn1->setFocus();
  // Next is enabled by now, so at the coming tick AutoAnswer moves on instead of answering again.
  if (AppFlags & kFlagAutomatic) Timer.SetEnabled(true);
}

// The number counts from 1, so 3 reddens AnswerLabels[2]. A number outside 1 to 6 marks nothing
// but still locks the buttons.
void TKelWin::MarkAnswer(int d) {
  for (auto* b : AnswerButtons) b->setEnabled(AppFlags & kFlagDesigner);
  if (d < 1 || d > 6) return;
  QTextCursor cursor(AnswerLabels[d - 1]->document());
  cursor.select(QTextCursor::Document);
  QTextCharFormat red;
  red.setForeground(QColor(255, 0, 0));
  // Merging changes only the text colour, so bold and other mark-up in the answer survive.
  cursor.mergeCharFormat(red);
}

void TKelWin::ResultLine(const std::string& text, uint32_t colour) {
  QPalette p = Panel2->palette();
  // The colour has red in its low byte, then green, then blue: 0x0000FF is pure red and 0x008000 a
  // medium green.
  p.setColor(QPalette::WindowText, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  Panel2->setPalette(p);
  Panel2->SetCaption(msgui::ToQt(text));
}

// The message is whatever Label shows at the moment, for example the question SceneChoice put
// there; the detail is added for the designer only.
void TKelWin::SceneBox(const std::string& caption, int icon, const std::string& detail) {
  std::string text = Label->Caption().toStdString();
  if (AppFlags & kFlagDesigner) text += detail;
  TWinBox box(this);
  box.Silent = true;
  box.MessageBox(text.c_str(), caption.c_str(), 3, uint16_t(icon));
}

int32_t TKelWin::Measurements() { return Engine ? Engine->MeasureCount : 0; }

void TKelWin::ShowExplanation(TMessages& catalogue, const std::string& text, const std::string& position) {
  if (text.empty()) return;
  ShowMarked(*InfoText, catalogue, text);
  // The text is read back from the edit, so the bubble is measured without the mark-up.
  ShowBubble(InfoText->Text(), position);
  ApplyTextAttributes(*InfoText, catalogue);
  // The hand shows that a click leads to a help topic, which eventFilter opens; a topic of "-"
  // means there is none.
  InfoText->viewport()->setCursor(std::strcmp(Course->Question.Topic, "-") == 0 ? Qt::ArrowCursor
                                                                                : Qt::PointingHandCursor);
}

void TKelWin::ShowBubble(const QString& text, const std::string& position) {
  if (text.isEmpty()) return;
  const QStringList lines = text.split('\n');
  int x = 0, y = 0, w = 0;
  if (!position.empty()) {
    // The fullest form is tried first: "X10 Y20 W300", then "X10 Y20", then "Y20". A failed
    // attempt may already have stored some numbers, hence the clearing in between. Zero means that
    // the value was not given.
    if (std::sscanf(position.c_str(), "X%d Y%d W%d", &x, &y, &w) != 3) {
      x = y = w = 0;
      if (std::sscanf(position.c_str(), "X%d Y%d", &x, &y) != 2) {
        x = y = 0;
        std::sscanf(position.c_str(), "Y%d", &y);
      }
    }
  }
  const int lineHeight = QFontMetrics(InfoText->font()).height();
  if (y != 0) PanelInfo->move(PanelInfo->x(), y);
  int width = w;
  // Allows one spare line and 18 percent for spacing: three lines of 20 pixels give 4 * 20 * 1.18,
  // cut to 94.
  int height = int((lines.size() + 1) * lineHeight * 1.18);
  const int offset = InfoText->x();
  const QFontMetrics metrics(Label->font());
  for (const QString& line : lines) {
    const int lw = metrics.horizontalAdvance(line);
    // Without a given width the bubble grows to its longest line plus five margins: a line of 100
    // pixels with a margin of 8 needs 140. With a given width, each line too long for it adds one
    // line of height, however often it wraps.
    if (w == 0 && width < lw + 5 * offset) width = lw + 5 * offset;
    if (width - 5 * offset < lw) height += lineHeight;
  }
  // Without an X the bubble is centred in the picture's width less the question panel's: 800 - 200
  // - 300 leaves 300, so it starts at 150.
  const int left = x != 0 ? x : (Image->width() - Panel1->width() - width) / 2;
  PanelInfo->setGeometry(left, PanelInfo->y(), width, height);
  InfoText->setGeometry(offset, InfoText->y(), width - 2 * offset, height - 2 * InfoText->y());
  PanelInfo->show();
  PanelInfo->raise();
  PanelInfo->repaint();
  InfoText->repaint();
}

// Leaves the simple mode that StatusText and CommencerClick switch on, since the separate panels
// do not show in it.
void TKelWin::ShowStatus(const std::string& text) {
  StatusBar->SetSimplePanel(false);
  UserRecord = Course->User;
  const CourseDriver& c = *Course;
  auto common = [](uint32_t n, auto... args) -> QString {
    const char* t = CommonMessages ? CommonMessages->GetText(n, args...) : nullptr;
    return msgui::ToQt(t ? t : "");
  };
  std::vector<QString> panels;
  panels.push_back(common(46, c.Group.NameText().c_str()));
  panels.push_back(msgui::ToQt(c.User.NameText()));
  panels.push_back(common(55, int(c.User.Step), int(c.User.Level)));
  // The designer has one panel more, which FormCreate added to the status bar.
  if (AppFlags & kFlagDesigner) panels.push_back(common(58, int(c.User.QuestionNo), int(c.Question.StepQuestions)));
  // Full points show as 99.9 and 40 of 80 as 49.95. A maximum of zero gives 0 and avoids the
  // division.
  const float pct = c.User.MaxPoints ? float(c.User.Points * 99.9 / c.User.MaxPoints) : 0.0f;
  panels.push_back(common(57, int(c.User.Points), double(pct)));
  const QFontMetrics metrics(StatusBar->font());
  // Stops one short of the last panel, which is kept for the text passed in.
  for (size_t i = 0; i < panels.size() && int(i) < StatusBar->PanelCount() - 1; ++i) {
    StatusBar->SetPanelText(int(i), panels[i]);
    StatusBar->SetPanelWidth(int(i), metrics.horizontalAdvance(panels[i]) + 40);
  }
  StatusBar->SetPanelText(StatusBar->PanelCount() - 1, msgui::ToQt(text));
}

void TKelWin::StatusText(const std::string& text) {
  StatusBar->SetSimplePanel(true);
  StatusBar->SetSimpleText(msgui::ToQt(text));
  // Painted at once, so the text appears even if the caller goes on working without returning to
  // the event loop.
  StatusBar->repaint();
}

// Uses the shared box if there is one, else one made for this call. Callers compare the result
// with the gui::mr values.
int TKelWin::Box(const std::string& text, const std::string& caption, int buttons, int icon) {
  if (WinBox()) return WinBox()->MessageBox(text.c_str(), caption.c_str(), uint16_t(buttons), uint16_t(icon));
  TWinBox box(this);
  return box.MessageBox(text.c_str(), caption.c_str(), uint16_t(buttons), uint16_t(icon));
}

void TKelWin::SystemBox(const std::string& text, int code) { SystemErrorBox(text.c_str(), code); }

void TKelWin::Sound(int number) { PlaySoundNumber(uint32_t(number), snd::SND_ASYNC); }

void TKelWin::TraceLine(const std::string& line) {
  // The line goes through "%s" so that a percent sign in it is written as it is and not read as a
  // format.
  if ((AppFlags & kFlagTrace) && Trace && Trace->IsOpen) Trace->Printf("%s", line.c_str());
}

// The help viewer is closed even when there is no engine to reset.
void TKelWin::ResetScene() {
  if (Help) Help->CloseViewer(Course->Question.Topic);
  if (!Engine) return;
  Engine->Reset();
  Engine->SetBackground(Image->width(), Image->height(), 0xFFFFFF);
}

void TKelWin::SceneChoice() {
  if (!Engine || !sceneDone_ || !Course->Running()) return;
  CourseDriver& c = *Course;
  bool evaluate = false;
  for (Sprite* s : Engine->Objects[scene::kTypeBmp]) {
    // A positive Tag on a sprite's image is the menu item picked. Entry 0 never counts as a
    // choice, because its caption names the catalogue.
    if (!s || !s->Image || s->Image->Tag <= 0 || s->Menu.empty()) continue;
    const int item = s->Image->Tag;
    // Marks the choice as used, so the next call does not take it again.
    s->Image->Tag = -1;
    const std::string first = s->Menu[0].caption;
    // The catalogue's name is the part before the colon, so "door:open" gives "door"; without a
    // colon the whole caption is used.
    const std::string name = first.substr(0, first.find(':'));
    const std::string path =
        "MSG\\" + std::string(AppConfig.Get(kCfgLanguage)) + "\\" + ContentDirectory() + name + ".MSG";
    std::unique_ptr<TMessages> cat;
    // The name becomes part of a path, so one that is not plain or is longer than 20 characters is
    // never opened and ends in the same message as a catalogue that does not load.
    if (IsPlainName(name) && name.size() <= 20) {
      cat = std::make_unique<TMessages>(path.c_str(), 0);
      if (cat->Status != kMsgOpen) cat.reset();
    }
    if (!cat) {
      const char* t = CommonMessages ? CommonMessages->GetText(79, path.c_str()) : "";
      const std::string text = t ? t : "";
      const char* cap = CommonMessages ? CommonMessages->GetText(76) : "";
      Box(text, cap ? cap : "", 3, 16);
      continue;
    }
    cat->CheckModulus = uint32_t(ScramblerKey());
    // These catalogues are read with the key of the COMMON catalogue, so it has to be set before
    // the first GetText.
    cat->Key = uint32_t(uint16_t(CommonKey));
    cat->Verbose = (AppFlags & kFlagDesigner) ? 1 : 0;
    const char* m3 = cat->GetText(3);
    const std::string question = m3 ? m3 : "";
    ShowMarked(*Label40, *cat, question);
    const char* m2 = cat->GetText(2);
    // Text 2 holds one line per menu entry, picked by the entry's own index; with three lines,
    // items 1 and 2 can be chosen.
    const std::vector<std::string> lines = Lines(m2 ? m2 : "");
    if (item >= int(lines.size())) continue;   // beyond the choices: ignored
    // Only this choice is evaluated, never an earlier one.
    std::snprintf(c.Question.Scene, sizeof c.Question.Scene, "-");
    std::snprintf(c.Question.ChoiceText, sizeof c.Question.ChoiceText, "-");
    const std::string& line = lines[size_t(item)];
    if (!line.empty()) {
      char scene[22] = "-", text[22] = "-";
      int points = 0;
      // "LDE#3 TPS5 MTXhint" gives the scene "#3", 5 points and the text "hint". Up to 21
      // characters are read though only 20 are allowed, so an overlong word shows by its length
      // and is refused instead of being used cut short.
      const int n = std::sscanf(line.c_str(), "LDE%21s TPS%d MTX%21s", scene, &points, text);
      // A scene of "#" followed by digits alone is an answer number, not a script.
      const bool answer = scene[0] == '#' && scene[1] && std::strspn(scene + 1, "0123456789") == std::strlen(scene + 1);
      if (n >= 1 && std::strlen(scene) <= 20 && (answer || IsContentName(scene)))
        std::memcpy(c.Question.Scene, scene, sizeof c.Question.Scene);
      // Points add up over the choices of a question, while scene and text replace the former
      // ones.
      if (n >= 2) c.Question.ChoicePoints += points;
      if (n >= 3 && std::strlen(text) <= 20) std::memcpy(c.Question.ChoiceText, text, sizeof c.Question.ChoiceText);
    }
    for (gui::TBitBtn* b : {BitBtn3, BitBtn4, BitBtn7}) b->setEnabled(AppFlags & kFlagDesigner);
    ChooseMenuScript(first, c.Question.Scene);
    if (c.Question.Scene[0] == '#') {
      int n = 0;
      // For "#3" the chosen answer is 3. The evaluation waits until the loop is done and happens
      // once, with the last number found.
      if (std::sscanf(c.Question.Scene, "#%d", &n) == 1) {
        c.Question.ChosenAnswer = n;
        Label->SetCaption(msgui::ToQt(question));
        evaluate = true;
      }
    } else {
      RunScene(c.Question.Scene);
    }
  }
  if (evaluate) {
    c.EvaluateAnswer();
    UserRecord = c.User;
  }
}

bool TKelWin::FormKeyDown(QKeyEvent* e) {
  // The answers wait for the question's scene to finish (WM_SCENEEND);
  // before any scene ran there is nothing to answer.
  if (!sceneDone_) return false;
  const int key = e->key();
  if (key == Qt::Key_Escape) {
    // Escape does only what Stop would be allowed to do: it stops the run if a stop button is
    // showing and otherwise closes the window. With Stop disabled it does nothing.
    if (BitBtn2->isEnabled()) {
      if (BitBtn2->isVisibleTo(this) || BitBtn6->isVisibleTo(this))
        BitBtn2Click();
      else
        Close();
    }
  } else if (key >= Qt::Key_1 && key <= Qt::Key_6) {
    // The digit keys have consecutive codes, so key 3 is button index 2 and answer 3. Hidden or
    // locked buttons do not react.
    gui::TBitBtn* b = AnswerButtons[key - Qt::Key_1];
    if (b->isVisibleTo(Panel1) && b->isEnabled()) ButtonClick(key - Qt::Key_1 + 1);
  }
  return false;
}

void TKelWin::AutoAnswer() {
  Timer.SetEnabled(false);
  if (BitBtn1->isEnabled()) {
    BitBtn1Click();
    return;
  }
  int v = 0;
  for (auto* b : AnswerButtons) v += b->isVisibleTo(Panel1) ? 1 : 0;
  // ShowQuestion fills the buttons from the first one on, so four visible buttons give an answer
  // from 1 to 4. With none visible, answer 1 is sent.
  const int r = v ? std::rand() % v : 0;
  ButtonClick(r + 1);
}

void TKelWin::BitBtn1Click() {
  if (!Course->Running()) return;
  // The viewer is closed first, while the driver still holds the topic of the question being left.
  if (Help) Help->CloseViewer(Course->Question.Topic);
  Course->NextQuestion();
  UserRecord = Course->User;
}

void TKelWin::BitBtn8Click() {
  if (!Course->Running()) return;
  // The tries are cleared in the driver's record; in UserRecord the change would be lost, as that
  // copy is overwritten below.
  Course->User.Tries = 0;
  Course->StepBack(2, true);
  UserRecord = Course->User;
}

void TKelWin::BitBtn2Click() {
  if (Help) Help->CloseViewer(Course->Question.Topic);
  if (Box(CommonMessages ? CommonMessages->GetText(33) : "", QuitCaption().toStdString(), 8, 32) != gui::mrYes)
    return;
  PlaySoundNumber(18, snd::SND_ASYNC);
  // QuestionOpen is asked before Stop does its work, since its answer depends on the run still
  // going.
  Course->Stop(QuestionOpen());
  UserRecord = Course->User;
  // With -1 CommencerClick brings up the browser instead of starting the same user again.
  if (UserBrowser) UserBrowser->Tag = -1;
  ConfigItem->SetVisible(false);
  CommencerClick();
}

bool TKelWin::FormCloseQuery() {
  // ApplicationTag is 0 until FormCreate has finished, so a start-up that breaks off closes
  // without a question.
  if (ApplicationTag == 0 || !CommonMessages) return true;
  if (Box(CommonMessages->GetText(32), QuitCaption().toStdString(), 8, 32) != gui::mrYes) return false;
  // Without a chosen user there is no run to close.
  if (!UserBrowser || UserBrowser->Tag == -1) return true;
  Course->Close(QuestionOpen());
  UserRecord = Course->User;
  return true;
}

void TKelWin::FormClose() {
  if (Help && Course) Help->CloseViewer(Course->Question.Topic);
  const std::string sound = Common(kTxtCloseSound).toStdString();
  // The catalogue's text is used as a file name only if it qualifies as one. The sound plays
  // asynchronously, so closing does not wait for it.
  if (IsContentName(sound)) PlaySoundFile(sound.c_str(), snd::SND_ASYNC);
  if (OnClosed) OnClosed();
}

void TKelWin::ConfigClick() {
  if (!UserOptions || !Course->Running()) return;
  UserOptions->Common = CommonMessages;
  UserOptions->GroupId = UserRecord.GroupId;
  UserOptions->UserId = UserRecord.UserId;
  UserOptions->UserDir = Course->UserDir();
  UserOptions->ReadOnlyMedia = ReadOnlyMedia != 0;
  if (UserOptions->ShowModal() != gui::mrOk) return;
  // Next enabled while the first answer shows means that a multiple-choice question has been
  // answered; this case steps back by 0, the others by 1.
  if (BitBtn1->isEnabled() && AnswerLabels[0]->isVisibleTo(Panel1))
    Course->StepBack(0, true);
  else
    Course->StepBack(1, true);
  UserRecord = Course->User;
}

void TKelWin::ResetClick() {
  // The designer's command, and only after a confirmation.
  if (!(AppFlags & kFlagDesigner) || !AppProduct || !CommonMessages) return;
  if (Box(CommonMessages->GetText(kTxtResetConfirm), Common(kTxtReset).toStdString(), 8, 32) != gui::mrYes)
    return;
  std::string base = FirstOf(AppProduct->FileName);
  const size_t dot = base.rfind('.');
  // Cuts the extension, so "course.dat" becomes "course"; a name without a dot stays whole.
  if (dot != std::string::npos) base.resize(dot);
  char path[600];
  std::snprintf(path, sizeof path, NameTable[35], FirstOf(AppProduct->DataDir).c_str(), base.c_str(),
                AppConfig.Get(kCfgLanguage));
  ioIsam users;
  users.Key.SetLayout(0);
  if (users.Open(path, 2) < 0) return;
  UserRec first = UserRec::Template();
  first.UserId = 1;
  if (users.Start(0, &first, 7) < 0 || users.Read(&first, 7) < 0) return;
  // Starts from an empty template and carries over only the two numbers and the name, so all other
  // fields of the record fall back to their initial values.
  UserRec fresh = UserRec::Template();
  fresh.UserId = first.UserId;
  fresh.GroupId = first.GroupId;
  std::memcpy(fresh.Name, first.Name, sizeof fresh.Name);
  users.Rewrite(&fresh);
  users.Close();
  // An open browser would go on showing the old record, so it is filled again.
  if (UserBrowser && UserBrowser->isVisible()) UserBrowser->FormShow();
}

void TKelWin::TopicsClick() {
  if (!Help) return;
  // The topics can be opened before a run has started, so the help gets its links here as well as
  // in PrepareCourse.
  Help->Common = CommonMessages;
  Help->Trace = Trace.get();
  Help->Box = WinBox();
  Help->TopicsClick();
}

void TKelWin::AboutMeClick() {
  if (About && CommonMessages) ::AboutMeClick(*About, *CommonMessages);
}

bool TKelWin::eventFilter(QObject* watched, QEvent* e) {
  if (watched == InfoText->viewport() && e->type() == QEvent::MouseButtonPress && Help && Course)
    Help->InfoTextMouseDown(Course->Question.Topic);
  // The click is passed on even when the help has handled it, so the edit still behaves as usual.
  return gui::TForm::eventFilter(watched, e);
}
