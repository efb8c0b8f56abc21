/*
 * Checks the options dialog against real files on a scratch drive. Creating the dialog fills the
 * languages and units from the COMMON catalogues; each showing reads the gases and the option
 * files again and preselects what they say. OK takes the choices into AppConfig and writes changed
 * keys to the learner's file, while Cancel leaves the files alone. Option files are layered: the
 * program's TOLMIX.INI, then the group's file, then the learner's, with the later one winning. The
 * tests act on the dialog from a modal hook, since ShowModal does not return before the dialog is
 * closed.
 */
#include "forms/useroption.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>

#include "periph_fixture.h"
#include "platform/gui/form.h"

using gui::ScopedModalHook;
using gui::TForm;

namespace {

class UserOptionTest : public periph_test::PeriphFixture {
 protected:
  void SetUp() override {
    PeriphFixture::SetUp();
    Catalogue("MSG/FR/COMMON.MSG", periph_test::CommonTexts("FR"));
    // This first text has no brackets and so yields neither code nor name; in designer mode it
    // appears as an empty language entry.
    Catalogue("MSG/XX/COMMON.MSG", {"No code here"});
    drive_.write("MSG/DE/OTHER.MSG", "");  // a directory without COMMON
    drive_.write("TOLMIX.INI", "Language=EN\nGaz=Helium\nUnit=BAR\nFlag=r trace.txt\n");
    // Lines that are empty or begin with ";" are not gases. That leaves Argon, Helium and Carbon
    // dioxide at indexes 0, 1 and 2, which the tests below select by number.
    drive_.write("DATA/FLUID.DAT", "; gases\r\n\r\nArgon\r\nHelium\r\n;Neon\r\nCarbon dioxide\r\n");
    drive_.write("DATA/USERS/.keep", "");
  }

  // Group 2 and learner 3 decide the file names: INI.002 is the group's file and INI003.002 the
  // learner's.
  std::unique_ptr<TUserOption> Make() {
    auto d = std::make_unique<TUserOption>(common_.get());
    d->UserDir = "T:\\DATA\\USERS";
    d->GroupId = 2;
    d->UserId = 3;
    return d;
  }

  // Shows the dialog, runs `act` while it is shown; the modal result.
  int Show(TUserOption& d, const std::function<void(TUserOption&)>& act) {
    // The hook must be in place before ShowModal, and it goes when this function returns, so one
    // showing's action cannot run in the next.
    ScopedModalHook hook([&](TForm&) { act(d); });
    return d.ShowModal();
  }

  static std::vector<std::string> Entries(gui::TComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->Count(); ++i) v.push_back(c->Item(i).toStdString());
    return v;
  }
  // Names are sorted because a directory iterator promises no order. Comparing the whole directory
  // also reveals a temporary file left behind by a save.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(drive_.host("DATA/USERS")))
      v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
};

}  // namespace

TEST(UserOptionCode, ItemCodeAndName) {
  // The code runs from the first "(" to the next ")", or from the start when there is no "(";
  // without a ")" it is empty. The name ends before " (", so "English(EN)" has a code but no name.
  // In "a)b (c)" the early ")" is ignored because the search for it begins after the bracket.
  struct Case {
    const char* text;
    const char* code;
    const char* name;
  } cases[] = {
      {"English (EN)", "EN", "English"},
      {"English(EN)", "EN", ""},
      {"abc)", "abc", ""},
      {"(abc", "", ""},
      {"", "", ""},
      {"()", "", ""},
      {"a)b (c)", "c", "a)b"},
      {"Two (A) (B)", "A", "Two"},
      {"x (12345678901234567890)", "12345678901234567890", "x"},    // 20: whole
      {"x (123456789012345678901)", "12345678901234567890", "x"},   // 21: cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TUserOption::ItemCode(c.text), c.code);
    EXPECT_EQ(TUserOption::ItemName(c.text), c.name);
  }
}

TEST_F(UserOptionTest, LanguagesInAndOutsideDesignerModeAndTheUnits) {
  auto d = Make();
  // Outside designer mode the list holds just the language in force; designer mode below adds the
  // others. DE never appears, as its directory has no COMMON.MSG.
  EXPECT_EQ(Entries(d->ComboBox1), std::vector<std::string>{"English"});
  EXPECT_EQ(d->LanguageCodes, std::vector<std::string>{"EN"});
  EXPECT_EQ(Entries(d->ComboBox3), (std::vector<std::string>{"Bar", "Pounds per square inch"}));
  EXPECT_EQ(d->UnitCodes, (std::vector<std::string>{"BAR", "PSI"}));
  EXPECT_FALSE(d->ComboBox4->isEnabled());
  EXPECT_FALSE(d->Label4->isEnabled());
  EXPECT_TRUE(d->SymbolCodes.empty());

  AppFlags = kFlagDesigner;
  auto all = Make();
  EXPECT_EQ(Entries(all->ComboBox1), (std::vector<std::string>{"English", "Francais", ""}));
  EXPECT_EQ(all->LanguageCodes, (std::vector<std::string>{"EN", "FR", ""}));

  // The language combo follows the language in force at creation.
  AppFlags = 0;
  AppConfig.Set(kCfgLanguage, "%s", "FR");
  EXPECT_EQ(Make()->LanguageCodes, std::vector<std::string>{"FR"});
}

TEST_F(UserOptionTest, ShowReadsGasesAndTheOptionFilesAndPreselects) {
  const std::string longest(127, 'g'), tooLong(128, 'h');
  drive_.write("DATA/FLUID.DAT", "; gases\r\n\r\nArgon\r\nHelium\r\n;Neon\r\nCarbon dioxide\r\n" + longest +
                                     "\r\n" + tooLong + "\r\n");
  // Xenon is just in memory. The showing reads TOLMIX.INI again, so Helium, index 1, is
  // preselected.
  AppConfig.Set(kCfgGaz, "%s", "Xenon");  // a user without files: the program's file again
  auto d = Make();
  std::vector<std::string> gases;
  // ItemIndex gives -1 for no selection, so -2 shows that the action never ran.
  int gas = -2, unit = -2;
  QWidget* focus = nullptr;
  QString caption, label1;
  EXPECT_EQ(Show(*d, [&](TUserOption& o) {
              gases = Entries(o.ComboBox2);
              gas = o.ComboBox2->ItemIndex();
              unit = o.ComboBox3->ItemIndex();
              focus = o.focusWidget();
              caption = o.Caption();
              label1 = o.Label1->Caption();
              Screenshot(o, "useroption");
              o.BitBtn2->click();
            }),
            gui::mrCancel);
  EXPECT_EQ(gases, (std::vector<std::string>{"Argon", "Helium", "Carbon dioxide", longest}));
  EXPECT_EQ(gas, 1);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(focus, d->BitBtn2);
  EXPECT_EQ(caption, "Options");
  EXPECT_EQ(label1, "Language");
  EXPECT_EQ(d->Label2->Caption(), "Gas");
  EXPECT_EQ(d->BitBtn1->Caption(), "OK");
  EXPECT_STREQ(AppConfig.Get(kCfgGaz), "Helium");   // Cancel keeps what was read
  EXPECT_STREQ(AppConfig.Get(kCfgFlag), "r trace.txt");
  EXPECT_TRUE(boxes_.boxes().empty());             // the refusal is a note outside designer mode
  EXPECT_TRUE(Leftovers() == std::vector<std::string>{".keep"});

  // The group's file over the program's, the learner's over both.
  drive_.write("DATA/USERS/INI.002", "Unit=PSI\nGaz=Argon\n");
  drive_.write("DATA/USERS/INI003.002", "gaz=Carbon dioxide\n");
  // The files give Unit=PSI from the group, index 1, and Carbon dioxide from the learner, index 2,
  // over the group's Argon. The key "gaz" is matched ignoring case.
  AppFlags = kFlagDesigner;
  Show(*d, [&](TUserOption& o) {
    gas = o.ComboBox2->ItemIndex();
    unit = o.ComboBox3->ItemIndex();
  });
  EXPECT_EQ(gas, 2);
  EXPECT_EQ(unit, 1);
  EXPECT_STREQ(AppConfig.Get(kCfgUnit), "PSI");
  ASSERT_EQ(boxes_.boxes().size(), 1u);  // in designer mode the refused gas is shown
  EXPECT_NE(boxes_.boxes()[0].text.find("FLUID.DAT:8: gas name longer than 127 characters"), std::string::npos)
      << boxes_.boxes()[0].text;
}

TEST_F(UserOptionTest, MissingFilesGiveTheirBoxAndTheDialogStillShows) {
  auto d = Make();
  // A first showing with the files in place fills the gas list, so that the failing one has
  // something to keep.
  Show(*d, [](TUserOption& o) { o.BitBtn2->click(); });
  const int gases = d->ComboBox2->Count();
  ASSERT_EQ(gases, 3);
  std::remove(drive_.host("DATA/FLUID.DAT").c_str());
  std::remove(drive_.host("TOLMIX.INI").c_str());
  bool shown = false;
  EXPECT_EQ(Show(*d, [&](TUserOption& o) {
              shown = o.isVisible();
              o.BitBtn2->click();
            }),
            gui::mrCancel);
  EXPECT_TRUE(shown);
  // A failed read must not empty the list. The gases are read before the options, which gives the
  // order of the two boxes.
  EXPECT_EQ(d->ComboBox2->Count(), gases);  // the gases stay
  ASSERT_EQ(boxes_.boxes().size(), 2u);
  EXPECT_EQ(boxes_.boxes()[0].text, "T:\\DATA\\FLUID.DAT");
  EXPECT_EQ(boxes_.boxes()[1].text, "T:\\TOLMIX.INI");

  // A group's file is enough: the program's is not missed.
  boxes_.clear();
  drive_.write("DATA/USERS/INI.002", "Unit=PSI\n");
  Show(*d, [](TUserOption& o) { o.BitBtn2->click(); });
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "T:\\DATA\\FLUID.DAT");
}

TEST_F(UserOptionTest, OkWritesOnlyTheChangedKeysThroughARename) {
  auto d = Make();
  // No learner's file yet: it gets the one changed key.
  EXPECT_EQ(Show(*d, [](TUserOption& o) {
              // Helium was preselected, so index 0 changes the gas alone. The unit stays as read
              // and is not written.
              o.ComboBox2->SetItemIndex(0);
              o.BitBtn1->click();
            }),
            gui::mrOk);
  EXPECT_STREQ(AppConfig.Get(kCfgGaz), "Argon");
  EXPECT_EQ(drive_.read("DATA/USERS/INI003.002"), "Gaz=Argon\n");
  EXPECT_EQ(Leftovers(), (std::vector<std::string>{".keep", "INI003.002"}));

  // An existing file keeps every other line as it is; a later line of a
  // changed key, which would win, goes.
  const std::string before = "Language=EN\r\nGaz=Argon\r\n; mine\nFlag=D\nGAZ=Neon\nUnit=BAR\n";
  drive_.write("DATA/USERS/INI003.002", before);
  Show(*d, [](TUserOption& o) {
    o.ComboBox2->SetItemIndex(2);
    o.ComboBox3->SetItemIndex(1);
    o.BitBtn1->click();
  });
  // The gas goes where the first Gaz line stood and the later GAZ line is dropped. Rewritten lines
  // end in a plain newline, while the untouched first line keeps its CR LF.
  EXPECT_EQ(drive_.read("DATA/USERS/INI003.002"),
            "Language=EN\r\nGaz=Carbon dioxide\n; mine\nFlag=D\nUnit=PSI\n");
  EXPECT_STREQ(AppConfig.Get(kCfgUnit), "PSI");
  EXPECT_STREQ(AppConfig.Get(kCfgFlag), "D");

  // Nothing changed: nothing written.
  const std::string now = drive_.read("DATA/USERS/INI003.002");
  // Equal contents would not reveal a rewrite with the same bytes; the time of the last write
  // does.
  const auto stamp = std::filesystem::last_write_time(drive_.host("DATA/USERS/INI003.002"));
  Show(*d, [](TUserOption& o) { o.BitBtn1->click(); });
  EXPECT_EQ(drive_.read("DATA/USERS/INI003.002"), now);
  EXPECT_EQ(std::filesystem::last_write_time(drive_.host("DATA/USERS/INI003.002")), stamp);
  EXPECT_EQ(Leftovers(), (std::vector<std::string>{".keep", "INI003.002"}));
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(UserOptionTest, ReadOnlyMediaAndAnUnwritableDirectoryWriteNothing) {
  auto d = Make();
  // With read-only media the choice still reaches AppConfig and OK still gives mrOk, but no write
  // is tried, so there is no box either.
  d->ReadOnlyMedia = true;
  EXPECT_EQ(Show(*d, [](TUserOption& o) {
              o.ComboBox2->SetItemIndex(0);
              o.BitBtn1->click();
            }),
            gui::mrOk);
  EXPECT_STREQ(AppConfig.Get(kCfgGaz), "Argon");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{".keep"});
  EXPECT_TRUE(boxes_.boxes().empty());

  d->ReadOnlyMedia = false;
  // A failed save is told by the path of the file it was for. The missing directory is not
  // created, and the dialog still closes with mrOk.
  d->UserDir = "T:\\DATA\\GONE";
  EXPECT_EQ(Show(*d, [](TUserOption& o) {
              o.ComboBox2->SetItemIndex(2);
              o.BitBtn1->click();
            }),
            gui::mrOk);
  EXPECT_STREQ(AppConfig.Get(kCfgGaz), "Carbon dioxide");  // kept for this run
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "T:\\DATA\\GONE\\INI003.002");
  EXPECT_FALSE(drive_.exists("DATA/GONE"));
}

TEST_F(UserOptionTest, PreselectionIgnoresCaseAndEscCancels) {
  drive_.write("DATA/USERS/INI.002", "GAZ=argon\nUnit=psi\nLanguage=en\n");
  auto d = Make();
  int gas = -2, unit = -2, language = -2;
  EXPECT_EQ(Show(*d, [&](TUserOption& o) {
              gas = o.ComboBox2->ItemIndex();
              unit = o.ComboBox3->ItemIndex();
              language = o.ComboBox1->ItemIndex();
              // The key goes to the focused control as a user's would, or to the form itself when
              // nothing has the focus.
              QTest::keyClick(o.focusWidget() ? o.focusWidget() : &o, Qt::Key_Escape);
            }),
            gui::mrCancel);
  EXPECT_EQ(gas, 0);
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(language, 0);
  // A value that is not offered leaves the selection as it was.
  drive_.write("DATA/USERS/INI.002", "Gaz=Radon\nUnit=Torr\n");
  // The earlier showing left the unit at 1. Setting 0 first makes a kept selection distinguishable
  // from that leftover.
  d->ComboBox3->SetItemIndex(0);
  Show(*d, [&](TUserOption& o) {
    gas = o.ComboBox2->ItemIndex();
    unit = o.ComboBox3->ItemIndex();
  });
  // Refilling the gas list loses its selection and Radon matches nothing, hence -1. The units are
  // not refilled, so their index 0 survives the unknown Torr.
  EXPECT_EQ(gas, -1);  // the gases are read again at every showing
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(Leftovers(), (std::vector<std::string>{".keep", "INI.002"}));
}
