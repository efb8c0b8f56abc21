// Choosing a learner in the browser: the record, the option files, the
// identity or a confirmation, the password, and the message to the main
// window.
#include "forms/tests/browser_fixture.h"

#include <QTest>

namespace {

using Choice = BrowserFixture;

// Group 5, learner 3 (with a password when asked for), and option files
// for both over the program's own values.
void MakeLearner(BrowserFixture& f, const std::string& more = "") {
  f.MakeTables("group;5;Evening\nuser;5;3;CLEO" + more + "\n");
  f.WriteTableFile("INI.005", "Gaz=GROUPGAS\r\nUnit=GROUPUNIT\r\n");
  f.WriteTableFile("INI003.005", "Unit=USERUNIT\n\nSymbol=USERSYMBOL\n");
  AppConfig.Set(kCfgGaz, "%s", "BASEGAS");
  AppConfig.Set(kCfgUnit, "%s", "BASEUNIT");
  AppConfig.Set(kCfgSymbol, "%s", "");
}

void ExpectBaseline() {
  EXPECT_STREQ(AppConfig.Get(kCfgGaz), "BASEGAS");
  EXPECT_STREQ(AppConfig.Get(kCfgUnit), "BASEUNIT");
  EXPECT_STREQ(AppConfig.Get(kCfgSymbol), "");
}

void ExpectLearnersValues() {
  EXPECT_STREQ(AppConfig.Get(kCfgGaz), "GROUPGAS");   // CR LF read as LF
  EXPECT_STREQ(AppConfig.Get(kCfgUnit), "USERUNIT");  // the learner's over the group's
  EXPECT_STREQ(AppConfig.Get(kCfgSymbol), "USERSYMBOL");
}

TEST_F(Choice, YesSendsGroupTimes256PlusUser) {
  MakeLearner(*this);
  const auto files = TableFiles();
  ShowBrowser();
  AnswerBox(gui::mrYes);
  Choose();
  EXPECT_EQ(TableFiles(), files);   // tables and option files only read
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].form, "box");
  EXPECT_EQ(shown_[0].text, "Are you CLEO?");
  EXPECT_EQ(shown_[0].caption, "Evening");
  EXPECT_EQ(shown_[0].buttons, 2);
  ASSERT_EQ(main_.messages, std::vector<int>{gui::WM_USERCHOSEN});
  EXPECT_EQ(main_.tags, std::vector<int32_t>{5 * 256 + 3});
  EXPECT_EQ(main_.visible, std::vector<bool>{false});  // hidden before the message
  EXPECT_EQ(browser_->Tag, 1283);
  ExpectLearnersValues();
}

TEST_F(Choice, NoLeavesTheProgramsOwnValues) {
  MakeLearner(*this);
  ShowBrowser();
  AnswerBox(gui::mrNo);
  Choose();
  EXPECT_TRUE(main_.messages.empty());
  EXPECT_EQ(browser_->Tag, -1);
  EXPECT_TRUE(browser_->isVisible());
  ExpectBaseline();

  // Confirmed, then another learner not confirmed: the first learner's
  // values do not stay either.
  AnswerBox(gui::mrYes);
  Choose();
  ExpectLearnersValues();
  browser_->show();
  AppConfig.Set(kCfgLanguage, "%s", "EN");      // untouched: still the program's
  AppConfig.Set(kCfgDirectory, "%s", "MENU");   // changed from outside since
  WriteTableFile("INI.005", "");
  WriteTableFile("INI003.005", "");
  AnswerBox(gui::mrNo);
  Choose();
  ExpectBaseline();
  EXPECT_STREQ(AppConfig.Get(kCfgDirectory), "MENU");
}

TEST_F(Choice, DesignerSeesTheValuesRead) {
  AppFlags = kFlagDesigner;
  MakeLearner(*this);
  ShowBrowser();
  AnswerBox(gui::mrOk);
  AnswerBox(gui::mrNo);
  Choose();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].caption, "Details");
  EXPECT_EQ(shown_[0].text,
            "grp: T:\\DATA\\CHEM\\EN\\INI.005\nusr: T:\\DATA\\CHEM\\EN\\INI003.005\n"
            "lang: EN\ngaz: GROUPGAS\nunit: USERUNIT\nsymb: USERSYMBOL\ndir: \nstart: \nrand: ");
  EXPECT_EQ(shown_[1].text, "Are you CLEO?");
}

TEST_F(Choice, OptionFilesMissingOrWithOverLongLines) {
  MakeTables("group;5;Evening\nuser;5;3;CLEO\n");
  const std::string longValue(5000, 'x');
  WriteTableFile("INI.005", "Random=" + longValue + "\nnot a key\n" + std::string(3000, '=') +
                                "\nStart=7");
  AppFlags = kFlagDesigner;
  ShowBrowser();
  AnswerBox(gui::mrOk);
  AnswerBox(gui::mrYes);
  Choose();
  EXPECT_EQ(std::string(AppConfig.Get(kCfgRandom)), longValue);
  EXPECT_STREQ(AppConfig.Get(kCfgStart), "7");  // a last line without its line end
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_[0].text.rfind("grp: T:\\DATA\\CHEM\\EN\\INI.005\nlang: EN\n", 0), 0u);
  EXPECT_EQ(main_.tags, std::vector<int32_t>{1283});
}

TEST_F(Choice, IdentityMismatchKeepsTheDialogOpen) {
  MakeLearner(*this);
  WriteTableFile("INI.005", "CheckID=1\nGaz=GROUPGAS\n");  // asked for by the group's file
  ShowBrowser();
  bool stayed = false;
  int resultAfterMismatch = -1;
  AnswerDialog([&](gui::TForm& f) {
    EXPECT_EQ(f.windowTitle(), "Who are you?");
    EXPECT_EQ(f.findChild<gui::TLabel*>("Label")->Caption(), "Type your name");
    TypeAndOk(f, "cleopatra");
    stayed = f.isVisible();
    resultAfterMismatch = f.ModalResult();
    TypeAndOk(f, "cleo");   // shown and kept as CLEO
  });
  AnswerBox(gui::mrOk);     // the wrong-identity box
  Choose();
  EXPECT_TRUE(stayed);
  EXPECT_EQ(resultAfterMismatch, gui::mrNone);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].form, "box");
  EXPECT_EQ(shown_[1].text, "That is not your name");
  EXPECT_EQ(shown_[1].caption, "Identity");
  EXPECT_EQ(main_.tags, std::vector<int32_t>{1283});
  EXPECT_STREQ(AppConfig.Get(kCfgGaz), "GROUPGAS");
}

TEST_F(Choice, IdentityCancelledLeavesTheProgramsOwnValues) {
  MakeLearner(*this);
  WriteTableFile("INI003.005", "CheckID=1\nUnit=USERUNIT\n");
  ShowBrowser();
  AnswerDialog([](gui::TForm& f) { f.findChild<gui::TBitBtn*>("BitBtn2")->click(); });
  Choose();
  EXPECT_TRUE(main_.messages.empty());
  ExpectBaseline();
  EXPECT_STREQ(AppConfig.Get(kCfgCheckID), "");
}

// The identity dialog on its own: names stored in any case, the length
// limit.
TEST_F(Choice, IdentityDialogRows) {
  struct Row {
    const char* stored;
    QString typed;
    int32_t result;
  };
  const Row rows[] = {
      {"CLEO", "CLEO", gui::mrYes},
      {"CLEO", "cleo", gui::mrYes},
      {"Cleo Dupont", "cleo dupont", gui::mrYes},   // lower case stored
      {"CLEO", "CLEOX", gui::mrNo},
      {"ABCDEFGHIJKLMNOPQRST", "abcdefghijklmnopqrst", gui::mrYes},        // 20: the most typed
      {"ABCDEFGHIJKLMNOPQRSTU", "abcdefghijklmnopqrstu", gui::mrNo},       // 21: cut to 20
  };
  MakeBrowser();
  TEditView& dialog = dialogs_->identity;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    UserRec rec = UserRec::Template();
    ASSERT_TRUE(PutField(rec.Name, sizeof rec.Name, r.stored));
    QString seen;
    int boxes = 0;
    gui::ScopedModalHook hook([&](gui::TForm& f) {
      if (dynamic_cast<TWinBox*>(&f)) {
        ++boxes;
        f.SetModalResult(gui::mrOk);
        return;
      }
      TypeAndOk(f, r.typed);
      seen = dialog.Edit->Text();
      if (f.isVisible()) f.findChild<gui::TBitBtn*>("BitBtn2")->click();
    });
    EXPECT_EQ(dialog.Execute(&rec), r.result);
    EXPECT_EQ(seen, r.typed.toUpper().left(TEditView::kMaxName));
    EXPECT_EQ(boxes, r.result == gui::mrYes ? 0 : 1);
    EXPECT_EQ(dialog.UserRecord, &rec);
  }
}

TEST_F(Choice, PasswordRightWrongAndCancelled) {
  struct Row {
    const char* what;
    std::function<void(gui::TForm&)> act;
    bool sent;
    bool wrongBox;
  };
  const Row rows[] = {
      {"right, with blanks and lower case", [](gui::TForm& f) { TypeAndOk(f, "  tulip \t"); },
       true, false},
      {"wrong", [](gui::TForm& f) { TypeAndOk(f, "tulips"); }, false, true},
      {"cancelled",
       [](gui::TForm& f) { f.findChild<gui::TBitBtn*>("BitBtn2")->click(); }, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(tableDir_);
    std::filesystem::create_directories(tableDir_);
    MakeLearner(*this, ";Password=tulip");
    main_.messages.clear();
    main_.tags.clear();
    shown_.clear();
    ShowBrowser();
    AnswerBox(gui::mrYes);
    AnswerDialog(r.act);
    if (r.wrongBox) AnswerBox(gui::mrCancel);
    Choose();
    ASSERT_GE(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].form, "Passwd");
    EXPECT_EQ(shown_[1].caption, "Password");
    EXPECT_EQ(main_.messages.size(), r.sent ? 1u : 0u);
    if (r.sent) {
      EXPECT_EQ(main_.tags, std::vector<int32_t>{1283});
      ExpectLearnersValues();
    } else {
      EXPECT_EQ(browser_->Tag, -1);
      ExpectBaseline();
    }
    ASSERT_EQ(shown_.size(), r.wrongBox ? 3u : 2u);
    if (r.wrongBox) {
      EXPECT_EQ(shown_[2].text, "Wrong password");
      EXPECT_EQ(shown_[2].caption, "Password");
      EXPECT_EQ(shown_[2].buttons, 1);
    }
    browser_.reset();
    groups_.Close();
    users_.Close();
  }
}

TEST_F(Choice, NoPasswordNoDialog) {
  MakeLearner(*this);
  ShowBrowser();
  AnswerBox(gui::mrYes);
  Choose();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(main_.messages.size(), 1u);
}

// The password dialog on its own: results, the echo, the length limit, the
// stored text bounded.
TEST_F(Choice, PasswordDialogRows) {
  MakeBrowser();
  TPasswd& dialog = dialogs_->password;
  EXPECT_EQ(dialog.Edit->PasswordChar(), QChar('#'));
  EXPECT_EQ(dialog.Edit->MaxLength(), 40);
  TCrypt crypt(ScramblerKey());
  auto stored = [&crypt](const std::string& clear) {
    return std::string(crypt.Encode(clear.data(), uint32_t(clear.size())), clear.size());
  };
  struct Row {
    std::string clear;
    QString typed;
    int result;
  };
  const std::string forty(40, 'K');
  const Row rows[] = {
      {"TULIP", "tulip", gui::mrOk},
      {"TULIP", "   TULIP  ", gui::mrOk},
      {"TULIP", "TUL IP", gui::mrIgnore},
      {"Tulip", "tulip", gui::mrIgnore},   // lower case in the clear text never matches
      {forty, QString::fromStdString(forty + "K"), gui::mrOk},   // the 41st is not taken
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed.toStdString());
    dialog.SetStoredPassword(stored(r.clear));
    QString echo;
    gui::ScopedModalHook hook([&](gui::TForm& f) {
      auto* edit = f.findChild<gui::TEdit*>("Edit");
      QTest::keyClicks(edit, r.typed);
      echo = edit->displayText();
      f.findChild<gui::TBitBtn*>("BitBtn1")->click();
    });
    EXPECT_EQ(dialog.ShowModal(), r.result);
    EXPECT_EQ(echo, QString(std::min<int>(r.typed.size(), 40), QChar('#')));
    EXPECT_EQ(dialog.windowTitle(), "Password");
    EXPECT_EQ(dialog.Label->Caption(), "Your password:");
    EXPECT_EQ(dialog.BitBtn1->Caption(), "Okay");
    EXPECT_EQ(dialog.BitBtn2->Caption(), "Give up");
  }
  {  // Cancel
    gui::ScopedModalHook hook([](gui::TForm& f) { f.findChild<gui::TBitBtn*>("BitBtn2")->click(); });
    EXPECT_EQ(dialog.ShowModal(), gui::mrCancel);
  }
  // A stored text longer than the dialog's field is cut, never overrun.
  for (size_t n : {TPasswd::kStoredSize - 1, TPasswd::kStoredSize, size_t(100)}) {
    dialog.SetStoredPassword(std::string(n, 'Z'));
    EXPECT_EQ(std::strlen(dialog.StoredPassword), TPasswd::kStoredSize - 1) << n;
  }
}

TEST_F(Choice, PasswordCatalogueMissing) {
  std::remove(drive_.host("MSG/EN/PASSWD.MSG").c_str());
  TPasswd dialog(&AppConfig);
  TCrypt crypt(ScramblerKey());
  dialog.SetStoredPassword(std::string(crypt.Encode("ROSE", 4), 4));
  gui::ScopedModalHook hook([](gui::TForm& f) { TypeAndOk(f, "rose"); });
  EXPECT_EQ(dialog.ShowModal(), gui::mrOk);
  EXPECT_EQ(dialog.windowTitle(), "");
}

TEST_F(Choice, RecordThatCannotBeReadShowsTheTableError) {
  MakeTables("group;5;Evening\nuser;5;3;CLEO\nuser;5;4;DORA\n");
  // Learner 4's record holds a level out of range and a name filling its
  // whole field.
  CorruptUser(5, 4, [](UserRec* r) {
    r->Level = 9;
    std::memset(r->Name, 'N', sizeof r->Name);
  });
  ShowBrowser();
  ASSERT_EQ(browser_->ListView->Count(), 1);
  browser_->ListView->Item(0)->Data = 4;
  AnswerBox(gui::mrOk);
  Choose();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].caption, "<" + std::string(23, 'N') + ">");
  EXPECT_EQ(shown_[0].text.rfind("T:\\DATA\\CHEM\\EN\\USERS : ", 0), 0u) << shown_[0].text;
  EXPECT_TRUE(main_.messages.empty());

  // A learner no longer there: the name is the template's, empty.
  shown_.clear();
  browser_->ListView->Item(0)->Data = 9;
  AnswerBox(gui::mrOk);
  Choose();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].caption, "<>");
  EXPECT_TRUE(main_.messages.empty());
}

TEST_F(Choice, NoSecondRunWhileOneRuns) {
  MakeTables("group;0;Zero\ngroup;1;One\nuser;0;0;ZED\nuser;1;1;ONE\n");
  ShowBrowser();
  // Group 0 is never listed from group 1 up: the test puts its learner in.
  browser_->lblGroup->SetCaption("Zero");
  browser_->lblGroup->Tag = 0;
  browser_->ListView->Clear();
  gui::TListItem* item = browser_->ListView->AddItem();
  for (int i = 0; i < 3; ++i) item->AddSubItem("");
  item->AddSubItem("ZED");
  item->Data = 0;
  AnswerBox(gui::mrYes);
  Choose();
  EXPECT_EQ(main_.tags, std::vector<int32_t>{0});
  EXPECT_FALSE(browser_->isVisible());   // hidden although Tag 0 refuses a close

  // While the run goes on a click (after a refresh of the lists, too)
  // does nothing.
  auto putZed = [this] {
    browser_->lblGroup->Tag = 0;
    browser_->ListView->Clear();
    gui::TListItem* zed = browser_->ListView->AddItem();
    for (int i = 0; i < 3; ++i) zed->AddSubItem("");
    zed->AddSubItem("ZED");
    zed->Data = 0;
  };
  browser_->FormShow();
  putZed();
  AnswerBox(gui::mrYes);
  Choose();
  EXPECT_EQ(main_.messages.size(), 1u);
  answers_.clear();

  // Shown again at the run's end: clicks are taken again.
  browser_->show();
  putZed();
  EXPECT_FALSE(browser_->Close());   // Tag 0: closing refused
  EXPECT_TRUE(browser_->isVisible());
  AnswerBox(gui::mrYes);
  Choose();
  EXPECT_EQ(main_.messages.size(), 2u);
  browser_->Tag = -1;
  browser_->show();
  EXPECT_TRUE(browser_->Close());
}

TEST_F(Choice, ClickOnTheLearnerWithTheMouse) {
  MakeLearner(*this);
  ShowBrowser();
  QApplication::processEvents();
  gui::TListView* list = browser_->ListView;
  const QRect r = list->visualItemRect(list->Item(0));
  AnswerBox(gui::mrYes);
  gui::ScopedModalHook hook([this](gui::TForm& f) { Answer(f); });
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(main_.tags, std::vector<int32_t>{1283});
}

}  // namespace
