// A working directory with SND\ and BMP\ files, catalogues in memory and a
// recording sound backend, for the message box and sound player tests.
#pragma once

#include "core/appflags.h"
#include "core/config.h"
#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "platform/testing/tempdrive.h"
#include "messages/ui/sound_backend.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <fstream>
#include <vector>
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

// The four icon pictures, 32 x 32 on white (their transparent colour):
// 'e' a red disc with a white cross, 'w' a yellow triangle with a black
// exclamation mark, 'q' a blue disc with a white question mark, 'i' a blue
// disc with a white "i".
inline QImage IconPicture(char kind) {
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  const QColor blue(0, 64, 200), white(255, 255, 254);  // not the transparent white
  p.setPen(QPen(Qt::black, 1));
  switch (kind) {
    case 'e':
      p.setBrush(QColor(220, 0, 0));
      p.drawEllipse(2, 2, 27, 27);
      p.setPen(QPen(white, 4));
      p.drawLine(10, 10, 21, 21);
      p.drawLine(21, 10, 10, 21);
      break;
    case 'w': {
      const QPoint triangle[] = {{16, 1}, {30, 29}, {1, 29}};
      p.setBrush(QColor(255, 220, 0));
      p.drawPolygon(triangle, 3);
      p.fillRect(14, 9, 4, 12, Qt::black);
      p.fillRect(14, 23, 4, 3, Qt::black);
      break;
    }
    case 'q':
      p.setBrush(blue);
      p.drawEllipse(2, 2, 27, 27);
      p.setPen(QPen(white, 3, Qt::SolidLine, Qt::FlatCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(10, 7, 12, 10, 180 * 16, -270 * 16);  // the hook, ending below its middle
      p.fillRect(15, 16, 3, 4, white);
      p.fillRect(15, 22, 3, 3, white);
      break;
    case 'i':
      p.setBrush(blue);
      p.drawEllipse(2, 2, 27, 27);
      p.fillRect(14, 7, 4, 4, white);
      p.fillRect(14, 13, 4, 12, white);
      break;
  }
  p.end();
  return img;
}

// A picture file as the box holds it.
inline QImage PictureFile(const std::string& path) {
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// SND.MSG: 0 caption, 1 missing-file text, 2 number-too-high text, then
// sound names; 3..6 the icon sounds, 10 closing, 13 evaluation, 22 loop.
// MSGBOX.MSG in MSG\EN: 0..6 button captions, 7 missing picture, 8..11 the
// icon pictures. The program lives in T:\ (a scratch directory), which is
// also the working directory.
class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    root_ = drive_.host("");
    plat::SetProgramPath("T:\\TOLMIX");
    QDir(QString::fromStdString(root_)).mkpath("snd");
    QDir(QString::fromStdString(root_)).mkpath("bmp");
    for (const char* name : {"warn", "quest", "error", "info", "close", "eval", "loop"})
      WriteWav(root_ + "/snd/" + name + ".wav", 20);
    for (char kind : {'q', 'w', 'e', 'i'})
      IconPicture(kind).save(QString::fromStdString(root_ + "/bmp/" + kind + ".bmp"), "BMP");
    ASSERT_EQ(chdir(root_.c_str()), 0);

    std::vector<std::string> snd(23);
    snd[0] = "Sound";
    snd[1] = "Missing %1";
    snd[2] = "No such sound";
    snd[3] = "warn", snd[4] = "quest", snd[5] = "error", snd[6] = "info";
    snd[10] = "close", snd[13] = "eval", snd[22] = "loop";
    WriteCatalogue("MSG/SND.MSG", snd, 1);
    WriteCatalogue("MSG/EN/MSGBOX.MSG",
                   {"Yes", "No", "OK", "Cancel", "Ignore", "Retry", "Abort", "Picture %1 missing",
                    "e", "w", "q", "i"},
                   7);
    AppFlags = 0;
    AppConfig.Set(kCfgLanguage, "%s", "EN");
  }
  void TearDown() override {
    AppFlags = 0;
    AppConfig.Set(kCfgLanguage, "%s", "");
    plat::SetProgramPath("");
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  // Writes a catalogue (relative to the program's directory) whose message
  // `withArg` takes one text argument.
  void WriteCatalogue(const std::string& rel, const std::vector<std::string>& texts,
                      size_t withArg) {
    CatalogueImage im;
    im.Major = 2;
    im.Minor = 5;
    im.Key = uint32_t(ScramblerKey());
    im.Modulus = uint32_t(ScramblerKey());
    im.Texts = texts;
    im.HasFormats = true;
    im.Formats.assign(texts.size(), "");
    im.Formats[withArg] = "%s";
    std::string bytes, error;
    ASSERT_TRUE(BuildCatalogue(im, &bytes, &error)) << error;
    drive_.write(rel, bytes);
  }
  void RemoveFile(const std::string& rel) { std::remove(drive_.host(rel).c_str()); }

  // Where files of the build are written (the directory the test started in).
  const std::string& BuildDir() const { return oldCwd_; }

  plat_test::TempDrive drive_;
  std::string root_, oldCwd_;
  snd::RecordingSoundBackend sounds_;
  snd::ScopedSoundBackend useSounds_{&sounds_};
  plat::MessageBoxRecorder boxes_;
};
