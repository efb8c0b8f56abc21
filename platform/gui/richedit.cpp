/*
 * Gives text per-character attributes on top of a Qt text edit. Setters build a format holding
 * just the properties they change and pass it to Merge, which applies it to the selection; readers
 * go through AttributesAt and FromFormat. The font name the caller gave travels in a custom
 * property, because the family in use may be a mapped one. SetText replaces earlier formatting
 * with the control's own font, so SetFont should come before it.
 */
#include "platform/gui/richedit.h"

#include "platform/gui/app.h"

#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>

namespace gui {

namespace {
// The font name as the caller gave it, kept beside the installed family.
constexpr int kNameProperty = QTextFormat::UserProperty + 1;

TextAttributes FromFormat(const QTextCharFormat& f) {
  TextAttributes a;
  a.color = f.foreground().color();
  if (f.fontWeight() >= QFont::Bold) a.style |= fsBold;
  if (f.fontItalic()) a.style |= fsItalic;
  if (f.fontUnderline()) a.style |= fsUnderline;
  if (f.fontStrikeOut()) a.style |= fsStrikeOut;
  a.name = f.hasProperty(kNameProperty) ? f.stringProperty(kNameProperty)
                                        : f.font().family();
  // A format without a point size reads as 0, so the size of its font is used instead; 8.5 points
  // is reported as 9.
  a.size = qRound(f.fontPointSize() > 0 ? f.fontPointSize() : f.font().pointSizeF());
  return a;
}
}  // namespace

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QTextEdit::WidgetWidth);
  SetFont(fontName_, fontSize_);
}

void TRichEdit::SetFont(const QString& name, int points) {
  fontName_ = name;
  fontSize_ = points;
  setFont(MakeFont(name, points));
  document()->setDefaultFont(MakeFont(name, points));
}

void TRichEdit::SetText(const QString& text) {
  setPlainText(text);
  QTextCursor c(document());
  c.select(QTextCursor::Document);
  QTextCharFormat f;
  f.setFont(MakeFont(fontName_, fontSize_));
  f.setProperty(kNameProperty, fontName_);
  f.setForeground(palette().color(QPalette::Text));
  c.setCharFormat(f);
  SetSel(0, 0);
}

int TRichEdit::SelStart() const { return textCursor().selectionStart(); }

int TRichEdit::SelLength() const {
  QTextCursor c = textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void TRichEdit::SetSelLength(int length) { SetSel(SelStart(), length); }

void TRichEdit::SetSel(int start, int length) {
  const int size = TextLength();
  start = std::clamp(start, 0, size);
  // With 10 characters, start 8 and length 5 end at 10; start -3 and length 5 become 0 to 5, as
  // the length is counted from the corrected start.
  const int end = std::clamp(start + std::max(length, 0), start, size);
  QTextCursor c(document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  setTextCursor(c);
}

TextAttributes TRichEdit::SelAttributes() const {
  QTextCursor c = textCursor();
  if (!c.hasSelection()) return AttributesAt(c.position());
  return AttributesAt(c.selectionStart());
}

TextAttributes TRichEdit::AttributesAt(int position) const {
  QTextBlock block = document()->findBlock(std::clamp(position, 0, TextLength()));
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (frag.contains(position)) return FromFormat(frag.charFormat());
  }
  // The line feed that ends a block, or an empty block.
  QTextCursor c(block);
  // A cursor reports the format of the character before it: with the lines "ab" and "cd", position
  // 2 is the line feed, no fragment contains it, and the format of "b" is returned.
  c.movePosition(QTextCursor::EndOfBlock);
  return FromFormat(c.charFormat());
}

void TRichEdit::Merge(const QTextCharFormat& format) {
  // Without a selection the format goes to text typed next at the caret.
  QTextCursor c = textCursor();
  if (c.hasSelection())
    c.mergeCharFormat(format);
  else
    mergeCurrentCharFormat(format);
}

void TRichEdit::SetSelColor(const QColor& color) {
  QTextCharFormat f;
  f.setForeground(color);
  Merge(f);
}

void TRichEdit::SetSelStyle(int style) {
  QTextCharFormat f;
  // The four bits are set together, so the style replaces the old one: 5 turns bold and underline
  // on, italic and strike-out off.
  f.setFontWeight(style & fsBold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(style & fsItalic);
  f.setFontUnderline(style & fsUnderline);
  f.setFontStrikeOut(style & fsStrikeOut);
  Merge(f);
}

void TRichEdit::SetSelName(const QString& name) {
  QTextCharFormat f;
  f.setFontFamilies({MapFontName(name)});
  f.setProperty(kNameProperty, name);
  Merge(f);
}

void TRichEdit::SetSelSize(int points) {
  QTextCharFormat f;
  f.setFontPointSize(points);
  Merge(f);
}

}  // namespace gui
