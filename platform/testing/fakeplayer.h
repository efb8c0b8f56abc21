// A media player for tests: no backend, every call written to a log, the
// end of a clip and a late error raised by the test.
#pragma once

#include <string>
#include <vector>

#include "platform/media/player.h"

namespace plat_test {

class FakePlayer : public media::Player {
 public:
  // What the next Open answers: an empty openError succeeds with `rect`.
  std::string openError;
  media::DisplayRect rect{0, 0, 320, 240};
  int64_t duration = 1000;
  int64_t frameTime = 100;

  // "open PATH", "close", "play", "pause", "stop", "seek MS", "display" or
  // "display none", in the order made.
  std::vector<std::string> log;
  QWidget* display = nullptr;

  // The running play reaches the end of the clip: the player stands at the
  // end and the end handler runs. REQUIRES: Playing().
  void FinishPlay();
  // A failure after the open, as a backend reports one.
  void RaiseError(const std::string& why);
  // How many "play" entries the log holds.
  int Plays() const;

  bool Open(const std::string& hostPath, std::string* error) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  bool Play(std::string* error) override;
  void Pause() override;
  void Stop() override;
  void Seek(int64_t ms) override;
  int64_t Position() const override { return position_; }
  int64_t Duration() const override { return open_ ? duration : 0; }
  int64_t FrameTime() const override { return open_ ? frameTime : 0; }
  bool Playing() const override { return playing_; }
  media::DisplayRect Display() const override { return open_ ? rect : media::DisplayRect(); }
  void SetDisplay(QWidget* surface) override;
  void SetEndHandler(std::function<void()> onEnd) override { onEnd_ = std::move(onEnd); }
  void SetErrorHandler(std::function<void(const std::string&)> onError) override {
    onError_ = std::move(onError);
  }

 private:
  bool open_ = false;
  bool playing_ = false;
  int64_t position_ = 0;
  std::function<void()> onEnd_;
  std::function<void(const std::string&)> onError_;
};

}  // namespace plat_test
