/*
 * Keeps only an open flag, a playing flag and a position, which does not advance by itself: it
 * moves when a call or the test moves it.
 */
#include "platform/testing/fakeplayer.h"

#include <algorithm>

namespace plat_test {

void FakePlayer::FinishPlay() {
  // The state is settled before the handler runs, so a handler that calls Play starts again from
  // 0.
  playing_ = false;
  position_ = duration;
  if (onEnd_) onEnd_();
}

void FakePlayer::RaiseError(const std::string& why) {
  playing_ = false;
  if (onError_) onError_(why);
}

int FakePlayer::Plays() const {
  return static_cast<int>(std::count(log.begin(), log.end(), std::string("play")));
}

bool FakePlayer::Open(const std::string& hostPath, std::string* error) {
  if (open_) Close();
  log.push_back("open " + hostPath);
  // openError is not cleared here, so later opens fail too until the test empties it.
  if (!openError.empty()) {
    if (error) *error = openError;
    return false;
  }
  open_ = true;
  position_ = 0;
  return true;
}

void FakePlayer::Close() {
  log.push_back("close");
  open_ = playing_ = false;
  position_ = 0;
}

bool FakePlayer::Play(std::string* error) {
  if (!open_) {
    if (error) *error = "no file is open";
    return false;
  }
  log.push_back("play");
  if (position_ >= duration) position_ = 0;
  playing_ = true;
  return true;
}

void FakePlayer::Pause() {
  log.push_back("pause");
  playing_ = false;
}

void FakePlayer::Stop() {
  log.push_back("stop");
  playing_ = false;
  position_ = 0;
}

void FakePlayer::Seek(int64_t ms) {
  log.push_back("seek " + std::to_string(ms));
  // The log keeps the value asked for: 1500 in a clip of 1000 is logged as 1500 but stands at
  // 1000.
  position_ = std::clamp<int64_t>(ms, 0, duration);
}

void FakePlayer::SetDisplay(QWidget* surface) {
  log.push_back(surface ? "display" : "display none");
  display = surface;
}

}  // namespace plat_test
