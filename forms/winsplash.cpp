/*
 * Builds a fixed-size picture window with two centred text labels and starts its one-shot
 * countdown in the constructor, so the time runs from construction and not from showing. The tick
 * leads to FormClose, which frees the object, so it must be created with new.
 */
#include "forms/winsplash.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/gui/app.h"

TWinSplash::TWinSplash(QWidget* owner) : gui::TForm(owner), Timer1(this) {
  SetBorderStyle(gui::BorderStyle::None);
  SetBorderIcons(false);
  SetStayOnTop(true);
  SetPosition(gui::FormPosition::ScreenCenter);
  SetClientSize(417, 292);
  // Centred on the screen also when shown without ShowModal.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The area's own origin is added because the primary screen need not start at 0. On a 1920 by
    // 1080 screen at the origin, left is 751 and top 394.
    const QRect area = screen->geometry();
    SetLeft(area.x() + (area.width() - 417) / 2);
    SetTop(area.y() + (area.height() - 292) / 2);
  }

  Image1 = new gui::TImage(this);
  Image1->setGeometry(0, 0, 417, 292);
  Image1->SetStretch(true);

  // Albertus Extra Bold in the designed form; the stand-in is a bold sans.
  QFont title = gui::MakeFont("Arial", 8);
  title.setPixelSize(32);
  title.setBold(true);
  Label1 = new gui::TLabel(this);
  Label1->setGeometry(144, 64, 265, 73);
  Label1->SetAlignment(gui::TLabel::Align::Centre);
  Label1->SetWordWrap(true);
  Label1->setFont(title);

  QFont line = title;
  line.setPixelSize(16);
  line.setItalic(true);
  Label2 = new gui::TLabel(this);
  Label2->setGeometry(144, 152, 265, 49);
  Label2->SetAlignment(gui::TLabel::Align::Centre);
  Label2->SetWordWrap(true);
  Label2->setFont(line);
  for (gui::TLabel* l : {Label1, Label2}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
  }

  Timer1.SetInterval(kShowMs);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
  Timer1.SetEnabled(true);
}

void TWinSplash::Timer1Timer() {
  Timer1.SetEnabled(false);
  // A hidden form has nothing to close, so it goes straight to being freed.
  if (isVisible()) Close();
  else FormClose();
}

// Deletion waits for the event loop, because Timer1 is a member and its handler may still be
// running.
void TWinSplash::FormClose() { deleteLater(); }
