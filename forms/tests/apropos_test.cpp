/*
 * Tests the about box by showing it modally and checking what it displayed and what it set off.
 * Show installs a hook that runs while the box is open: it copies the box's state into seen, then
 * performs the test's action. FakeSpawner stands in for starting programs, the fixture's sounds_
 * and boxes_ record sounds and message boxes, and Registry loads a table of commands from text.
 * Checks on the open box therefore read seen, and checks on its effects read the recorders.
 */
#include "forms/apropos.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "periph_fixture.h"
#include "platform/builddate.h"
#include "platform/registry.h"
#include "platform/spawner.h"

using gui::ScopedModalHook;
using gui::TForm;

namespace {

// Records what would be started; starts nothing.
class FakeSpawner : public plat::Spawner {
 public:
  // The arguments are recorded before the answer is looked at, so failed attempts count too. A
  // nonzero answer is returned as the error, and pid then stays unset.
  int Spawn(const std::vector<std::string>& argv, pid_t* pid) override {
    started.push_back(argv);
    if (answer) return answer;
    *pid = 4242;
    return 0;
  }
  bool Running(pid_t) override { return false; }
  bool Terminate(pid_t) override { return false; }
  std::vector<std::vector<std::string>> started;
  int answer = 0;
};

// The twelve names travel in a single message, separated by line feeds.
const char* kMonths = "janvier\nfévrier\nmars\navril\nmai\njuin\njuillet\naoût\nseptembre\noctobre\nnovembre\ndécembre";

// The position in the list is the message number: 0 is the version, 6 the build line, 8 the mail
// address, 10 the text set by last and 14 the months. The damaged catalogue test counts on there
// being 15.
std::vector<std::string> AboutTexts(const std::string& last = "Training centre North") {
  return {"Version %1", "unused", "Chemistry course", "A training program for gas measurements.",
          "Mail:", "Web:", "Built %1 %2 %3, %4", "Maker:", "sales team+x@maker.example?cc=all",
          "Centre:", last, "Close", "Info", "Other", kMonths};
}

// What the box looked like while shown.
struct Seen {
  std::map<std::string, std::string> text;
  bool label12 = false, label13 = false, button1 = false;
  int client = 0, panel = 0, label5 = 0, okTop = 0;
  // Kept to compare its address with a button of the box, not to be used after the box is gone.
  QWidget* focus = nullptr;
};

class AproposTest : public periph_test::PeriphFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first, because Catalogue writes into the drive it sets up.
    PeriphFixture::SetUp();
    oldTitle_ = QGuiApplication::applicationDisplayName();
    // The display name belongs to the whole process, so TearDown puts the old one back. Its space
    // and ampersand have to appear encoded in kSubject.
    QGuiApplication::setApplicationDisplayName("Tolmix & Co");
    // The table of commands is shared by the process as well; resetting it before and after keeps
    // one test's entries out of the next.
    plat::ResetRegistry();
    Catalogue("MSG/EN/ABOUT.MSG", AboutTexts());
  }
  void TearDown() override {
    plat::ResetRegistry();
    QGuiApplication::setApplicationDisplayName(oldTitle_);
    PeriphFixture::TearDown();
  }
  std::unique_ptr<TApropos> Make() {
    auto box = std::make_unique<TApropos>(nullptr, &spawner_);
    // A fixed date and time make the expected texts independent of the day the tests are built.
    box->BuildDate = "Déc 9 2026";
    box->BuildTime = "10:11:12";
    return box;
  }
  static Seen Look(TApropos& b) {
    Seen s;
    const std::pair<const char*, gui::TLabel*> labels[] = {
        {"1", b.Label1}, {"2", b.Label2}, {"3", b.Label3}, {"4", b.Label4}, {"5", b.Label5},
        {"6", b.Label6}, {"7", b.Label7}, {"8", b.Label8}, {"9", b.Label9}, {"10", b.Label10},
        {"11", b.Label11}, {"12", b.Label12}, {"13", b.Label13}};
    for (const auto& [n, l] : labels) s.text[n] = l->Caption().toStdString();
    s.text["ok"] = b.BitBtn1->Caption().toStdString();
    s.text["b1"] = b.Button1->Caption().toStdString();
    s.text["b2"] = b.Button2->Caption().toStdString();
    s.label12 = gui::Visible(b.Label12);
    s.label13 = gui::Visible(b.Label13);
    s.button1 = gui::Visible(b.Button1);
    s.client = b.ClientHeight();
    s.panel = b.Panel1->height();
    s.label5 = b.Label5->height();
    s.okTop = b.BitBtn1->y();
    s.focus = b.focusWidget();
    return s;
  }
  // Returns the modal result. The look is taken before act runs, since act may close the box, and
  // seen holds the latest showing alone.
  int Show(TApropos& b, const std::function<void(TApropos&)>& act) {
    ScopedModalHook hook([&](TForm&) {
      seen = Look(b);
      if (act) act(b);
    });
    return b.ShowModal();
  }
  void Registry(const std::string& text) {
    const std::string path = root_ + "/registry.txt";
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE(plat::LoadRegistryFile(path, &error)) << error;
  }
  bool ClosingSoundPlayed() const {
    // The flags must equal SND_ASYNC exactly, so a looped sound does not count. The length check
    // keeps size() - 9 from wrapping round on a short path.
    for (const auto& r : sounds_.requests())
      if (r.flags == snd::SND_ASYNC && r.path.size() >= 9 && r.path.compare(r.path.size() - 9, 9, "close.wav") == 0)
        return true;
    return false;
  }

  FakeSpawner spawner_;
  Seen seen;
  QString oldTitle_;
};

// Decoded this reads "Tolmix & Co [Chemistry course]": the display name, then message 2 in
// brackets. %20 is the space, %26 the ampersand, %5B and %5D the brackets.
const std::string kSubject = "?Subject=Tolmix%20%26%20Co%20%5BChemistry%20course%5D";

}  // namespace

TEST(AproposMonths, MonthNameByTheBuildAbbreviation) {
  // Roman numerals show directly which position was picked.
  const std::vector<std::string> names = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(plat::kBuildMonths[i]);
    EXPECT_EQ(TApropos::MonthName(std::string(plat::kBuildMonths[i]) + " 1 2026", names), names[i]);
  }
  // The field names says how many of the twelve the list holds. Mai is the fifth month, so five
  // are enough; Jun is the sixth and finds nothing in the same list.
  struct Case {
    const char* date;
    size_t names;
    const char* month;
  } cases[] = {
      {"Dec 24 2026", 12, ""},   // the compiler's English form is not ours
      {"Aoû 5 2026", 12, ""},
      {"déc 5 2026", 12, ""},   // exact case
      {"Mai 5 2026", 5, "V"},    // the last name there is
      {"Jun 5 2026", 5, ""},     // the list is too short
      {"", 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(TApropos::MonthName(c.date, std::vector<std::string>(names.begin(), names.begin() + c.names)),
              c.month);
  }
}

TEST(AproposMonths, TheBuildWritesItsDateWithOurAbbreviations) {
  char abbreviation[16] = {}, extra[8] = {};
  int day = 0, year = 0, h = -1, m = -1, s = -1;
  // The fourth conversion catches anything after the year, so a result of exactly 3 proves that
  // the date ends there. %15s leaves room for the terminator in 16 bytes.
  ASSERT_EQ(std::sscanf(plat::BuildDate(), "%15s %d %d%7s", abbreviation, &day, &year, extra), 3)
      << plat::BuildDate();
  bool known = false;
  for (const char* a : plat::kBuildMonths) known |= std::strcmp(a, abbreviation) == 0;
  EXPECT_TRUE(known) << abbreviation;
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
  EXPECT_GE(year, 2024);
  ASSERT_EQ(std::sscanf(plat::BuildTime(), "%2d:%2d:%2d", &h, &m, &s), 3) << plat::BuildTime();
  // The scan alone would accept "7:05:09"; the length of 8 demands the leading zeros.
  EXPECT_EQ(std::strlen(plat::BuildTime()), 8u);
}

TEST_F(AproposTest, FullAndShortLayoutsWithTheirTexts) {
  auto box = Make();
  QImage picture(89, 81, QImage::Format_RGB32);
  picture.fill(QColor(0, 128, 96));
  box->Image1->SetPicture(gui::TBitmap(picture));
  EXPECT_EQ(Show(*box, [&](TApropos& b) {
              Screenshot(b, "apropos");
              b.BitBtn1->click();
            }),
            gui::mrOk);
  EXPECT_EQ(seen.text["1"], "Tolmix & Co");
  // Day 9 is padded to two digits, and "Déc" selects the twelfth name of message 14.
  EXPECT_EQ(seen.text["2"], "Built 09 décembre 2026, 10:11:12");
  EXPECT_EQ(seen.text["3"], "Version 2026");
  EXPECT_EQ(seen.text["4"], "A training program for gas measurements.");
  EXPECT_EQ(seen.text["6"], "Chemistry course");
  EXPECT_EQ(seen.text["7"], "Mail:");
  EXPECT_EQ(seen.text["9"], "Web:");
  EXPECT_EQ(seen.text["5"], "Maker:");
  EXPECT_EQ(seen.text["12"], "Centre:");
  EXPECT_EQ(seen.text["13"], "Training centre North");
  EXPECT_EQ(seen.text["8"], TApropos::kMakerMail);
  EXPECT_EQ(seen.text["10"], TApropos::kMakerWeb);
  EXPECT_EQ(seen.text["11"], TApropos::kMakerName);
  EXPECT_EQ(seen.text["ok"], "Close");
  EXPECT_EQ(seen.text["b1"], "Info");
  EXPECT_EQ(seen.text["b2"], "Other");
  EXPECT_TRUE(seen.label12);
  EXPECT_TRUE(seen.label13);
  EXPECT_FALSE(seen.button1);  // no system-information program
  EXPECT_EQ(seen.client, 320);
  EXPECT_EQ(seen.panel, 267);
  EXPECT_EQ(seen.label5, 27);
  EXPECT_EQ(seen.okTop, 282);
  EXPECT_EQ(seen.focus, box->BitBtn1);
  EXPECT_TRUE(ClosingSoundPlayed());
  EXPECT_TRUE(boxes_.boxes().empty());

  // The catalogue is read again at every showing: "?" gives the short form.
  Catalogue("MSG/EN/ABOUT.MSG", AboutTexts("?"));
  // The same box object is shown again with another date, which proves that the date is also read
  // at each showing.
  box->BuildDate = "Fév 28 2027";
  Show(*box, [](TApropos& b) { b.BitBtn1->click(); });
  EXPECT_FALSE(seen.label12);
  EXPECT_FALSE(seen.label13);
  // Against the full form the label, the panel and the button's position each lose 10 pixels, and
  // the client height loses 9.
  EXPECT_EQ(seen.client, 311);
  EXPECT_EQ(seen.panel, 257);
  EXPECT_EQ(seen.label5, 17);
  EXPECT_EQ(seen.okTop, 272);
  EXPECT_EQ(seen.text["2"], "Built 28 février 2027, 10:11:12");

  // An abbreviation outside the list gives no month name.
  box->BuildDate = "Feb 28 2027";
  Show(*box, [](TApropos& b) { b.BitBtn1->click(); });
  // The two spaces are the ones around the missing month.
  EXPECT_EQ(seen.text["2"], "Built 28  2027, 10:11:12");
}

TEST_F(AproposTest, EscClosesWithTheClosingSound) {
  auto box = Make();
  EXPECT_EQ(Show(*box, [](TApropos& b) {
              // The key goes to the widget with the focus, as a real key press would, or to the
              // box when none has it.
              QWidget* target = b.focusWidget() ? b.focusWidget() : &b;
              QTest::keyClick(target, Qt::Key_Escape);
            }),
            gui::mrCancel);
  EXPECT_TRUE(ClosingSoundPlayed());
}

TEST_F(AproposTest, ADamagedCatalogueShowsNoneOfItsTextsAndClosesAtOnce) {
  Catalogue("MSG/EN/ABOUT.MSG", AboutTexts(), {}, 1234);  // check values made with another modulus
  auto box = Make();
  bool stuck = false;
  // ShowModal is expected to return by itself here. Should it not, the guard ends the box after
  // ten seconds and the test fails instead of hanging.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    stuck = true;
    box->done(gui::mrAbort);
  });
  guard.start(10000);
  EXPECT_EQ(box->ShowModal(), gui::mrCancel);
  EXPECT_FALSE(stuck);
  EXPECT_TRUE(box->Damaged());
  // The box is already closed; its labels still hold their captions.
  const Seen s = Look(*box);
  // Labels 8, 10 and 11 are left out because they show built-in constants, and label 1 because it
  // shows the display name.
  for (const char* n : {"2", "3", "4", "5", "6", "7", "9", "12", "13", "ok", "b1", "b2"})
    EXPECT_EQ(s.text.at(n), "") << "Label " << n;
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  // The count of 15 is the whole list from AboutTexts, so a single wrong modulus fails each text.
  EXPECT_NE(boxes_.boxes()[0].text.find("ABOUT.MSG: 15 of its texts fail their check value"), std::string::npos)
      << boxes_.boxes()[0].text;
  EXPECT_EQ(boxes_.boxes()[0].type, plat::MB_ICONERROR);
  EXPECT_TRUE(ClosingSoundPlayed());

  // Mended, the next showing is whole again.
  Catalogue("MSG/EN/ABOUT.MSG", AboutTexts());
  Show(*box, [](TApropos& b) { b.BitBtn1->click(); });
  EXPECT_FALSE(box->Damaged());
  EXPECT_EQ(seen.text["3"], "Version 2026");
}

TEST_F(AproposTest, AMissingCatalogueGivesEmptyTextsAndABoxInDesignerModeOnly) {
  std::remove(drive_.host("MSG/EN/ABOUT.MSG").c_str());
  auto box = Make();
  Show(*box, [](TApropos& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.text["3"], "");
  EXPECT_EQ(seen.text["13"], "");
  EXPECT_TRUE(boxes_.boxes().empty());
  // The first showing was silent; with the designer flag set, the same box reports the missing
  // file at its next showing.
  AppFlags = kFlagDesigner;
  Show(*box, [](TApropos& b) { b.BitBtn1->click(); });
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].caption.find("ABOUT.MSG"), std::string::npos) << boxes_.boxes()[0].caption;
}

TEST_F(AproposTest, MailCommandsGiveTheirArgumentVectors) {
  const std::string maker = "mailto:info@tolmix.example" + kSubject;
  // The cases cover a bare %1, a quoted one and one attached to an option, which stays a single
  // argument. A quoted program path keeps its space, and a command without %1 gets the address
  // appended. "x" starts nothing.
  struct Case {
    const char* command;  // null: no mail key
    std::vector<std::string> argv;  // empty: nothing started
  } cases[] = {
      {"\"xdg-email\" %1", {"xdg-email", maker}},
      {"\"/opt/Mail App/mail\" -compose \"%1\"", {"/opt/Mail App/mail", maker}},
      {"\"/usr/bin/mailer\" -m%1", {"/usr/bin/mailer", "-m" + maker}},
      {"mailer --to=%1", {"mailer", "--to=" + maker}},
      {"\"/usr/bin/mailer\"", {"/usr/bin/mailer", maker}},
      {"x", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command ? c.command : "(no key)");
    if (c.command)
      Registry(std::string("[HKEY_CLASSES_ROOT\\mailto\\shell\\open\\command]\n@=") + c.command + "\n");
    else
      Registry("[HKEY_CLASSES_ROOT\\.htm]\n@=htmlfile\n");
    spawner_.started.clear();
    auto box = Make();
    bool open = false;
    const int result = Show(*box, [&](TApropos& b) {
      b.Label8Click();
      // Visibility is read inside the hook, right after the click, because after ShowModal the box
      // is closed in either case.
      open = b.isVisible();
    });
    if (c.argv.empty()) {
      EXPECT_TRUE(spawner_.started.empty());
      EXPECT_TRUE(open);
    } else {
      ASSERT_EQ(spawner_.started.size(), 1u);
      EXPECT_EQ(spawner_.started[0], c.argv);
      EXPECT_FALSE(open);
      EXPECT_EQ(result, gui::mrOk);
    }
  }
}

TEST_F(AproposTest, TheNameLinkMailsMessage8EncodedAndAFailedStartKeepsTheBox) {
  auto box = Make();
  Show(*box, [](TApropos& b) { b.Label11Click(); });
  ASSERT_EQ(spawner_.started.size(), 1u);
  // Space, "+", "?" and "=" of message 8 are encoded, so "?cc=all" stays part of the address and
  // adds no second recipient. The "@" stays as it is.
  EXPECT_EQ(spawner_.started[0],
            (std::vector<std::string>{"xdg-email", "mailto:sales%20team%2Bx@maker.example%3Fcc%3Dall" + kSubject}));

  spawner_.started.clear();
  // Both starts below fail with this error; two attempts are recorded and the box is still open
  // after them, until the button closes it.
  spawner_.answer = ENOENT;
  bool open = false;
  Show(*box, [&](TApropos& b) {
    b.Label8Click();
    b.Label10Click();
    open = b.isVisible();
    b.BitBtn1->click();
  });
  EXPECT_EQ(spawner_.started.size(), 2u);
  EXPECT_TRUE(open);
}

TEST_F(AproposTest, WebLinkAndTheSystemInformationButton) {
  auto box = Make();
  EXPECT_EQ(Show(*box, [](TApropos& b) { b.Label10Click(); }), gui::mrOk);
  ASSERT_EQ(spawner_.started.size(), 1u);
  EXPECT_EQ(spawner_.started[0], (std::vector<std::string>{"xdg-open", "https://tolmix.example/"}));

  // A class without a command, or no class: nothing.
  Registry("[HKEY_CLASSES_ROOT\\.htm]\n@=webpage\n");
  spawner_.started.clear();
  Show(*Make(), [](TApropos& b) { b.Label10Click(); });
  EXPECT_TRUE(spawner_.started.empty());

  // An information program named in the table shows the button.
  Registry("[HKEY_CURRENT_USER\\Software\\Microsoft\\MSInfo]\nPath=/opt/info\n");
  auto info = Make();
  // This button ends the box with mrCancel, whereas the links give mrOk, and the program receives
  // one empty argument.
  EXPECT_EQ(Show(*info, [](TApropos& b) { b.Button1->click(); }), gui::mrCancel);
  EXPECT_TRUE(seen.button1);
  ASSERT_EQ(spawner_.started.size(), 1u);
  EXPECT_EQ(spawner_.started[0], (std::vector<std::string>{"/opt/info", ""}));
}

TEST_F(AproposTest, AMalformedTableLeavesTheBuiltInOne) {
  const std::string path = root_ + "/registry.txt";
  std::ofstream(path) << "[HKEY_CLASSES_ROOT\\mailto\\shell\\open\\command]\n\"prog\" %1\n";
  std::string error;
  EXPECT_FALSE(plat::LoadRegistryFile(path, &error));
  EXPECT_NE(error.find("registry.txt:2: error:"), std::string::npos) << error;
  Show(*Make(), [](TApropos& b) { b.Label8Click(); });
  ASSERT_EQ(spawner_.started.size(), 1u);
  // The failed load replaced nothing, so the mail command is still the built-in one.
  EXPECT_EQ(spawner_.started[0][0], "xdg-email");
}

TEST_F(AproposTest, AboutMeSetsTheCaptionAndThePicture) {
  QImage picture(12, 10, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(QDir(QString::fromStdString(root_)).mkpath("BMP"));
  ASSERT_TRUE(picture.save(QString::fromStdString(root_ + "/BMP/CHEM.BMP"), "BMP"));
  auto box = Make();
  QString caption;
  // The hook is installed directly and not through Show, because AboutMeClick shows the box
  // itself. The caption is read while the box is open.
  ScopedModalHook hook([&](TForm& f) {
    caption = f.Caption();
    box->BitBtn1->click();
  });
  EXPECT_EQ(AboutMeClick(*box, *common_), gui::mrOk);
  EXPECT_EQ(caption, "About Tolmix Chemistry");
  // A width of 12 identifies the bitmap saved above as the one loaded.
  EXPECT_EQ(box->Image1->Picture().Width(), 12);
}
