#include "app/roadscript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "app/kelwin.h"
#include "app/programclock.h"
#include "forms/usrlist.h"
#include "messages/ui/msgbox.h"
#include "platform/gui/listview.h"
#include "platform/gui/statusbar.h"
#include "scene/vte.h"

namespace {

const char* const kVerbs[] = {"wait",   "learner", "type",   "box",  "answer", "choose", "next",
                              "stop",   "prev",    "status", "shot", "quit",   "clock",  "advance"};

// The seconds of "advance N": 0 up to a day at a time; -1 otherwise.
int64_t AdvanceSeconds(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int64_t n = std::atoll(text.c_str());
  return n <= 86400 ? n : -1;
}

template <class T>
T* Shown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (T* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}

TKelWin* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (TKelWin* k = dynamic_cast<TKelWin*>(w)) return k;
  return nullptr;
}

// Actions posted and not begun yet: the next step waits for them, so that
// a step never overtakes the one before it (the road's timer may fall due
// before a posted action under load).
int postedActions = 0;

// Counts an action from its posting until it begins (or is dropped with
// the object it was posted to).
class Posted {
 public:
  Posted() { ++postedActions; }
  ~Posted() { Begin(); }
  Posted(const Posted&) = delete;
  Posted& operator=(const Posted&) = delete;
  void Begin() {
    if (!begun_) --postedActions;
    begun_ = true;
  }

 private:
  bool begun_ = false;
};

// Actions run from an event of their own: one that opens a dialog returns
// only once the dialog is closed, and the road goes on meanwhile.
void Later(QObject* context, std::function<void()> action) {
  auto posted = std::make_shared<Posted>();
  QTimer::singleShot(0, context, [posted, action = std::move(action)] {
    posted->Begin();
    action();
  });
}

bool Press(QAbstractButton* b) {
  if (!b || !b->isVisible() || !b->isEnabled()) return false;
  Later(b, [b] { b->click(); });
  return true;
}

// The words after a step's verb, one blank between the first and the rest.
std::string Operand(const std::vector<std::string>& args) {
  if (args.empty()) return "";
  return args.size() > 1 ? args[0] + " " + args[1] : args[0];
}

void Say(const std::string& text) {
  std::printf("road: %s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

bool RoadScript::Load(const std::string& path) {
  path_ = path;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "%s:1: error: cannot read the road script\n", path.c_str());
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    Step s;
    s.line = n;
    if (!(words >> s.verb)) continue;
    bool known = false;
    for (const char* v : kVerbs) known = known || s.verb == v;
    if (!known) {
      std::fprintf(stderr, "%s:%d: error: unknown step '%s'\n", path.c_str(), n, s.verb.c_str());
      return false;
    }
    std::string first;
    if (words >> first) {
      s.args.push_back(first);
      std::string rest;
      std::getline(words >> std::ws, rest);
      while (!rest.empty() && rest.back() == ' ') rest.pop_back();
      if (!rest.empty()) s.args.push_back(rest);
    }
    s.text = line;
    while (!s.text.empty() && s.text.back() == ' ') s.text.pop_back();
    int64_t seconds = 0;
    const std::string operand = Operand(s.args);
    if (s.verb == "clock" && !ProgramClock::Parse(operand, &seconds)) {
      std::fprintf(stderr, "%s:%d: error: clock wants a time YYYY-MM-DD HH:MM:SS, not '%s'\n", path.c_str(), n,
                   operand.c_str());
      return false;
    }
    if (s.verb == "advance" && AdvanceSeconds(operand) < 0) {
      std::fprintf(stderr, "%s:%d: error: advance wants seconds from 0 to 86400, not '%s'\n", path.c_str(), n,
                   operand.c_str());
      return false;
    }
    steps_.push_back(s);
  }
  return true;
}

void RoadScript::Start(int seconds) {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
  bound_.setSingleShot(true);
  QObject::connect(&bound_, &QTimer::timeout, this, [this] {
    if (Finished()) {
      std::fprintf(stderr, "%s: error: the program did not end after the road's last step\n",
                   path_.c_str());
    } else {
      const Step& s = steps_[next_];
      QWidget* modal = QApplication::activeModalWidget();
      // The screen as it was, to see what the road waited on.
      if (TKelWin* kel = MainWindow(); kel && !shotDir_.empty())
        kel->grab().save(QString::fromStdString(shotDir_ + "/timeout.png"), "PNG");
      // The dialog's name and its texts, to see what it said.
      std::string shown = modal ? modal->objectName().toStdString() : "none";
      if (modal) {
        shown += " [" + modal->windowTitle().toStdString() + "]";
        for (QLabel* label : modal->findChildren<QLabel*>())
          if (label->isVisible() && !label->text().isEmpty())
            shown += " \"" + label->text().toStdString() + "\"";
      }
      std::fprintf(stderr, "%s:%d: error: timed out at '%s' (dialog shown: %s)\n", path_.c_str(),
                   s.line, s.text.c_str(), shown.c_str());
    }
    std::fflush(stderr);
    std::_Exit(3);
  });
  bound_.start(seconds * 1000);
}

void RoadScript::Tick() {
  if (Finished()) return;
  const Step& s = steps_[next_];
  if (!Try(s)) return;
  Say(s.text);
  ++next_;
  waitUntil_ = 0;
  if (Finished()) timer_.stop();
}

bool RoadScript::Try(const Step& s) {
  if (postedActions > 0) return false;
  const std::string a0 = s.args.empty() ? "" : s.args[0];
  const std::string a1 = s.args.size() > 1 ? s.args[1] : "";
  QWidget* modal = QApplication::activeModalWidget();
  TKelWin* kel = MainWindow();
  if (s.verb == "wait") {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (waitUntil_ == 0) waitUntil_ = now + std::atoll(a0.c_str());
    return now >= waitUntil_;
  }
  if (s.verb == "clock") {
    int64_t seconds = 0;
    ProgramClock::Parse(Operand(s.args), &seconds);
    ProgramClock::Fix(seconds);
    return true;
  }
  if (s.verb == "advance") {
    // The seconds go to what the learner sees once the program is at rest:
    // no dialog, and during a run the question's scene (and any scene a
    // choice ran) ended, so a question the program moves on to by itself
    // is shown first.
    if (modal) return false;
    if (kel && kel->isVisible() && kel->Course && kel->Course->Running() &&
        (!kel->SceneDone() || (kel->Engine && !kel->Engine->IsFinished())))
      return false;
    ProgramClock::Advance(AdvanceSeconds(a0));
    return true;
  }
  if (s.verb == "box") {
    TWinBox* box = dynamic_cast<TWinBox*>(modal);
    if (!box || !box->isVisible()) return false;
    const std::string text = box->Label->text().toStdString();
    if (!a1.empty() && text.find(a1) == std::string::npos) return false;
    Say("box \"" + text + "\"");
    if (a0 == "BitBtn1") return Press(box->BitBtn1);
    if (a0 == "BitBtn3") return Press(box->BitBtn3);
    if (a0 == "BitBtn2") return Press(box->BitBtn2);
    return Press(box->BitBtn2) || Press(box->BitBtn1) || Press(box->BitBtn3);
  }
  if (s.verb == "type") {
    if (!modal || modal->objectName().toStdString() != a0) return false;
    QLineEdit* edit = modal->findChild<QLineEdit*>("Edit");
    QAbstractButton* ok = modal->findChild<QAbstractButton*>("BitBtn1");
    if (!edit || !ok) return false;
    edit->setText(QString::fromStdString(s.text.substr(6 + a0.size())));
    return Press(ok);
  }
  if (modal) return false;  // every other step waits for the dialog to go
  if (s.verb == "learner") {
    TUsrList* list = Shown<TUsrList>();
    if (!list) return false;
    for (int i = 0; i < list->ListView->Count(); ++i) {
      gui::TListItem* item = list->ListView->Item(i);
      bool named = item->Caption().toStdString() == s.text.substr(8);
      for (int k = 0; k < item->SubItemCount(); ++k)
        named = named || item->SubItem(k).toStdString() == s.text.substr(8);
      if (!named) continue;
      list->ListView->SetSelected(item);
      gui::TListView* view = list->ListView;
      Later(view, [view] {
        if (view->OnClick) view->OnClick();
      });
      return true;
    }
    return false;
  }
  if (!kel) return false;
  if (s.verb == "quit") {
    if (!kel->isVisible()) return false;
    Later(kel, [kel] { kel->QuitClick(); });
    return true;
  }
  if (s.verb == "shot") {
    QWidget* w = Shown<TUsrList>();
    if (!w && kel->isVisible()) {
      // During a run, once the question's scene (and any scene a choice
      // ran) has ended, so the picture is the same at every run.
      if (kel->Course && kel->Course->Running() &&
          (!kel->SceneDone() || (kel->Engine && !kel->Engine->IsFinished())))
        return false;
      w = kel;
    }
    if (!w) return false;
    const std::string file = a0[0] == '/' || shotDir_.empty() ? a0 : shotDir_ + "/" + a0;
    if (!w->grab().save(QString::fromStdString(file), "PNG")) {
      std::fprintf(stderr, "%s:%d: error: cannot write %s\n", path_.c_str(), s.line, file.c_str());
      std::_Exit(3);
    }
    return true;
  }
  if (!kel->isVisible()) return false;
  if (s.verb == "answer") {
    const int n = std::atoi(a0.c_str());
    if (n < 1 || n > 6) return false;
    return Press(kel->AnswerButtons[n - 1]);
  }
  if (s.verb == "next") return Press(kel->BitBtn1);
  if (s.verb == "stop") return Press(kel->BitBtn2);
  if (s.verb == "prev") return Press(kel->BitBtn8);
  if (s.verb == "status") {
    const QString want = QString::fromStdString(s.args.empty() ? "" : s.text.substr(7));
    if (kel->StatusBar->SimpleText().contains(want)) return true;
    for (int i = 0; i < 5; ++i)
      if (kel->StatusBar->PanelText(i).contains(want)) return true;
    return false;
  }
  if (s.verb == "choose") {
    // Once the question's scene, and any scene a choice ran, has ended.
    if (!kel->SceneDone() || (kel->Engine && !kel->Engine->IsFinished())) return false;
    const QString want = QString::fromStdString(s.text.substr(7));
    for (QMenu* menu : kel->findChildren<QMenu*>()) {
      if (menu->parent() == nullptr) continue;
      for (QAction* action : menu->actions()) {
        if (action->text() == want && action->isVisible() && action->isEnabled()) {
          // As when the menu opens, then the item is clicked.
          Later(action, [menu, action] {
            emit menu->aboutToShow();
            action->trigger();
          });
          return true;
        }
      }
    }
    return false;
  }
  return false;
}
