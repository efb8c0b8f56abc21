// A timer: calls OnTimer every Interval milliseconds while it is enabled,
// its interval is above 0 and it has a handler. FireNow runs the handler at
// once (tests drive timers by hand with it instead of waiting).
#pragma once

#include <QTimer>

#include <functional>

#include "platform/gui/controls.h"

namespace gui {

class TTimer : public TControl {
 public:
  explicit TTimer(QObject* owner = nullptr);
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetInterval(int ms);
  int Interval() const { return interval_; }
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  void SetOnTimer(std::function<void()> handler);
  // Whether the timer is counting (enabled, interval > 0, handler set).
  bool Running() const { return timer_.isActive(); }
  // Runs the handler now, as a tick would.
  void FireNow();

 private:
  void Update();

  QTimer timer_;
  std::function<void()> onTimer_;
  int interval_ = 1000;
  bool enabled_ = true;
};

}  // namespace gui
