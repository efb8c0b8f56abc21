#include "platform/gui/timer.h"

namespace gui {

TTimer::TTimer(QObject* owner) : timer_(owner) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { FireNow(); });
}

void TTimer::SetInterval(int ms) {
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  Update();
}

void TTimer::SetOnTimer(std::function<void()> handler) {
  onTimer_ = std::move(handler);
  Update();
}

void TTimer::FireNow() {
  if (onTimer_) onTimer_();
}

void TTimer::Update() {
  // Restarting on every change matches the class library: a new interval
  // counts from now.
  timer_.stop();
  if (enabled_ && interval_ > 0 && onTimer_) timer_.start(interval_);
}

}  // namespace gui
