// A one-line edit: a character case (typed letters kept in upper or lower
// case), a maximum length, and a password character shown for every
// character in place of the text.
#pragma once

#include <QChar>
#include <QLineEdit>
#include <QString>

#include "platform/gui/controls.h"

namespace gui {

enum class CharCase { Normal, Upper, Lower };

class TEdit : public QLineEdit, public TControl {
 public:
  explicit TEdit(QWidget* parent = nullptr);

  // Applies to what is typed from then on and to the text already there.
  void SetCharCase(CharCase c);
  CharCase GetCharCase() const { return case_; }
  // 0: no limit.
  void SetMaxLength(int n);
  int MaxLength() const { return maxLength_; }
  // A null character shows the text itself.
  void SetPasswordChar(QChar c);
  QChar PasswordChar() const { return passwordChar_; }

  QString Text() const { return text(); }
  void SetText(const QString& t);

 private:
  CharCase case_ = CharCase::Normal;
  int maxLength_ = 0;
  QChar passwordChar_;
};

}  // namespace gui
