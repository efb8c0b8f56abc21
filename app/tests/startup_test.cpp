// The program's start-up and shutdown on the fixture product.
#include "app/tests/program_fixture.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QTimer>

#include "core/product.h"
#include "forms/pomble.h"
#include "messages/tmessages.h"
#include "platform/winerror.h"
#include "scene/vte.h"

namespace {

using StartupTest = ProgramFixture;

// Follows one whole life of the program: hidden after Create, shown by the first timer tick,
// closed through Quit, then destroyed. FireNow stands in for the 3000 ms wait, so no event loop is
// needed.
TEST_F(StartupTest, StartsShowsItsCaptionsAndStopsCleanly) {
  // Taken before the start and compared after Destroy, so that a write made during shutdown would
  // show as well.
  const auto before = Files();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(systemBoxes_.empty());
  EXPECT_TRUE(winBoxes_.empty());
  TKelWin& w = Win();
  EXPECT_FALSE(w.Terminated());
  EXPECT_EQ(ApplicationTag, 1);
  EXPECT_EQ(ApplicationTitle, "Chemistry 4.7");
  EXPECT_EQ(w.Caption(), "Chemistry");
  EXPECT_EQ(AppProduct->Name.Get(0), std::string("Chemistry"));
  EXPECT_NE(program_->WinBox, nullptr);
  EXPECT_NE(program_->Pomble, nullptr);
  EXPECT_FALSE(program_->Pomble->isVisible());
  ASSERT_NE(w.Engine, nullptr);
  EXPECT_NE(w.Engine->Texts, nullptr);
  EXPECT_NE(w.Engine->Env, nullptr);
  EXPECT_EQ(w.QuestionPanel, w.Panel1);
  EXPECT_EQ(w.Image->Picture().Width(), 64);   // BMP\CHEM.BMP
  EXPECT_EQ(w.Splash(), nullptr);              // -w
  EXPECT_TRUE(w.Timer.Running());
  EXPECT_EQ(w.Timer.Interval(), 3000);
  EXPECT_FALSE(w.isVisible());
  // COMMON text 5 is "%1" in the fixture and forms the name of the opening sound.
  ASSERT_EQ(sounds_.requests().size(), 1u);
  EXPECT_NE(sounds_.requests()[0].path.find("CHEM.WAV"), std::string::npos);

  // The first tick shows the window with the captions of the language.
  w.Timer.FireNow();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.Timer.Enabled());
  // Put together from COMMON text 1, text 8 and the first line of text 9; "Line two" must not
  // appear.
  EXPECT_EQ(w.Caption(), "Chemistry [Demo - Line one]");
  EXPECT_EQ(w.LanguageMenu->Caption(), "Language");
  EXPECT_EQ(w.QuitItem->Caption(), "&Quit");
  EXPECT_EQ(w.BitBtn1->Caption(), "Next");
  EXPECT_EQ(w.BitBtn2->Caption(), "Stop");
  EXPECT_EQ(w.BitBtn8->Caption(), "Prev");
  EXPECT_TRUE(w.ResetItem->Enabled());
  // The browser came with it; this product has no learner tables, which its
  // box says.
  ASSERT_EQ(winBoxes_.size(), 1u);
  EXPECT_NE(winBoxes_[0].text.find("GROUP : No such file or directory"), std::string::npos)
      << winBoxes_[0].text;
  // Emptied so that the count of one further down can only be the system box.
  winBoxes_.clear();
  EXPECT_TRUE(w.BitBtn2->isEnabled());   // Evaluate= not set
  // Without Prev, Stop and Next stand further left; a second refresh
  // leaves them there.
  EXPECT_EQ(w.BitBtn2->x(), 45);
  EXPECT_EQ(w.BitBtn1->x(), 172);
  // BitBtn2 stands at 105 when Prev is shown, so the move is 60 to the left. Applied again on each
  // refresh, it would end at -15.
  w.FormShow();
  EXPECT_EQ(w.BitBtn2->x(), 45);
  EXPECT_EQ(w.BitBtn1->x(), 172);
  EXPECT_EQ(w.width(), 1008);
  EXPECT_EQ(w.height(), 749);

  // Once the program's box exists, every message box is that box.
  plat::MessageBoxA(nullptr, "A system box", "Caption", plat::MB_OK | plat::MB_ICONERROR);
  // Create has replaced the recording hook set by Start with one that uses WinBox. The box
  // therefore reaches the modal hook and lands in winBoxes_, not in systemBoxes_.
  ASSERT_EQ(winBoxes_.size(), 1u);
  EXPECT_EQ(winBoxes_[0].text, "A system box");
  EXPECT_EQ(systemBoxes_.size(), 0u);
  gui::SendNotifyMessage(&w, gui::WM_SCENEEND);   // handled, nothing to do before a run

  // Quit asks first (No keeps the window), then closes the window; the
  // closing sound plays; the shutdown frees the program-wide objects.
  answers_ = {gui::mrNo};
  w.QuitItem->Click();
  EXPECT_TRUE(w.isVisible());
  // The question is COMMON text 32, which the fixture fills with language and number; each box
  // takes one answer from the front of answers_.
  EXPECT_EQ(winBoxes_.back().text, "EN 32");
  EXPECT_EQ(winBoxes_.back().caption, "Quit");
  answers_ = {gui::mrYes};
  w.QuitItem->Click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_NE(sounds_.requests().back().path.find("BYE.WAV"), std::string::npos);
  // Destroy does not name these globals itself; they go as the forms are deleted. TearDown leads
  // to a second Destroy, which finds its pointers already null.
  program_->Destroy();
  EXPECT_EQ(CommonMessages, nullptr);
  EXPECT_EQ(AppProduct, nullptr);
  EXPECT_EQ(GroupTable, nullptr);
  EXPECT_EQ(HistoryFile, nullptr);
  EXPECT_EQ(Files(), before);   // nothing written
}

// Runs the real event loop with both the splash and the main window, to show that only the main
// window's closing ends it.
TEST_F(StartupTest, TheEventLoopEndsWhenTheMainWindowCloses) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1"});   // with the splash window
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  bool shown = false;
  // Queued before Run because Run does not return until the loop ends; the steps inside execute
  // once the loop is turning.
  QTimer::singleShot(0, [&] {
    w.Timer.FireNow();
    shown = w.isVisible();
    // The splash closing first does not end the loop.
    if (w.Splash()) w.Splash()->Timer1.FireNow();
    answers_ = {gui::mrYes};
    // The click waits for a later turn of the loop, so the loop has to outlive the closing of the
    // splash for Quit to be reached.
    QTimer::singleShot(0, [&] { w.QuitItem->Click(); });
  });
  EXPECT_EQ(program_->Run(), 0);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(w.isVisible());
}

// The table separates the letters: -i opens only the language menu and -e only the option menu,
// while -D brings the option menu, the Messages item and a sixth status panel but no language
// menu.
TEST_F(StartupTest, MenusFollowTheOptionLetters) {
  struct Case {
    const char* flag;
    bool language, option, messages;
    size_t statusPanels;
  } cases[] = {
      {"", false, false, false, 5},
      {"-i", true, false, false, 5},
      {"-e", false, true, false, 5},
      {"-D", false, true, true, 6},
      {"-D -i -e", true, true, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    // The previous round's shutdown freed the program-wide objects, so they are made again before
    // the next Start.
    CreateProgramGlobals();
    WriteIni({"Language=EN", "IPserv=127.0.0.1", std::string("Flag=-w ") + c.flag});
    ASSERT_TRUE(Start());
    TKelWin& w = Win();
    EXPECT_EQ(w.LanguageMenu->Visible(), c.language);
    EXPECT_EQ(w.OptionMenu->Visible(), c.option);
    EXPECT_EQ(w.MessagesItem->Visible(), c.messages);
    EXPECT_FALSE(w.ConfigItem->Visible());
    EXPECT_EQ(size_t(w.StatusBar->PanelCount()), c.statusPanels);
    // The language menu lists the folders holding a COMMON catalogue.
    EXPECT_EQ(Captions(*w.LanguageMenu),
              (std::vector<std::string>{"English (EN)", "Fran\xc3\xa7" "ais (FR)"}));
    EXPECT_TRUE(w.LanguageMenu->Item(0)->Picture().isNull());    // no picture "EN"
    EXPECT_FALSE(w.LanguageMenu->Item(1)->Picture().isNull());   // the French flag
    // These three pictures are looked up by the names in COMMON texts 109, 107 and 108.
    EXPECT_FALSE(w.ResetItem->Picture().isNull());
    EXPECT_FALSE(w.TopicsItem->Picture().isNull());
    EXPECT_FALSE(w.AboutMeItem->Picture().isNull());
    program_.reset();
  }
}

// The rewrite must keep everything but the language value byte for byte: the comment line, the
// unknown key, the order of lines and the CR LF endings.
TEST_F(StartupTest, LanguageMenuChangesOnlyTheLanguageLine) {
  WriteIni({"; centre settings", "Language=EN", "IPserv=127.0.0.1", "Flag=-w -i -D",
            "Level=2", "Unknown=kept"},
           "\r\n");
  const std::string before = drive_.read("TOLMIX.INI");
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  w.Timer.FireNow();
  // Values a learner's option files would have brought in stay out of the file.
  AppConfig.Set(kCfgLevel, "%s", "3");
  // Both values live only in AppConfig. If the option file were written out from memory, Level=3
  // and this one would turn up in the comparison below.
  AppConfig.Set(kCfgGaz, "%s", "Argon");

  w.LanguageMenu->Item(0)->Click();   // the language already set: nothing
  EXPECT_EQ(drive_.read("TOLMIX.INI"), before);

  w.LanguageMenu->Item(1)->Click();
  EXPECT_EQ(AppConfig.Get(kCfgLanguage), std::string("FR"));
  std::string expected = before;
  // 11 is the length of "Language=EN", so the expected file differs from the old one in two
  // letters.
  expected.replace(expected.find("Language=EN"), 11, "Language=FR");
  EXPECT_EQ(drive_.read("TOLMIX.INI"), expected);
  EXPECT_EQ(w.Caption(), "Chimie [D\xc3\xa9mo - Ligne un]");
  EXPECT_EQ(w.LanguageMenu->Caption(), "Langue");
  EXPECT_EQ(w.BitBtn1->Caption(), "Suivant");
  // No temporary file is left beside it.
  size_t files = 0;
  // Looks at the top folder only; catalogues, pictures and sounds lie in subfolders and are not
  // counted.
  for (const auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);   // TOLMIX.INI and PRODUCT.DAT

  // The designer's Messages item shows message numbers and back.
  w.MessagesItem->Click();
  EXPECT_TRUE(w.MessagesItem->Checked());
  // The menu's caption is COMMON text 18, so its number takes the place of the text while the item
  // is checked.
  EXPECT_EQ(w.LanguageMenu->Caption(), "#18");
  w.MessagesItem->Click();
  EXPECT_EQ(w.LanguageMenu->Caption(), "Langue");
}

// The change has to fail as a whole: when the file cannot be written, AppConfig keeps EN too, so
// memory and file do not disagree.
TEST_F(StartupTest, LanguageChangeRefusedWhenTheOptionFileCannotBeRewritten) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w -i"});
  ASSERT_TRUE(Start());
  TKelWin& w = Win();
  std::filesystem::remove(drive_.host("TOLMIX.INI"));
  // Done after Start, which needs a readable option file; the file is removed first because a
  // directory cannot be created over it.
  std::filesystem::create_directory(drive_.host("TOLMIX.INI"));   // not a file any more
  winBoxes_.clear();
  w.LanguageMenu->Item(1)->Click();
  ASSERT_EQ(winBoxes_.size(), 1u);
  EXPECT_EQ(winBoxes_[0].text, "T:\\TOLMIX.INI");
  EXPECT_EQ(AppConfig.Get(kCfgLanguage), std::string("EN"));
}

TEST_F(StartupTest, SplashShowsTheTitleAndFreesItself) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1"});
  ASSERT_TRUE(Start());
  TWinSplash* splash = Win().Splash();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->Label1->Caption(), "Chemistry 4.7");
  EXPECT_EQ(splash->Label2->Caption(), "Welcome");
  EXPECT_EQ(splash->Image1->Picture().Width(), 417);   // BMP\SPLASH.BMP
  splash->Timer1.FireNow();
  // No event loop runs in this test, so the pending deletion is delivered by hand. Splash() must
  // then give null, not a pointer to the deleted window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Win().Splash(), nullptr);
}

TEST_F(StartupTest, NamesFromTheCatalogueThatAreNotPlainAreSkipped) {
  auto texts = CommonTexts("EN");
  // Text 2 names the splash picture, text 5 the sound and text 109 the Reset picture. Each is
  // given a path instead of a plain name; the start must still succeed, only without those
  // pictures and the sound.
  texts[2] = "..\\SPLASH";
  texts[5] = "..\\..\\etc\\%1";
  texts[109] = "C:\\RESET";
  WriteCatalogue("MSG/EN/COMMON.MSG", CatalogueSource(texts));
  WriteIni({"Language=EN", "IPserv=127.0.0.1"});
  ASSERT_TRUE(Start());
  ASSERT_NE(Win().Splash(), nullptr);
  EXPECT_TRUE(Win().Splash()->Image1->Picture().Empty());
  EXPECT_TRUE(sounds_.requests().empty());
  EXPECT_TRUE(Win().ResetItem->Picture().isNull());
}

// Options come from both the file and the command line, and the command line wins: -l FR replaces
// Language=EN, and the 9 that ends the -s value replaces the 5 of -x.
TEST_F(StartupTest, OptionLettersReachTheWindow) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w -x 5 -b -r trace.txt"});
  ASSERT_TRUE(Start({"-l", "FR", "-s", "2:7:1:9"}));
  TKelWin& w = Win();
  EXPECT_EQ(AppConfig.Get(kCfgLanguage), std::string("FR"));
  EXPECT_EQ(w.Caption(), "Chimie");
  EXPECT_EQ(w.UserRecord.GroupId, 2);
  EXPECT_EQ(w.UserRecord.UserId, 7);
  EXPECT_EQ(w.UserRecord.Step, 1);
  EXPECT_EQ(w.AutoSeconds, 9);
  // The mask leaves out the other flags, such as the one -w sets.
  EXPECT_EQ(AppFlags & (kFlagAutomatic | kFlagPresetUser | kFlagPrevButton | kFlagTrace),
            kFlagAutomatic | kFlagPresetUser | kFlagPrevButton | kFlagTrace);
  w.Timer.FireNow();
  EXPECT_TRUE(gui::Visible(w.BitBtn8));
  EXPECT_EQ(w.BitBtn2->x(), 105);   // Prev shown: nothing moves
  // Automatic mode answers at the interval given, never without pause.
  EXPECT_EQ(w.Timer.Interval(), 9000);
  // The trace is read only once the program is gone; it must begin with ">>" and have a later line
  // that begins with "<<".
  program_.reset();
  const std::string trace = drive_.read("trace.txt");
  EXPECT_EQ(trace.rfind(">>", 0), 0u) << trace;
  EXPECT_NE(trace.find("\n<<"), std::string::npos) << trace;
}

// Each row breaks one thing in an otherwise working product. Start must then fail with exactly one
// box, leave the window hidden and terminated, and change no file.
TEST_F(StartupTest, EachFailureOfTheStartUpShowsItsBoxAndEndsTheRun) {
  // This is the version the program wants, not the one it found: the row whose product line says
  // 1200:0100 expects the same text. The leading zero of 0100 is not printed.
  const std::string version = "PRODUCT.DAT: bad version 1100:100";
  struct Case {
    const char* name;
    std::function<void(ProgramFixture&)> prepare;
    bool programBox;        // the program's own box (else a system box)
    std::string text;
    std::string caption;
  };
  // The text of a program box comes from COMMON: text 81 with an empty address leaves two spaces
  // in "No server at  port 7070". System boxes carry the message of a system error number as
  // caption.
  const std::vector<Case> cases = {
      {"option file missing", [](ProgramFixture& f) { std::filesystem::remove(f.drive_.host("TOLMIX.INI")); },
       false, "T:\\TOLMIX.INI", plat::SystemMessageText(2)},
      {"no product line for the language",
       [](ProgramFixture& f) { f.WriteIni({"Language=DE", "IPserv=127.0.0.1", "Flag=-w"}); },
       false, version, plat::SystemMessageText(13)},
      {"product line of another version",
       [](ProgramFixture& f) { f.drive_.write("PRODUCT.DAT", "[Chemistry][f2][T:\\DATA][CHEM.EXE][1200:0100][f6][f7][EN]\n"); },
       false, version, plat::SystemMessageText(13)},
      {"product line malformed",
       [](ProgramFixture& f) { f.drive_.write("PRODUCT.DAT", "[Chemistry][f2][][CHEM.EXE][1100:0100][f6][f7][EN]\n"); },
       false, "PRODUCT.DAT", plat::SystemMessageText(19)},
      {"product file missing", [](ProgramFixture& f) { std::filesystem::remove(f.drive_.host("PRODUCT.DAT")); },
       false, ".\\PRODUCT.DAT", plat::SystemMessageText(2)},
      {"COMMON missing", [](ProgramFixture& f) { std::filesystem::remove(f.drive_.host("MSG/EN/COMMON.MSG")); },
       false, "MSG\\EN\\COMMON.MSG", plat::SystemMessageText(2)},
      {"COMMON damaged",
       [](ProgramFixture& f) {
         std::string bytes = f.drive_.read("MSG/EN/COMMON.MSG");
         // A catalogue cut to 40 bytes is reported with the same text and caption as a missing
         // one.
         f.drive_.write("MSG/EN/COMMON.MSG", bytes.substr(0, 40));
       },
       false, "MSG\\EN\\COMMON.MSG", plat::SystemMessageText(2)},
      {"language value over-long",
       [](ProgramFixture& f) { f.WriteIni({"Language=" + std::string(300, 'E'), "IPserv=127.0.0.1"}); },
       false, version, plat::SystemMessageText(13)},
      {"COMMON of another date",
       [](ProgramFixture& f) {
         // The stamp must miss both conditions in the message: 2025 is not 2026 and month 06 is
         // not 12. The fixture's usual 2026-12-18 meets both.
         f.WriteCatalogue("MSG/EN/COMMON.MSG", CatalogueSource(CommonTexts("EN"), "2025-06-15 12:00:00"));
       },
       false, "MSG\\EN\\COMMON.MSG: date stamp 2025-06-15 is not one of this program (year 2026 or month 12)",
       plat::SystemMessageText(13)},
      {"server not reachable",
       [](ProgramFixture& f) { f.WriteIni({"Language=EN", "IPserv=127.0.0.2", "IPport=1", "Flag=-w"}); },
       true, "No server at 127.0.0.2 port 1", "Chemistry"},
      {"server address empty",
       [](ProgramFixture& f) { f.WriteIni({"Language=EN", "IPport=7070", "Flag=-w"}); },
       true, "No server at  port 7070", "Chemistry"},
      {"display mode refused",
       [](ProgramFixture& f) {
         // The screen is made smaller than the 1008 by 749 window, and the trial of a mode answers
         // BADMODE; the box then shows COMMON text 85 under text 84.
         f.display_.width = 800;
         f.display_.height = 600;
         f.display_.testResult = plat::DISP_CHANGE_BADMODE;
       },
       true, "Bad mode", "Display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateProgramGlobals();
    // Assigned into the same object, so the pointer that SetUp gave to SetDisplay stays valid.
    display_ = plat::FakeDisplay();
    WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w"});
    drive_.write("PRODUCT.DAT", "[Chemistry][f2][T:\\DATA][CHEM.EXE][1100:0100][f6][f7][EN]\n");
    WriteCatalogue("MSG/EN/COMMON.MSG", CatalogueSource(CommonTexts("EN")));
    // Runs after the working files are written back, because an earlier row may have removed or
    // damaged them.
    c.prepare(*this);
    systemBoxes_.clear();
    winBoxes_.clear();
    // Taken after prepare, so the row's own changes belong to the starting state.
    const auto before = Files();
    EXPECT_FALSE(Start());
    EXPECT_TRUE(Win().Terminated());
    EXPECT_FALSE(Win().isVisible());
    // Create returns as soon as FormCreate fails, before it makes WinBox. The rows with programBox
    // set therefore get their box from the window's own start-up.
    EXPECT_EQ(program_->WinBox, nullptr);   // nothing further was created
    EXPECT_EQ(ApplicationTag, 0);
    const size_t system = systemBoxes_.size(), own = winBoxes_.size();
    ASSERT_EQ(system + own, 1u);
    const std::string text = c.programBox ? winBoxes_[0].text : systemBoxes_[0].text;
    const std::string caption = c.programBox ? winBoxes_[0].caption : systemBoxes_[0].caption;
    EXPECT_EQ(c.programBox, own == 1u);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(caption, c.caption);
    program_.reset();
    EXPECT_EQ(Files(), before);   // nothing written
  }
}

// Zero is given both ways, by -x and as the last part of -s. The automatic flag stays off, and
// after the first tick the timer is stopped with its 3000 ms unchanged, not set to 0.
TEST_F(StartupTest, AnIntervalOfNoSecondsStartsNoAutomaticMode) {
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w -x 0"});
  ASSERT_TRUE(Start({"-s", "1:1:1:0"}));
  EXPECT_EQ(AppFlags & kFlagAutomatic, 0u);
  Win().Timer.FireNow();
  EXPECT_FALSE(Win().Timer.Running());
  EXPECT_EQ(Win().Timer.Interval(), 3000);
}

TEST_F(StartupTest, RunningFromACdromIsNotedAndShownToTheDesigner) {
  // Has to be set before Start, since the start-up is what stores the answer in ReadOnlyMedia.
  plat::SetCdromAnswer(true);
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w -D"});
  ASSERT_TRUE(Start());
  EXPECT_EQ(ReadOnlyMedia, 1);
  EXPECT_EQ(Win().StatusBar->SimpleText(), "CDROM");
  program_.reset();
  // The second start uses the same option file with new globals, so the changed medium answer
  // alone accounts for the empty status text.
  CreateProgramGlobals();
  plat::SetCdromAnswer(false);
  ASSERT_TRUE(Start());
  EXPECT_EQ(ReadOnlyMedia, 0);
  EXPECT_EQ(Win().StatusBar->SimpleText(), "");
}

TEST_F(StartupTest, OptionFileWithCrLfAndOddValuesStillStarts) {
  drive_.write("PRODUCT.DAT", "# products\r\n[Chemistry][f2][T:\\DATA][CHEM.EXE][1100:0100][f6][f7][EN]\r\n");
  WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w -q -x -r", "Resolution=" + std::string(200, '9'),
            std::string(2000, 'z'), "\x01\x02garbage"},
           "\r\n");
  // Group 256 is refused, so UserRecord keeps the template's GroupId; -z is unknown and -l, as the
  // last word, has no value.
  ASSERT_TRUE(Start({"-s", "256:1:1:0", "-z", "-l"}));
  TKelWin& w = Win();
  // Only -w takes effect: -q is unknown, and -x and -r lack their values. The 200-digit resolution
  // leaves the width at 1008.
  EXPECT_EQ(AppFlags, uint32_t(kFlagNoSplash));   // nothing else valid was given
  EXPECT_EQ(w.width(), 1008);
  EXPECT_EQ(w.UserRecord.GroupId, UserRec::Template().GroupId);
  EXPECT_TRUE(systemBoxes_.empty());
}

}  // namespace
