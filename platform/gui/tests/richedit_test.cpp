/*
 * Checks that attributes set through a selection reach only the characters inside it, and that a
 * selection is cut to the text. One edit is carried through the whole test, so each step builds on
 * the text and attributes left by the steps before.
 */
#include "platform/gui/richedit.h"

#include <gtest/gtest.h>

using namespace gui;

TEST(RichEdit, SelectionAttributesApplyToTheirCharactersOnly) {
  TRichEdit edit(nullptr);
  edit.SetFont("Arial", 12);
  edit.SetText("Alarm now\nnext");
  EXPECT_EQ(edit.TextLength(), 14);
  EXPECT_EQ(edit.AttributesAt(0).name, "Arial");
  EXPECT_EQ(edit.AttributesAt(0).size, 12);

  edit.SetSel(0, 5);
  edit.SetSelColor(QColor(255, 0, 0));
  edit.SetSelStyle(fsBold | fsUnderline);
  edit.SetSelName("Courier New");
  edit.SetSelSize(20);
  EXPECT_EQ(edit.SelStart(), 0);
  EXPECT_EQ(edit.SelLength(), 5);

  TextAttributes in = edit.AttributesAt(4);
  EXPECT_EQ(in.color, QColor(255, 0, 0));
  EXPECT_EQ(in.style, fsBold | fsUnderline);
  EXPECT_EQ(in.name, "Courier New");
  EXPECT_EQ(in.size, 20);
  EXPECT_EQ(edit.SelAttributes().size, 20);

  // The selection of 5 from 0 covers positions 0 to 4, so position 5, the space, keeps the font
  // set before the text.
  TextAttributes out = edit.AttributesAt(5);
  EXPECT_EQ(out.style, 0);
  EXPECT_EQ(out.name, "Arial");
  EXPECT_EQ(out.size, 12);

  // After the line feed (one position) the next line starts at 10.
  edit.SetSel(10, 4);
  edit.SetSelStyle(fsItalic | fsStrikeOut);
  EXPECT_EQ(edit.AttributesAt(9).style, 0);
  EXPECT_EQ(edit.AttributesAt(10).style, fsItalic | fsStrikeOut);

  // A selection past the end is cut to the text.
  edit.SetSel(12, 100);
  // The text has 14 positions, so 2 of the 100 asked for remain after 12.
  EXPECT_EQ(edit.SelLength(), 2);
  edit.SetSelLength(0);
  EXPECT_EQ(edit.SelLength(), 0);
  EXPECT_EQ(edit.SelStart(), 12);
}
