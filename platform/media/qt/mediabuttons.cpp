/*
 * Turns clicks on six tool buttons into calls on a Player, which holds the playback state; the bar
 * keeps none of its own. The constructor builds the buttons, and Layout places them again after
 * each resize. A user's click ends in Click, the same path a caller can take directly.
 */
#include "platform/media/qt/mediabuttons.h"

#include <QStyle>
#include <QToolButton>

#include "platform/media/player.h"

namespace media {

TMediaButtons::TMediaButtons(QWidget* parent, Player* player) : QWidget(parent), player_(player) {
  // Entries stand in the order of the Button enum, because the loop index picks the look and is
  // also cast to the Button that Click receives.
  static const struct {
    QStyle::StandardPixmap icon;
    const char* tip;
  } kLook[kButtons] = {
      {QStyle::SP_MediaPlay, "Play"},          {QStyle::SP_MediaPause, "Pause"},
      {QStyle::SP_MediaSkipForward, "Next"},   {QStyle::SP_MediaSkipBackward, "Previous"},
      {QStyle::SP_MediaSeekForward, "Step"},   {QStyle::SP_MediaSeekBackward, "Back"},
  };
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new QToolButton(this);
    b->setIcon(style()->standardIcon(kLook[i].icon));
    b->setToolTip(kLook[i].tip);
    b->setAutoRaise(false);
    connect(b, &QToolButton::clicked, this, [this, i] { Click(static_cast<Button>(i)); });
    buttons_[i] = b;
  }
  Layout();
}

void TMediaButtons::Click(Button b) {
  const int64_t frame = player_->FrameTime() > 0 ? player_->FrameTime() : 100;
  switch (b) {
    case Play: player_->Play(nullptr); break;
    case Pause: player_->Pause(); break;
    case Next: player_->Seek(player_->Duration()); break;
    case Prev: player_->Seek(0); break;
    case Step: player_->Pause(); player_->Seek(player_->Position() + frame); break;
    // At 20 ms with frames of 40 ms this asks for -20, which Seek clips to 0.
    case Back: player_->Pause(); player_->Seek(player_->Position() - frame); break;
    case kButtons: break;
  }
}

// The buttons share the bar's width, from the left.
void TMediaButtons::Layout() {
  // A bar 200 wide gives buttons of 33, and the 2 pixels left over stay free at the right.
  const int w = width() / kButtons;
  for (int i = 0; i < kButtons; ++i) buttons_[i]->setGeometry(i * w, 0, w, height());
}

void TMediaButtons::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

}  // namespace media
