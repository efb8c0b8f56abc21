/*
 * Sets up and paints simple form controls on top of Qt widgets. Labels and buttons leave their
 * drawing to Qt and only adjust its settings, while bevels and panels paint their own edges from
 * the palette's Light and Dark colours. A button click passes its stored modal result to the form
 * that holds the button.
 */
#include "platform/gui/controls.h"

#include "platform/gui/form.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace gui {

int TCanvas::TextWidth(const QString& text) const {
  return QFontMetrics(font_).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString&) const { return QFontMetrics(font_).height(); }

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  SetAlignment(Align::Left);
  SetTransparent(true);
  // Qt would otherwise guess the format, and a caption holding tags could be shown as rich text.
  setTextFormat(Qt::PlainText);
  setContentsMargins(0, 0, 0, 0);
  setMargin(0);
  setIndent(0);
}

void TLabel::SetAlignment(Align a) {
  Qt::Alignment h = a == Align::Left ? Qt::AlignLeft : a == Align::Centre ? Qt::AlignHCenter
                                                                          : Qt::AlignRight;
  // setAlignment replaces both directions at once, so top must be given again with each horizontal
  // choice.
  setAlignment(h | Qt::AlignTop);
}

void TLabel::SetTransparent(bool on) {
  setAutoFillBackground(!on);
  setAttribute(Qt::WA_TranslucentBackground, false);
}

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(true);
  connect(this, &QPushButton::clicked, this, [this] {
    // The result is read at the click, so later changes to it count. Zero, or a window that is not
    // a TForm, leaves the form alone.
    if (modalResult_ == 0) return;
    if (auto* form = dynamic_cast<TForm*>(window())) form->SetModalResult(modalResult_);
  });
}

void TBitBtn::SetKind(ButtonKind kind) {
  kind_ = kind;
  const int k = static_cast<int>(kind);
  // Retry gives 4, but Close (9) and Custom (0) give 0. This overwrites an earlier SetModalResult,
  // so a result of one's own must be set after the kind.
  modalResult_ = (k >= 1 && k <= 7) ? k : 0;
  if (kind == ButtonKind::Custom) return;
  setDefault(kind == ButtonKind::OK || kind == ButtonKind::Yes);
  cancel_ = kind == ButtonKind::Cancel || kind == ButtonKind::No;
}

void TBitBtn::SetHandCursor(bool on) {
  if (on)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
  // Lets clicks through to whatever lies beneath the bevel.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  QColor dark = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);
  if (raised_) std::swap(dark, light);
  const int w = width(), h = height();
  switch (shape_) {
    case Shape::Box:
      p.setPen(dark);
      p.drawLine(0, 0, w - 1, 0);
      p.drawLine(0, 0, 0, h - 1);
      p.setPen(light);
      p.drawLine(0, h - 1, w - 1, h - 1);
      p.drawLine(w - 1, 0, w - 1, h - 1);
      break;
    case Shape::Frame:
      p.setPen(dark);
      // A one-pixel pen makes drawRect cover one pixel more than the size given: at w = 100 the
      // first rectangle spans columns 0 to 98, the second 1 to 99, which gives the etched look.
      p.drawRect(0, 0, w - 2, h - 2);
      p.setPen(light);
      p.drawRect(1, 1, w - 2, h - 2);
      break;
    case Shape::TopLine:
      p.setPen(dark); p.drawLine(0, 0, w - 1, 0);
      p.setPen(light); p.drawLine(0, 1, w - 1, 1);
      break;
    case Shape::BottomLine:
      p.setPen(dark); p.drawLine(0, h - 2, w - 1, h - 2);
      p.setPen(light); p.drawLine(0, h - 1, w - 1, h - 1);
      break;
    case Shape::LeftLine:
      p.setPen(dark); p.drawLine(0, 0, 0, h - 1);
      p.setPen(light); p.drawLine(1, 0, 1, h - 1);
      break;
    case Shape::RightLine:
      p.setPen(dark); p.drawLine(w - 2, 0, w - 2, h - 1);
      p.setPen(light); p.drawLine(w - 1, 0, w - 1, h - 1);
      break;
  }
}

// A child widget does not fill its own background by default, so without this the colour from
// SetColor would not show.
TPanel::TPanel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

void TPanel::SetColor(const QColor& c) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, c);
  setPalette(pal);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  if (outer_ != Bevel::None) {
    QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
    // Light starts at the top and left here, the reverse of TBevel, so it is Lowered that swaps.
    if (outer_ == Bevel::Lowered) std::swap(light, dark);
    p.setPen(light);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(dark);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
  }
  if (!caption_.isEmpty()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, caption_);
  }
}

}  // namespace gui
