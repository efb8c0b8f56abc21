// A rich edit: text whose characters carry colour, style, font and size,
// changed through the selection as the program's callers do it:
//   SetSel(start, length); SetSelColor(...); SetSelStyle(...); ...
// Positions count characters of Text(); a line feed counts as one.
#pragma once

#include <QColor>
#include <QString>
#include <QTextEdit>

#include "platform/gui/controls.h"

namespace gui {

// Font style bits.
enum FontStyleBits : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TextAttributes {
  QColor color;
  int style = 0;   // FontStyleBits
  QString name;    // the name as set (before mapping to an installed font)
  int size = 0;    // points
};

class TRichEdit : public QTextEdit, public TControl {
 public:
  explicit TRichEdit(QWidget* parent);

  QString Text() const { return toPlainText(); }
  // New text in the control's own font and colour.
  void SetText(const QString& text);
  int TextLength() const { return toPlainText().size(); }

  // The control's font (what new text gets).
  void SetFont(const QString& name, int points);
  int FontSize() const { return fontSize_; }
  QString FontName() const { return fontName_; }

  int SelStart() const;
  int SelLength() const;
  void SetSelLength(int length);
  void SetSel(int start, int length);

  // Attributes of the selection (of its first character).
  TextAttributes SelAttributes() const;
  void SetSelColor(const QColor& color);
  void SetSelStyle(int style);
  void SetSelName(const QString& name);
  void SetSelSize(int points);

  // Attributes of the character at a position (tests, callers that look).
  TextAttributes AttributesAt(int position) const;

 private:
  void Merge(const class QTextCharFormat& format);

  QString fontName_ = QStringLiteral("MS Sans Serif");
  int fontSize_ = 8;
};

}  // namespace gui
