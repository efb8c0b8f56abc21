// Plain controls of the forms: labels, bitmap buttons, bevels, panels,
// and the text metrics of a control's canvas.
//
// Every control carries a Tag (an int the program uses freely) and keeps
// Qt's own geometry calls (setGeometry, move, resize, x, y, width, height).
// Visible() is the control's own flag, true also while its form is hidden.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstdint>

namespace gui {

// Text metrics of a font, as a control's canvas gives them:
// TextWidth is the advance of the text, TextHeight the font's line height
// (the same for every text).
class TCanvas {
 public:
  explicit TCanvas(const QFont& font) : font_(font) {}
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;
  const QFont& Font() const { return font_; }

 private:
  QFont font_;
};

// A control: any widget with a Tag.
class TControl {
 public:
  int32_t Tag = 0;
};

inline bool Visible(const QWidget* w) { return !w->isHidden(); }

// Static text. Defaults follow the form designer: left aligned, no word
// wrap, auto-size off, transparent background.
class TLabel : public QLabel, public TControl {
 public:
  explicit TLabel(QWidget* parent);
  enum class Align { Left, Centre, Right };
  void SetAlignment(Align a);
  void SetWordWrap(bool on) { setWordWrap(on); }
  void SetTransparent(bool on);
  void SetCaption(const QString& text) { setText(text); }
  QString Caption() const { return text(); }
  TCanvas Canvas() const { return TCanvas(font()); }
};

// Button kinds. The kind fixes the caption's default, the modal result
// (its value, except Custom, Help, Close and All) and whether the button
// answers Enter (OK, Yes) or Esc (Cancel, No); Custom keeps both as set.
enum class ButtonKind { Custom = 0, OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5,
                        Yes = 6, No = 7, Help = 8, Close = 9, All = 10 };

// A push button with a kind. Clicking a button with a modal result sets
// that result on its form, which closes a modal form.
class TBitBtn : public QPushButton, public TControl {
 public:
  explicit TBitBtn(QWidget* parent);
  void SetKind(ButtonKind kind);
  ButtonKind Kind() const { return kind_; }
  void SetModalResult(int result) { modalResult_ = result; }
  int ModalResult() const { return modalResult_; }
  void SetCaption(const QString& text) { setText(text); }
  QString Caption() const { return text(); }
  void SetDefault(bool on) { setDefault(on); }
  void SetCancel(bool on) { cancel_ = on; }
  bool Cancel() const { return cancel_; }
  // The hand cursor over the button.
  void SetHandCursor(bool on);

 private:
  ButtonKind kind_ = ButtonKind::Custom;
  int modalResult_ = 0;
  bool cancel_ = false;
};

// A bevel: lines drawn by a control with no content. Frame draws a
// lowered rectangle (shadow outside, highlight inside); Box a lowered box.
class TBevel : public QWidget, public TControl {
 public:
  enum class Shape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine };
  explicit TBevel(QWidget* parent);
  void SetShape(Shape s) { shape_ = s; update(); }
  Shape GetShape() const { return shape_; }
  void SetRaised(bool raised) { raised_ = raised; update(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Shape shape_ = Shape::Box;
  bool raised_ = false;
};

// A panel: a container with a raised outer bevel and a centred caption.
class TPanel : public QWidget, public TControl {
 public:
  explicit TPanel(QWidget* parent);
  enum class Bevel { None, Lowered, Raised };
  void SetBevelOuter(Bevel b) { outer_ = b; update(); }
  void SetCaption(const QString& text) { caption_ = text; update(); }
  QString Caption() const { return caption_; }
  void SetColor(const QColor& c);
  TCanvas Canvas() const { return TCanvas(font()); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Bevel outer_ = Bevel::Raised;
  QString caption_;
};

}  // namespace gui
