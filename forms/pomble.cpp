/*
 * Builds a borderless window and runs a countdown in it by widening a red label at each timer
 * tick. The constructor leaves the timer disabled; FormShow empties the bar and starts it. From
 * then on counter runs until the bar is full or a click on PaintBox stops the timer.
 */
#include "forms/pomble.h"

#include <QGuiApplication>
#include <QScreen>

#include "messages/ui/sound.h"
#include "platform/gui/power.h"

TPomble::TPomble(QWidget* owner) : gui::TForm(owner), Timer(this) {
  SetBorderStyle(gui::BorderStyle::None);
  SetBorderIcons(false);
  SetStayOnTop(true);
  SetPosition(gui::FormPosition::ScreenCenter);
  SetClientSize(199, 220);
  // Centred on the screen also when shown without ShowModal.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    SetLeft(area.x() + (area.width() - 199) / 2);
    SetTop(area.y() + (area.height() - 220) / 2);
  }

  Image = new gui::TImage(this);
  Image->setGeometry(0, 0, 199, 220);
  Image->SetAutoSize(true);

  PaintBox = new gui::TImage(this);
  PaintBox->setGeometry(8, 120, 17, 17);
  PaintBox->setCursor(Qt::PointingHandCursor);
  PaintBox->OnClick = [this] { PaintBoxClick(); };

  Panel = new gui::TPanel(this);
  Panel->setGeometry(8, 184, 185, 25);
  Panel->SetBevelOuter(gui::TPanel::Bevel::Lowered);

  Label = new gui::TLabel(Panel);
  // The position is relative to Panel: starting at 2, the full bar of 182 pixels ends at 184 of
  // its 185.
  Label->setGeometry(2, 2, 0, 21);
  // The red Window colour is painted just while the label is opaque.
  Label->SetTransparent(false);
  QPalette p = Label->palette();
  p.setColor(QPalette::Window, Qt::red);
  Label->setPalette(p);

  Timer.SetEnabled(false);
  Timer.SetInterval(kTickMs);
  Timer.SetOnTimer([this] { counter(); });
}

void TPomble::FormShow() {
  Label->resize(0, Label->height());
  Timer.SetEnabled(true);
  PlaySoundNumber(22, snd::SND_ASYNC | snd::SND_LOOP);
}

void TPomble::counter() {
  Label->resize(Label->width() + kStep, Label->height());
  if (Label->width() < kFullWidth) return;
  // The timer stops before the request, so one showing asks for the shutdown once.
  Timer.SetEnabled(false);
  // No privilege to ask for on this desktop; the request itself is refused
  // there, and the form then stays with its full bar.
  plat::CurrentPower().Shutdown();
}

void TPomble::PaintBoxClick() {
  PlaySoundNumber(23, snd::SND_ASYNC);
  Timer.SetEnabled(false);
  SetModalResult(gui::mrOk);
}

std::string TPomble::GetPlatform() { return plat::CurrentPower().Platform(); }
