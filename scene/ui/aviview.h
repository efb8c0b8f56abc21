// TAVIview: the small window a scene plays a video clip in. It floats above
// the program's windows, sizes itself to the clip's own picture size when it
// is shown, and plays the clip once or over and over.
//
// Layout (as designed): caption "AVIview", a single border without border
// icons, stays on top, at 330, 91 with a client area of 202 x 206; Panel1
// (8, 8, 185 x 137) shows the pictures, Panel2 (8, 152, 185 x 49, lowered)
// holds the player's buttons (8, 8, 169 x 30 inside it).
#pragma once

#include <memory>
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/media/player.h"

namespace media {
class TMediaButtons;
}

// The play modes of the scene language, by their index: SYNC 0, ASYNC 1,
// LOOP 2, STOP 3. Only LOOP loops.
enum AviPlayMode : int { kAviSync = 0, kAviAsync = 1, kAviLoop = 2, kAviStop = 3 };

class TAVIview : public gui::TForm {
 public:
  // A window on the system's media player.
  explicit TAVIview(QWidget* owner = nullptr);
  // A window on the given player (tests give a fake). REQUIRES: player.
  TAVIview(QWidget* owner, std::unique_ptr<media::Player> player);
  ~TAVIview() override;

  // Opens a video file (DOS path), places the window at (x, y) on the
  // screen, loops when mode is kAviLoop, and shows the window, which starts
  // the play. Returns false with the reason in *error when the file is
  // missing or not a video that can be played; the window then stays as it
  // was, hidden or shown.
  bool Play(int x, int y, const std::string& file, int mode, std::string* error = nullptr);
  // Stops the play and goes back to the start; the window stays.
  void Stop();
  // Stops and closes the file.
  void CloseFile();
  // The clip's display rectangle (empty when no file is open).
  media::DisplayRect DisplayRect() const { return player_->Display(); }

  // The clip starts again each time it ends.
  bool Looping = false;
  // A failure while playing (the file turned out unplayable) as the player
  // reported it; empty when none. Cleared by Play.
  const std::string& LastError() const { return lastError_; }

  // The form's outer size as laid out by FormShow; the client area is
  // smaller by the frame.
  int FormWidth() const { return formWidth_; }
  int FormHeight() const { return formHeight_; }
  static constexpr int kFrameWidth = 3;
  static constexpr int kFrameHeight = 30;

  gui::TPanel* Panel1 = nullptr;
  gui::TPanel* Panel2 = nullptr;
  media::TMediaButtons* MediaPlayer = nullptr;
  media::Player& Device() { return *player_; }

  // The end of a play: plays again when looping.
  void MediaPlayerNotify();

 protected:
  // Sizes the window to the clip and starts the play.
  void FormShow() override;

 private:
  void Build();

  std::unique_ptr<media::Player> player_;
  std::string lastError_;
  int formWidth_ = 0;
  int formHeight_ = 0;
};
