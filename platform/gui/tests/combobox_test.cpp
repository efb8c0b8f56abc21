/*
 * Checks that a combo box's index, text and item count stay in step while items are added,
 * selected and cleared.
 */
#include "platform/gui/combobox.h"

#include <gtest/gtest.h>

#include <QWidget>

using gui::TComboBox;

TEST(ComboBox, SelectionFollowsTheListAndSearchIgnoresCase) {
  QWidget host;
  TComboBox combo(&host);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
  EXPECT_FALSE(combo.isEditable());

  EXPECT_EQ(combo.Add(QString("Argon")), 0);
  EXPECT_EQ(combo.Add(std::string("Helium")), 1);
  // Adding to an empty list selects nothing by itself.
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.IndexOf("helium"), 1);
  // Case is ignored but the trailing space is not trimmed, so this finds nothing.
  EXPECT_EQ(combo.IndexOf("HELIUM "), -1);
  EXPECT_EQ(combo.IndexOf("Neon"), -1);

  combo.SetItemIndex(1);
  EXPECT_EQ(combo.Text(), "Helium");
  combo.SetItemIndex(2);  // past the end: no selection
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Item(5), "");
  EXPECT_EQ(combo.Item(0), "Argon");

  combo.SetItemIndex(0);
  combo.Clear();
  EXPECT_EQ(combo.Count(), 0);
  EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST(ComboBox, AddingKeepsAnExistingSelection) {
  QWidget host;
  TComboBox combo(&host);
  combo.Add(QString("a"));
  combo.Add(QString("b"));
  combo.SetItemIndex(1);
  // The second item is selected when a third goes in behind it: the index must neither fall back
  // to -1 nor move to the new item.
  combo.Add(QString("c"));
  EXPECT_EQ(combo.ItemIndex(), 1);
}
