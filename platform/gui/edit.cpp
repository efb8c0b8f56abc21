/*
 * Adds letter case, a length limit and a custom password character to QLineEdit. Typed text is
 * converted by a validator and text set by the program by SetText, both following the same case
 * setting. The password character is supplied through a style attached to this one edit.
 */
#include "platform/gui/edit.h"

#include <QApplication>
#include <QProxyStyle>
#include <QValidator>

namespace gui {

namespace {

// Keeps the text in one case as it is typed or pasted.
class CaseValidator : public QValidator {
 public:
  CaseValidator(QObject* parent, CharCase c) : QValidator(parent), case_(c) {}
  // Rewrites the input in place and accepts everything, so no keystroke is refused for its case.
  State validate(QString& input, int&) const override {
    if (case_ == CharCase::Upper) input = input.toUpper();
    if (case_ == CharCase::Lower) input = input.toLower();
    return Acceptable;
  }

 private:
  CharCase case_;
};

// The style of an edit with a password character of its own.
class PasswordStyle : public QProxyStyle {
 public:
  explicit PasswordStyle(QChar c) : c_(c) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return c_.unicode();
    // No delay: the last typed character is masked at once.
    if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }

 private:
  QChar c_;
};

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::SetCharCase(CharCase c) {
  case_ = c;
  // setValidator does not take ownership, so the previous validator is deleted here.
  delete validator();
  setValidator(c == CharCase::Normal ? nullptr : new CaseValidator(this, c));
  // Converts the text already present; going back to Normal leaves it as it is.
  SetText(text());
}

void TEdit::SetMaxLength(int n) {
  maxLength_ = n < 0 ? 0 : n;
  // 32767 is QLineEdit's own default limit; both 0 and negative lengths end up here.
  setMaxLength(maxLength_ == 0 ? 32767 : maxLength_);
}

void TEdit::SetPasswordChar(QChar c) {
  passwordChar_ = c;
  if (c.isNull()) {
    setEchoMode(QLineEdit::Normal);
    setStyle(QApplication::style());
    return;
  }
  auto* style = new PasswordStyle(c);
  // setStyle does not take ownership either; the edit as parent keeps the style alive and deletes
  // it.
  style->setParent(this);
  setStyle(style);
  setEchoMode(QLineEdit::Password);
}

void TEdit::SetText(const QString& t) {
  QString s = t;
  if (case_ == CharCase::Upper) s = s.toUpper();
  if (case_ == CharCase::Lower) s = s.toLower();
  setText(s);
}

}  // namespace gui
