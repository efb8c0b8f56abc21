// The scratch course of the options, about and help-document tests: the
// program in T:\TOLMIX (also the working directory), a product whose data
// directory is T:\DATA, catalogues built with the catalogue writer, a sound
// 10 with its file, and recorders for boxes and sounds.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QString>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/appflags.h"
#include "core/config.h"
#include "core/product.h"
#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "messages/tmessages.h"
#include "messages/ui/sound_backend.h"
#include "platform/dospath.h"
#include "platform/msgbox.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"

namespace periph_test {

// COMMON texts the dialogs use.
inline std::vector<std::string> CommonTexts(const std::string& language) {
  std::vector<std::string> t(77);
  t[0] = language == "EN" ? "English (EN)" : "Francais (FR)";
  t[2] = "%1";                      // the about box's picture: the product base
  t[12] = "About %1";
  t[18] = "&Language";
  t[19] = "&Options";
  t[36] = "OK";
  t[37] = "Cancel";
  t[47] = "Gas";
  t[48] = "Unit";
  t[49] = "Bar (BAR)";
  t[50] = "Pounds per square inch (PSI)";
  t[51] = "Symbol";
  t[54] = "Help - %1";
  t[76] = "Viewer";
  return t;
}

class PeriphFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    buildDir_ = buf;
    root_ = drive_.host("");
    drive_.write("TOLMIX", "");
    plat::SetProgramPath("T:\\TOLMIX");
    ASSERT_EQ(chdir(root_.c_str()), 0);
    AppFlags = 0;
    for (int k = 0; k < kConfigKeys; ++k) AppConfig.Set(k, "%s", "");
    AppConfig.Set(kCfgLanguage, "%s", "EN");
    AppConfig.Set(kCfgRootDir, "%s", "T:");

    drive_.write("PRODUCT.DAT", "[Tolmix Chemistry][f2][T:\\DATA][CHEM.ICO][1100:0100][f6][f7][EN]\n");
    ASSERT_EQ(LoadProduct(&product_), 1);
    AppProduct = &product_;

    std::vector<std::string> snd(11);
    snd[0] = "Sound";
    snd[10] = "close";
    Catalogue("MSG/SND.MSG", snd);
    drive_.write("SND/close.wav", "RIFF");
    Catalogue("MSG/EN/MSGBOX.MSG", {"Yes", "No", "OK", "Cancel", "Ignore", "Retry", "Abort", "Picture %1 missing",
                                    "e", "w", "q", "i"},
              {{7, "%s"}});
    Catalogue("MSG/EN/COMMON.MSG", CommonTexts("EN"), {{2, "%s"}, {12, "%s"}, {54, "%s"}});
    common_ = std::make_unique<TMessages>("T:\\MSG\\EN\\COMMON.MSG", 0u);
    ASSERT_EQ(common_->Status, kMsgOpen);
  }
  void TearDown() override {
    common_.reset();
    AppProduct = nullptr;
    AppFlags = 0;
    for (int k = 0; k < kConfigKeys; ++k) AppConfig.Set(k, "%s", "");
    plat::SetProgramPath("");
    ASSERT_EQ(chdir(buildDir_.c_str()), 0);
  }

  // Writes a catalogue (path relative to T:\) with the program's key; the
  // messages named in `formats` take their argument formats, the others
  // none. modulus 0: the program's scrambler key.
  void Catalogue(const std::string& rel, const std::vector<std::string>& texts,
                 const std::map<size_t, std::string>& formats = {}, uint32_t modulus = 0) {
    CatalogueImage im;
    im.Major = 2;
    im.Minor = 5;
    im.Key = uint32_t(ScramblerKey());
    im.Modulus = modulus ? modulus : uint32_t(ScramblerKey());
    im.Date = 1766059200;
    im.Texts = texts;
    im.HasFormats = true;
    im.Formats.assign(texts.size(), "");
    for (const auto& [n, f] : formats) im.Formats[n] = f;
    std::string bytes, error;
    ASSERT_TRUE(BuildCatalogue(im, &bytes, &error)) << error;
    drive_.write(rel, bytes);
  }

  // Saves a picture of a widget as <name>.png in the build directory.
  void Screenshot(QWidget& w, const std::string& name) {
    const QImage shot = w.grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(buildDir_ + "/" + name + ".png"), "PNG"));
  }

  plat_test::TempDrive drive_;
  std::string root_, buildDir_;
  Product product_;
  std::unique_ptr<TMessages> common_;
  snd::RecordingSoundBackend sounds_;
  snd::ScopedSoundBackend useSounds_{&sounds_};
  plat::MessageBoxRecorder boxes_;
};

}  // namespace periph_test
