// The course run through the main window: the browser's choice starts it,
// a multiple-choice question is answered with its button and shows its
// bubble, a scene question runs its compiled scene and is answered from a
// pop-up choice, Stop returns to the browser. Pictures of both questions
// are written to the build folder.
#include "app/tests/program_fixture.h"
#include "app/tests/fixture_data.h"

#include <QTest>

#include <sstream>

#include "forms/useroption.h"
#include "forms/usrlist.h"
#include "scene/sprite.h"
#include "scene/vte.h"
#include "tools/scenec/compiler.h"
#include "tools/userdb/entries.h"
#include "tools/userdb/userdb.h"

namespace {

class NullImage : public scene::ObjectImage {
 public:
  int Left() const override { return 0; }
  int Top() const override { return 0; }
  int Width() const override { return 10; }
  int Height() const override { return 10; }
  void SetBounds(int, int, int, int) override {}
  bool Visible() const override { return true; }
  void SetVisible(bool) override {}
  void SetCursor(int) override {}
  void SetHint(const std::string&) override {}
  void SetShowHint(bool) override {}
  void SetMenu(const std::vector<scene::MenuItem>&) override {}
  void SetZoomHandlers(bool) override {}
};

class CourseWindow : public ProgramFixture {
 public:
  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(WriteUserDb(drive_.host("DATA/CHEM/EN"), "group;1;Morning\nuser;1;1;ANNA\n"));
    const std::vector<std::string> questions = {
        "Which gas is heavier than air?", "\nHelium\nArgon\nHydrogen",
        "Y300\n## Helium is lighter than air.\n## Right: argon is heavier than air.\n## Hydrogen is the lightest gas.",
        "K[1100:0100] BR2 PT10 LDE- F1 P0:[-]",
        "Open the valve of the cylinder.", "SCENE", "", "K[1100:0100] BR3 PT10 LDEVALVE F2 P0:[-]",
    };
    StepTexts(questions);
    Texts("MSG/EN/VALVE.MSG", {"VALVE:Look", "", "\nLDE- TPS1 MTXlook\nLDE#3 TPS2 MTXopen\nLDE#1 TPS0 MTXclose",
                               "The valve is open."});
    const scenec::CompileResult scene = scenec::Compile("Suspend 1\n", "VALVE");
    ASSERT_TRUE(scene.ok());
    drive_.write("DATA/LDE/VALVE", std::string(scene.bytes.begin(), scene.bytes.end()));
  }
  void Texts(const std::string& rel, const std::vector<std::string>& texts) {
    std::string bytes;
    ASSERT_NO_FATAL_FAILURE(BuildTextCatalogue(texts, &bytes));
    drive_.write(rel, bytes);
  }
  // Step 1's catalogue, the same texts at levels 1 to 3.
  void StepTexts(const std::vector<std::string>& texts) {
    for (int level = 1; level <= 3; ++level) Texts("MSG/EN/STEP01N" + std::to_string(level) + ".MSG", texts);
  }
  // The learner list's choice of learner 1 of group 1 ("ANNA") reaches the window.
  void ChooseAnna(TKelWin& w) {
    program_->UsrList->Tag = 1 * 256 + 1;
    program_->UsrList->hide();
    gui::SendNotifyMessage(&w, gui::WM_USERCHOSEN);
  }
  // A picture object with a pop-up menu whose item `item` was chosen.
  static Sprite* Choose(TKelWin& w, const std::string& caption, int item) {
    Sprite*& slot = w.Engine->Objects[scene::kTypeBmp][1];
    if (!slot) {
      slot = new Sprite(1);
      slot->Image = std::make_unique<NullImage>();
    }
    slot->Menu = {{caption, true, false, ""}, {"Open", true, false, ""}};
    slot->Image->Tag = item;
    gui::SendNotifyMessage(&w, gui::WM_SCENECHOICE);
    return slot;
  }
  // Lets the engine run the scene's script, for at most five seconds.
  static bool WaitFinished(TKelWin& w) {
    for (int i = 0; i < 500 && !w.SceneDone(); ++i) QTest::qWait(10);
    return w.SceneDone();
  }
};

TEST_F(CourseWindow, AMultipleChoiceAndASceneQuestion) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  TUsrList* browser = program_->UsrList;
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->isVisible());
  EXPECT_EQ(browser->NotifyWindow, &w);

  // The learner chosen in the browser.
  browser->Tag = 1 * 256 + 1;
  browser->hide();
  const size_t boxes = winBoxes_.size();
  gui::SendNotifyMessage(&w, gui::WM_USERCHOSEN);
  ASSERT_EQ(winBoxes_.size(), boxes + 1);
  EXPECT_EQ(winBoxes_.back().text, "EN 4");   // the welcome
  ASSERT_TRUE(w.Panel1->isVisible());
  EXPECT_EQ(w.Label40->Text(), "Which gas is heavier than air?");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(w.AnswerButtons[i]->isVisibleTo(w.Panel1), i < 3) << i;
    EXPECT_EQ(w.AnswerButtons[i]->isEnabled(), i < 3) << i;   // no scene: enabled at once
  }
  EXPECT_EQ(w.AnswerLabels[1]->Text(), "Argon");
  EXPECT_FALSE(w.BitBtn1->isEnabled());
  // The status bar: group, learner, step and level, points; the last panel
  // (the control line for a designer) empty.
  EXPECT_FALSE(w.StatusBar->SimplePanel());
  EXPECT_EQ(w.StatusBar->PanelText(0), "EN 46");
  EXPECT_EQ(w.StatusBar->PanelText(1), "ANNA");
  EXPECT_EQ(w.StatusBar->PanelText(w.StatusBar->PanelCount() - 1), "");

  // Key 2 answers: right, the bubble explains.
  w.activateWindow();
  w.AnswerButtons[0]->setFocus();
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : &w, Qt::Key_2);
  EXPECT_EQ(w.Panel2->Caption(), "EN 68");
  ASSERT_TRUE(w.PanelInfo->isVisible());
  EXPECT_EQ(w.InfoText->Text(), "Right: argon is heavier than air.");
  EXPECT_EQ(w.PanelInfo->y(), 300);
  EXPECT_EQ(w.PanelInfo->x(), (w.Image->width() - w.Panel1->width() - w.PanelInfo->width()) / 2);
  EXPECT_GT(w.PanelInfo->width(), QFontMetrics(w.Label->font()).horizontalAdvance(w.InfoText->Text()));
  EXPECT_TRUE(w.BitBtn1->isEnabled());
  EXPECT_FALSE(w.AnswerButtons[0]->isEnabled());
  EXPECT_EQ(w.UserRecord.Points, 10);
  EXPECT_EQ(w.UserRecord.Level, 2);
  QImage shot = w.grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(oldCwd_ + "/course_multiple_choice.png")));

  // Next: the scene question; its scene runs before it can be answered.
  w.BitBtn1->click();
  EXPECT_EQ(w.Label40->Text(), "Open the valve of the cylinder.");
  EXPECT_FALSE(w.PanelInfo->isVisible());
  for (auto* b : w.AnswerButtons) EXPECT_FALSE(b->isVisibleTo(w.Panel1));
  EXPECT_FALSE(w.SceneDone());
  ASSERT_TRUE(WaitFinished(w));
  EXPECT_FALSE(w.BitBtn1->isEnabled());   // a scene question has no Next
  shot = w.grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(oldCwd_ + "/course_scene_question.png")));

  // A pop-up choice naming answer 3 solves it.
  auto* valve = new Sprite(1);
  valve->Image = std::make_unique<NullImage>();
  valve->Menu = {{"VALVE:Look", true, false, ""}, {"Open", true, false, ""}};
  ASSERT_EQ(w.Engine->Objects[scene::kTypeBmp][1], nullptr);
  w.Engine->Objects[scene::kTypeBmp][1] = valve;
  valve->Image->Tag = 2;
  gui::SendNotifyMessage(&w, gui::WM_SCENECHOICE);
  EXPECT_EQ(valve->Image->Tag, -1);
  EXPECT_EQ(w.UserRecord.Points, 20);
  EXPECT_EQ(w.UserRecord.MaxPoints, 20);
  // Solved: the next question is asked for, and the course has ended.
  EXPECT_EQ(w.UserRecord.ResumeState, -1);
  EXPECT_EQ(winBoxes_.back().text, "EN 61");
  EXPECT_TRUE(browser->isVisible());
  EXPECT_FALSE(w.Panel1->isVisible());
  EXPECT_EQ(drive_.read("DATA/CHEM/EN/HST001.001"), "#F1 E1 Q1 2:2 N1 \r\n#F2 E1 Q2 3:3 N2 \r\n");
}

TEST_F(CourseWindow, StopDuringAQuestionAndClosingAfterwards) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  ChooseAnna(w);
  ASSERT_TRUE(w.Panel1->isVisible());
  // Stop asked and refused: nothing happens.
  answers_ = {gui::mrNo};
  w.BitBtn2->click();
  EXPECT_TRUE(w.Panel1->isVisible());
  EXPECT_EQ(winBoxes_.back().text, "EN 33");
  answers_ = {gui::mrYes};
  w.BitBtn2->click();
  EXPECT_FALSE(w.Panel1->isVisible());
  EXPECT_EQ(program_->UsrList->Tag, -1);
  EXPECT_TRUE(program_->UsrList->isVisible());
  EXPECT_EQ(w.UserRecord.QuestionNo, 0);   // the open question comes again
  // Closing after Stop: the confirmation only.
  const auto before = Files();
  answers_ = {gui::mrYes};
  w.QuitItem->Click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(Files(), before);
}

}  // namespace

namespace {

TEST_F(CourseWindow, ResetOnlyForTheDesignerAndAfterAsking) {
  // A learner in the middle of a course.
  ioIsam t;
  t.Key.SetLayout(1);
  ASSERT_NE(t.Open("T:\\DATA\\CHEM\\EN\\USERS", 2), -1);
  UserRec r = UserRec::Template();
  ASSERT_EQ(t.Start(0, &r, 5), 0);
  ASSERT_EQ(t.Read(&r, 5), 0);
  r.Points = 40;
  r.QuestionNo = 3;
  ASSERT_EQ(t.Rewrite(&r), 0);
  t.Close();
  auto stored = [&] {
    ioIsam u;
    u.Key.SetLayout(1);
    EXPECT_NE(u.Open("T:\\DATA\\CHEM\\EN\\USERS", 2), -1);
    UserRec x = UserRec::Template();
    EXPECT_EQ(u.Start(0, &x, 5), 0);
    EXPECT_EQ(u.Read(&x, 5), 0);
    return x;
  };
  struct Case {
    const char* flags;
    int answer;
    size_t boxes;
    int32_t points;
  } cases[] = {{"Flag=-w", gui::mrYes, 0, 40}, {"Flag=-w -D", gui::mrNo, 1, 40}, {"Flag=-w -D", gui::mrYes, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flags) + " " + std::to_string(c.answer));
    WriteIni({"Language=EN", "IPserv=127.0.0.1", c.flags});
    ASSERT_TRUE(Start());
    Win().Timer.FireNow();   // the window shows its menus
    const size_t before = winBoxes_.size();
    answers_ = {c.answer};
    Win().ResetItem->Click();
    size_t asked = 0;
    for (size_t i = before; i < winBoxes_.size(); ++i) asked += winBoxes_[i].text == "EN 114";
    EXPECT_EQ(asked, c.boxes);
    const UserRec x = stored();
    EXPECT_EQ(x.Points, c.points);
    EXPECT_EQ(x.NameText(), "ANNA");
    program_.reset();
  }
}

}  // namespace

namespace {

TEST_F(CourseWindow, PopUpChoices) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  ChooseAnna(w);
  w.ButtonClick(2);
  w.BitBtn1->click();
  // Before the scene has finished a choice counts for nothing.
  Sprite* s = Choose(w, "VALVE:Look", 2);
  EXPECT_EQ(s->Image->Tag, 2);
  EXPECT_EQ(w.UserRecord.MaxPoints, 10);
  s->Image->Tag = -1;
  ASSERT_TRUE(WaitFinished(w));

  struct Step {
    const char* what;
    std::string caption;
    int item;
    int32_t points, maxPoints, tries;
    const char* box;   // the last box's text
  } steps[] = {
      {"an item beyond the choices is ignored", "VALVE:Look", 4, 10, 10, 0, "EN 4"},
      {"a choice that runs no scene", "VALVE:Look", 1, 10, 10, 0, "EN 4"},
      {"a wrong answer: its box shows the choice's text", "VALVE:Look", 3, 10, 20, 1, "The valve is open."},
      {"a missing tag catalogue: no evaluation", "NOSUCH:Look", 2, 10, 20, 1, "EN 79"},
      {"a name that is not plain", "..\\VALVE:Look", 2, 10, 20, 1, "EN 79"},
      {"the right answer wins the halved points", "VALVE", 2, 15, 20, 0, "EN 61"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    ASSERT_TRUE(WaitFinished(w));
    Sprite* obj = Choose(w, st.caption, st.item);
    if (std::string(st.box) != "EN 61") {
      EXPECT_EQ(obj->Image->Tag, -1);
    }
    EXPECT_EQ(w.UserRecord.Points, st.points);
    EXPECT_EQ(w.UserRecord.MaxPoints, st.maxPoints);
    EXPECT_EQ(w.UserRecord.Tries, st.tries);
    EXPECT_EQ(winBoxes_.back().text, st.box);
  }
  EXPECT_EQ(drive_.read("DATA/CHEM/EN/HST001.001"),
            "#F1 E1 Q1 2:2 N1 \r\n#F2 E1 Q2 3:1 N2 \r\n#F2 E1 Q2 3:3 N1 \r\n");
}

}  // namespace

namespace {

TEST_F(CourseWindow, AutomaticModeAnswersAndStartsAgain) {
  StepTexts({"Only question", "\nA\nB", "", "K[1100:0100] BR1 PT4 LDE- F1 P0:[-]"});
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w -x1"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  EXPECT_EQ(w.Timer.Interval(), 1000);
  EXPECT_FALSE(w.Timer.Enabled());
  program_->UsrList->Tag = 1 * 256 + 1;
  program_->UsrList->hide();
  const size_t boxes = winBoxes_.size();
  gui::SendNotifyMessage(&w, gui::WM_USERCHOSEN);
  EXPECT_EQ(w.Label40->Text(), "Only question");
  EXPECT_TRUE(w.Timer.Enabled());       // the scene's end arms the answer timer
  w.Timer.FireNow();                    // an answer
  EXPECT_EQ(w.UserRecord.MaxPoints, 4);
  EXPECT_TRUE(w.BitBtn1->isEnabled());
  EXPECT_TRUE(w.Timer.Enabled());
  w.Timer.FireNow();                    // Next: the course ends and starts again
  EXPECT_EQ(w.Label40->Text(), "Only question");
  EXPECT_EQ(w.UserRecord.MaxPoints, 0);
  EXPECT_EQ(winBoxes_.size(), boxes);   // no welcome, no closing box
  EXPECT_FALSE(program_->UsrList->isVisible());
  EXPECT_EQ(drive_.read("DATA/CHEM/EN/HST001.001"), "");   // no history in automatic mode
}

}  // namespace

namespace {

TEST_F(CourseWindow, ConfigShowsTheQuestionAgainOrTheNextOne) {
  drive_.write("DATA/FLUID.DAT", "Argon\nHelium\n");   // the dialog's list of gases
  {
    ioIsam t;
    t.Key.SetLayout(1);
    ASSERT_NE(t.Open("T:\\DATA\\CHEM\\EN\\USERS", 2), -1);
    UserRec r = UserRec::Template();
    ASSERT_EQ(t.Start(0, &r, 5), 0);
    ASSERT_EQ(t.Read(&r, 5), 0);
    r.ConfigAllowed = 1;
    ASSERT_EQ(t.Rewrite(&r), 0);
  }
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  ChooseAnna(w);
  EXPECT_TRUE(w.ConfigItem->Visible());
  int shown = 0;
  gui::TForm::SetModalHook([&](gui::TForm& f) {
    if (auto* o = dynamic_cast<TUserOption*>(&f)) {
      ++shown;
      EXPECT_EQ(o->GroupId, 1);
      EXPECT_EQ(o->UserId, 1);
    }
    f.SetModalResult(dynamic_cast<TWinBox*>(&f) ? gui::mrYes : gui::mrOk);
  });
  // An open question: shown again with the new settings.
  w.ConfigItem->Click();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(w.Label40->Text(), "Which gas is heavier than air?");
  EXPECT_EQ(w.UserRecord.QuestionNo, 1);
  EXPECT_EQ(w.Course->Log->Showings[0], 2);
  // An answered multiple-choice question: the next question follows.
  w.ButtonClick(2);
  w.ConfigItem->Click();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(w.Label40->Text(), "Open the valve of the cylinder.");
  // Stop hides the item again.
  w.BitBtn2->click();
  EXPECT_FALSE(w.ConfigItem->Visible());
}

}  // namespace

namespace {

TEST_F(CourseWindow, AnswersWaitForTheSceneAndStopFollowsTheLearnersOptions) {
  StepTexts({"With a scene", "\nA\nB", "", "K[1100:0100] BR1 PT4 LDEVALVE F1 P0:[-]"});
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  EXPECT_TRUE(w.BitBtn2->isEnabled());
  // The learner's option files (laid over by the browser) limit the course.
  AppConfig.Set(kCfgEvaluate, "%s", "1");
  ChooseAnna(w);
  EXPECT_FALSE(w.BitBtn2->isEnabled());
  EXPECT_FALSE(w.SceneDone());
  w.activateWindow();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_1);
  EXPECT_EQ(w.UserRecord.MaxPoints, 0);   // the scene still runs: no answer
  EXPECT_FALSE(w.AnswerButtons[0]->isEnabled());
  ASSERT_TRUE(WaitFinished(w));
  EXPECT_TRUE(w.AnswerButtons[0]->isEnabled());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_1);
  EXPECT_EQ(w.UserRecord.MaxPoints, 4);
  EXPECT_EQ(w.UserRecord.Points, 4);
}

}  // namespace
