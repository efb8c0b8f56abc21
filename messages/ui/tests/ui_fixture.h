// A working directory with SND\ and BMP\ files, catalogues in memory and a
// recording sound backend, for the message box and sound player tests.
#pragma once

#include "messages/ui/catalogue_source.h"
#include "messages/ui/sound_backend.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <unistd.h>

// A PCM WAV file of `ms` milliseconds, 8000 Hz, mono, 8 bits.
inline void WriteWav(const std::string& path, int ms) {
  const uint32_t data = uint32_t(8 * ms);
  auto le32 = [](std::ofstream& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.put(char(v >> (8 * i)));
  };
  auto le16 = [](std::ofstream& o, uint16_t v) {
    o.put(char(v));
    o.put(char(v >> 8));
  };
  std::ofstream o(path, std::ios::binary);
  o.write("RIFF", 4);
  le32(o, 36 + data);
  o.write("WAVEfmt ", 8);
  le32(o, 16);
  le16(o, 1);
  le16(o, 1);
  le32(o, 8000);
  le32(o, 8000);
  le16(o, 1);
  le16(o, 8);
  o.write("data", 4);
  le32(o, data);
  for (uint32_t i = 0; i < data; ++i) o.put(char(128));
}

// A picture of one colour in a white frame one pixel wide (white is its
// transparent colour, the colour of its bottom-left pixel).
inline void WriteBmp(const std::string& path, int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) img.setPixel(x, y, colour);
  img.save(QString::fromStdString(path), "BMP");
}

// SND.MSG: 0 caption, 1 missing-file text, 2 number-too-high text, then
// sound names; 3..6 the icon sounds, 10 closing, 13 evaluation.
class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    QDir(dir_.path()).mkpath("snd");
    QDir(dir_.path()).mkpath("bmp");
    for (const char* name : {"warn", "quest", "error", "info", "close", "eval", "loop"})
      WriteWav(root_ + "/snd/" + name + ".wav", 20);
    WriteBmp(root_ + "/bmp/q.bmp", 32, 32, qRgb(0, 0, 255));
    WriteBmp(root_ + "/bmp/w.bmp", 32, 32, qRgb(255, 255, 0));
    WriteBmp(root_ + "/bmp/e.bmp", 32, 32, qRgb(255, 0, 0));
    WriteBmp(root_ + "/bmp/i.bmp", 32, 32, qRgb(0, 255, 0));
    ASSERT_EQ(chdir(root_.c_str()), 0);

    catalogues_.Add("MSG\\SND.MSG", {{0, "Sound"},
                                      {1, "Missing %s"},
                                      {2, "No such sound"},
                                      {3, "warn"},
                                      {4, "quest"},
                                      {5, "error"},
                                      {6, "info"},
                                      {10, "close"},
                                      {13, "eval"},
                                      {22, "loop"}});
    catalogues_.Add("MSG\\EN\\MSGBOX.MSG", {{0, "Yes"},
                                             {1, "No"},
                                             {2, "OK"},
                                             {3, "Cancel"},
                                             {4, "Ignore"},
                                             {5, "Retry"},
                                             {6, "Abort"},
                                             {7, "Picture %s missing"},
                                             {8, "e"},
                                             {9, "w"},
                                             {10, "q"},
                                             {11, "i"}});
    msgui::State() = msgui::UiState{0, "EN"};
  }
  void TearDown() override {
    msgui::State() = msgui::UiState{};
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  // The host path a request names, relative to the working directory.
  std::string Host(const std::string& rel) const { return rel; }

  // Where files of the build are written (the directory the test started in).
  const std::string& BuildDir() const { return oldCwd_; }

  QTemporaryDir dir_;
  std::string root_, oldCwd_;
  msgui::MemoryCatalogues catalogues_;
  snd::RecordingSoundBackend sounds_;
  snd::ScopedSoundBackend useSounds_{&sounds_};
  plat::MessageBoxRecorder boxes_;
};
