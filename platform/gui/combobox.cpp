#include "platform/gui/combobox.h"

namespace gui {

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setInsertPolicy(QComboBox::NoInsert);
}

int TComboBox::Add(const QString& text) {
  // Qt selects the first entry put into an empty list; a new entry here
  // never changes the selection.
  const int selected = currentIndex();
  addItem(text);
  if (currentIndex() != selected) setCurrentIndex(selected);
  return count() - 1;
}

QString TComboBox::Item(int index) const {
  return index >= 0 && index < count() ? itemText(index) : QString();
}

int TComboBox::IndexOf(const QString& text) const {
  for (int i = 0; i < count(); ++i)
    if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TComboBox::SetItemIndex(int index) {
  setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

}  // namespace gui
