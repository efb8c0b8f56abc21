#include "messages/ui/sound.h"

#include "ui_fixture.h"

#include <cstring>

using Request = snd::RecordingSoundBackend::Request;

namespace {
bool operator==(const Request& a, const Request& b) { return a.path == b.path && a.flags == b.flags; }
const Request kStop{"", -1};
}  // namespace

class SoundPlayer : public UiFixture {};

TEST_F(SoundPlayer, PlaysByNameAndByNumber) {
  EXPECT_TRUE(PlaySoundFile("EVAL", snd::SND_ASYNC));
  EXPECT_TRUE(PlaySoundNumber(22, snd::SND_ASYNC | snd::SND_LOOP));
  EXPECT_TRUE(PlaySoundNumber(3, snd::SND_SYNC));
  EXPECT_TRUE(PlaySoundFile(nullptr, snd::SND_ASYNC));  // stops
  const std::vector<Request> want = {
      {"snd/eval.wav", 1}, {"snd/loop.wav", 9}, {"snd/warn.wav", 0}, kStop};
  ASSERT_EQ(sounds_.requests().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(sounds_.requests()[i] == want[i]) << i;

  sounds_.setPlayResult(false);  // a sound the device cannot play
  EXPECT_FALSE(PlaySoundFile("eval", 1));
}

TEST_F(SoundPlayer, SilentOptionTurnsEveryRequestIntoAStop) {
  AppFlags = kFlagSilent;
  EXPECT_TRUE(PlaySoundFile("eval", 1));
  EXPECT_TRUE(PlaySoundNumber(13, 1));
  ASSERT_EQ(sounds_.requests().size(), 2u);
  EXPECT_TRUE(sounds_.requests()[0] == kStop);
  EXPECT_TRUE(sounds_.requests()[1] == kStop);
}

TEST_F(SoundPlayer, MissingSoundsAreReportedInDesignerModeOnly) {
  struct Case {
    const char* name;
    bool designer;
    const char* text;  // expected box text, null for no box
  } cases[] = {
      {"nothere", false, nullptr},
      {"nothere", true, "Missing SND\\nothere.WAV\n"},
      {"", true, "Missing SND\\.WAV\n"},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    AppFlags = c.designer ? uint32_t(kFlagDesigner) : 0u;
    EXPECT_FALSE(PlaySoundFile(c.name, 1)) << c.name;
    if (!c.text) {
      EXPECT_TRUE(boxes_.boxes().empty());
      continue;
    }
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, std::string(c.text) + std::strerror(ENOENT));
    EXPECT_EQ(boxes_.boxes()[0].caption, "Sound");
    EXPECT_EQ(boxes_.boxes()[0].type, plat::MB_ICONERROR);
  }
  EXPECT_TRUE(sounds_.requests().empty());

  // Without SND.MSG the path is the caption and the error text the text.
  RemoveFile("MSG/SND.MSG");
  boxes_.clear();
  EXPECT_FALSE(PlaySoundFile("nothere", 1));
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].caption, "SND\\nothere.WAV");
  EXPECT_EQ(boxes_.boxes()[0].text, std::strerror(ENOENT));
}

TEST_F(SoundPlayer, NumbersPastTheCatalogueOrWithoutCatalogue) {
  EXPECT_FALSE(PlaySoundNumber(23, 1));  // count is 23: 0..22
  EXPECT_TRUE(boxes_.boxes().empty());
  AppFlags = kFlagDesigner;
  EXPECT_FALSE(PlaySoundNumber(23, 1));
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "No such sound");
  EXPECT_EQ(boxes_.boxes()[0].caption, "Sound");

  RemoveFile("MSG/SND.MSG");
  boxes_.clear();
  EXPECT_FALSE(PlaySoundNumber(13, 1));
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_TRUE(sounds_.requests().empty());
}

TEST_F(SoundPlayer, BackendsWithoutADevice) {
  WriteWav("half.wav", 500);
  std::ofstream("text.wav") << "not a wave file";
  EXPECT_EQ(snd::WavDurationMs("half.wav"), 500);
  EXPECT_EQ(snd::WavDurationMs("text.wav"), -1);
  EXPECT_EQ(snd::WavDurationMs("none.wav"), -1);

  snd::SilentSoundBackend silent;
  EXPECT_TRUE(silent.Play("half.wav", 0));
  EXPECT_FALSE(silent.Play("text.wav", 1));
  EXPECT_TRUE(silent.Stop());

  // The Qt backend: a synchronous play returns whether or not a device
  // plays it (here at once: its wait is bounded to 0 ms); a file that is
  // no WAV fails.
  std::unique_ptr<snd::SoundBackend> qt = snd::MakeQtSoundBackend(0);
  WriteWav("short.wav", 30);
  qt->Play("short.wav", snd::SND_SYNC);
  EXPECT_FALSE(qt->Play("text.wav", snd::SND_ASYNC));
  qt->Play("short.wav", snd::SND_ASYNC | snd::SND_LOOP);
  EXPECT_TRUE(qt->Stop());
}

// The program's own backend is made for the first sound there is to play:
// a stop or a missing file before it answers as ever without one.
TEST_F(SoundPlayer, DefaultBackendAnswersBeforeAndAfterItsFirstSound) {
  snd::ScopedSoundBackend useDefault(nullptr);
  EXPECT_TRUE(snd::StopSound());
  EXPECT_TRUE(PlaySoundFile(nullptr, snd::SND_ASYNC));
  EXPECT_FALSE(PlaySoundFile("nothere", snd::SND_ASYNC));
  EXPECT_TRUE(PlaySoundFile("EVAL", snd::SND_ASYNC));   // a device or the silent backend
  EXPECT_TRUE(snd::StopSound());
  EXPECT_TRUE(sounds_.requests().empty());   // the recording backend was not in use
}
