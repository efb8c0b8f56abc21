// The buttons of a media player (play, pause, next, previous, step, back)
// on a bar that drives a media::Player.
#pragma once

#include <QWidget>

#include <array>

class QToolButton;

namespace media {

class Player;

class TMediaButtons : public QWidget {
 public:
  enum Button { Play, Pause, Next, Prev, Step, Back, kButtons };

  // REQUIRES: player outlives the bar.
  TMediaButtons(QWidget* parent, Player* player);

  // A click on a button, as the user would make it.
  void Click(Button b);
  QToolButton* ButtonAt(Button b) const { return buttons_[b]; }

 private:
  void Layout();
  void resizeEvent(QResizeEvent* e) override;

  Player* player_;
  std::array<QToolButton*, kButtons> buttons_{};
};

}  // namespace media
