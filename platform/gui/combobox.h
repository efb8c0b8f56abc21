// A drop-down combo box: a list of texts, one of which may be selected.
//
// The list style is "drop-down list": the edit part shows the selected
// entry and cannot be typed into. ItemIndex is -1 while nothing is
// selected; emptying the list clears the selection.
#pragma once

#include <QComboBox>
#include <QString>

#include <string>

#include "platform/gui/controls.h"

namespace gui {

class TComboBox : public QComboBox, public TControl {
 public:
  explicit TComboBox(QWidget* parent);

  // Appends an entry; returns its position.
  int Add(const QString& text);
  int Add(const std::string& text) { return Add(QString::fromStdString(text)); }
  // Removes every entry (and the selection).
  void Clear() { clear(); }
  int Count() const { return count(); }
  // The text at a position; empty outside the list.
  QString Item(int index) const;
  // Position of the first entry equal to the text ignoring case, or -1.
  int IndexOf(const QString& text) const;

  // The selected position, -1 when none.
  int ItemIndex() const { return currentIndex(); }
  // Selects a position; -1 (or a position outside the list) selects none.
  void SetItemIndex(int index);
  // The selected entry's text, empty when none.
  QString Text() const { return currentIndex() >= 0 ? currentText() : QString(); }
};

}  // namespace gui
