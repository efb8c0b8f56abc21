// A small product in a scratch directory, made with the catalogue and
// table builders, for running the program's start-up headless: the program
// lives at T:\TOLMIX (its option file T:\TOLMIX.INI), the product CHEM has
// English and French COMMON catalogues, and the screen, task bar, power,
// medium, sounds and boxes are fakes that the tests read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/kelwin.h"
#include "app/winmain.h"
#include "core/appflags.h"
#include "core/config.h"
#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "messages/ui/msgbox.h"
#include "messages/ui/sound_backend.h"
#include "platform/gui/display.h"
#include "platform/desktop/media.h"
#include "platform/gui/power.h"
#include "platform/gui/taskbar.h"
#include "platform/dospath.h"
#include "platform/gui/form.h"
#include "platform/msgbox.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"
#include "tools/catalogue/catalogue_source.h"

// The COMMON texts of the fixture, by number; every other number up to 115
// reads "<lang> <n>".
inline std::map<int, std::string> CommonTexts(const std::string& lang) {
  const bool fr = lang == "FR";
  std::map<int, std::string> t = {
      {0, fr ? "Fran\xc3\xa7" "ais (FR)" : "English (EN)"},
      {1, fr ? "Chimie" : "Chemistry"},
      {2, "SPLASH"},
      {3, fr ? "Bienvenue" : "Welcome"},
      {5, "%1"},
      {6, "BYE"},
      {7, "%1 %2.%3"},
      {8, fr ? "D\xc3\xa9mo" : "Demo"},
      {9, fr ? "Ligne un\nLigne deux" : "Line one\nLine two"},
      {18, fr ? "Langue" : "Language"},
      {19, "Config"},
      {20, fr ? "Pr\xc3\xa9" "c\xc3\xa9" "dent" : "Prev"},
      {21, fr ? "Suivant" : "Next"},
      {22, fr ? "Arr\xc3\xaat" : "Stop"},
      {23, "Option"},
      {25, fr ? "Remise" : "Reset"},
      {26, fr ? "Aide" : "Help"},
      {27, fr ? "Sujets" : "Topics"},
      {28, fr ? "A propos" : "About"},
      {29, fr ? "&Quitter" : "&Quit"},
      {30, fr ? "Sortie" : "Exit"},
      {81, "No server at %1 port %2"},
      {82, "Fetching %1"},
      {84, "Display"},
      {85, "Bad mode"},
      {86, "Mode changed"},
      {87, "Restart needed"},
      {88, "Change failed"},
      {89, "Mode not applied"},
      {90, "Mode not stored"},
      {91, "Bad flags"},
      {107, "TOPICS"},
      {108, "ABOUTME"},
      {109, "RESET"},
  };
  for (int i = 0; i < 116; ++i)
    if (!t.count(i)) t[i] = lang + " " + std::to_string(i);
  return t;
}

// A catalogue source for the builder.
inline std::string CatalogueSource(const std::map<int, std::string>& texts,
                                   const std::string& date = "2026-12-18 12:00:00") {
  std::string s = "key = default\ndate = " + date + "\nversion = 1.0\n\n";
  for (const auto& [n, text] : texts) s += "[" + std::to_string(n) + "]\n" + text + "\n";
  return s;
}

class ProgramFixture : public ::testing::Test {
 public:
  struct Box {
    std::string text, caption;
  };

  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    root_ = drive_.host("");
    plat::SetProgramPath("T:\\TOLMIX");
    ASSERT_EQ(chdir(root_.c_str()), 0);
    CreateProgramGlobals();
    plat::SetDisplay(&display_);
    plat::SetTaskBar(&taskBar_);
    plat::SetPower(&power_);
    plat::SetCdromAnswer(false);

    WriteIni({"Language=EN", "IPserv=127.0.0.1", "Flag=-w"});
    drive_.write("PRODUCT.DAT", "[Chemistry][f2][T:\\DATA][CHEM.EXE][1100:0100][f6][f7][EN]\n"
                                "[Chimie][f2][T:\\DATA][CHEM.EXE][1100:0100][f6][f7][FR]\n");
    WriteCatalogue("MSG/EN/COMMON.MSG", CatalogueSource(CommonTexts("EN")));
    WriteCatalogue("MSG/FR/COMMON.MSG", CatalogueSource(CommonTexts("FR")));
    for (const char* lang : {"EN", "FR"})
      WriteCatalogue(std::string("MSG/") + lang + "/MSGBOX.MSG",
                     CatalogueSource({{0, "Yes"}, {1, "No"}, {2, "OK"}, {3, "Cancel"},
                                      {4, "Ignore"}, {5, "Retry"}, {6, "Abort"},
                                      {7, "Picture %1 missing"}}));
    WriteCatalogue("MSG/EN/VTE.MSG", CatalogueSource({{0, "Scene"}, {1, "Error %1"}}));
    std::map<int, std::string> snd;
    for (int i = 0; i < 24; ++i) snd[i] = "";
    snd[0] = "Sound";
    WriteCatalogue("MSG/SND.MSG", CatalogueSource(snd));
    // A directory without COMMON gets no menu item.
    std::filesystem::create_directories(drive_.host("MSG/DE"));
    WritePicture("BMP/CHEM.BMP", 64, 48, Qt::darkCyan);
    WritePicture("BMP/SPLASH.BMP", 417, 292, Qt::yellow);
    for (const char* s : {"CHEM", "BYE"}) drive_.write(std::string("SND/") + s + ".WAV", "RIFF");
  }

  void TearDown() override {
    program_.reset();
    gui::TForm::SetModalHook(nullptr);
    plat::SetMessageBoxHook(nullptr);
    plat::SetDisplay(nullptr);
    plat::SetTaskBar(nullptr);
    plat::SetPower(nullptr);
    plat::SetCdromAnswer(std::nullopt);
    DestroyProgramGlobals();
    plat::SetProgramPath("");
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  void WriteIni(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    drive_.write("TOLMIX.INI", s);
  }
  void WriteCatalogue(const std::string& rel, const std::string& source) {
    CatalogueImage image;
    SourceError error;
    ASSERT_TRUE(ParseCatalogueSource(source, uint32_t(ScramblerKey()), &image, &error))
        << error.Line << ": " << error.Message;
    std::string bytes, why;
    ASSERT_TRUE(BuildCatalogue(image, &bytes, &why)) << why;
    drive_.write(rel, bytes);
  }
  void WritePicture(const std::string& rel, int w, int h, Qt::GlobalColor colour) {
    std::filesystem::create_directories(std::filesystem::path(drive_.host(rel)).parent_path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(QString::fromStdString(drive_.host(rel)), "BMP"));
  }

  // Every file under the program's folder with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
      if (e.is_regular_file()) all[e.path().string().substr(root_.size())] = drive_.read(e.path().string().substr(root_.size() + 1));
    return all;
  }

  // Runs the forms' creation with the command line words after "tolmix";
  // true when the start-up succeeded. System boxes land in systemBoxes_,
  // the program's own boxes in winBoxes_ (answered from answers_, OK when
  // it is empty).
  bool Start(const std::vector<std::string>& args = {}) {
    args_ = {"tolmix"};
    args_.insert(args_.end(), args.begin(), args.end());
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    // System boxes (before the program's own box exists) are recorded.
    plat::SetMessageBoxHook([this](const char* text, const char* caption, uint32_t) {
      systemBoxes_.push_back({text ? text : "", caption ? caption : ""});
      return plat::IDOK;
    });
    gui::TForm::SetModalHook([this](gui::TForm& form) {
      if (auto* box = dynamic_cast<TWinBox*>(&form)) {
        winBoxes_.push_back({box->Label->text().toStdString(), box->Caption().toStdString()});
        int answer = gui::mrOk;
        if (!answers_.empty()) {
          answer = answers_.front();
          answers_.pop_front();
        }
        form.SetModalResult(answer);
      }
    });
    program_ = std::make_unique<Program>(int(args_.size()), argv_.data());
    return program_->Create();
  }
  TKelWin& Win() { return *program_->KelWin; }
  // The captions of the items of a menu, in order, with their visibility.
  static std::vector<std::string> Captions(const gui::TMenuItem& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.Count(); ++i)
      out.push_back(menu.Item(i)->Caption().toStdString());
    return out;
  }

  plat_test::TempDrive drive_;
  std::string root_, oldCwd_;
  plat::FakeDisplay display_;
  plat::FakeTaskBar taskBar_;
  plat::FakePower power_;
  snd::RecordingSoundBackend sounds_;
  snd::ScopedSoundBackend useSounds_{&sounds_};
  std::vector<Box> systemBoxes_;
  std::vector<Box> winBoxes_;
  std::deque<int> answers_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  std::unique_ptr<Program> program_;
};
