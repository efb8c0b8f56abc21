#include "messages/ui/richtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dospath.h"

namespace {

// A catalogue used for its mark-up parser alone (no file).
class Markup : public ::testing::Test {
 protected:
  Markup() { plat::SetProgramPath("T:\\NOWHERE\\TOLMIX"); }
  ~Markup() override { plat::SetProgramPath(""); }

  // Parses the text, shows the stripped text in the control, applies the
  // runs.
  void Show(const char* marked) {
    std::vector<char> text(marked, marked + std::strlen(marked) + 1);
    cat.ParseMarkup(text.data());
    edit.SetText(QString::fromLatin1(text.data()));
    ApplyTextAttributes(edit, cat);
  }
  gui::TextAttributes At(int position) const { return edit.AttributesAt(position); }

  TMessages cat{"T:\\NOWHERE\\NONE.MSG", 0};
  gui::TRichEdit edit{nullptr};
};

const QColor kBlack(0, 0, 0), kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

}  // namespace

TEST(RichText, ColourCodes) {
  EXPECT_EQ(MarkupColor(16), kRed);
  EXPECT_EQ(MarkupColor(32), kGreen);
  EXPECT_EQ(MarkupColor(48), kBlue);
  EXPECT_EQ(MarkupColor(80), QColor(255, 255, 0));
  EXPECT_EQ(MarkupColor(96), QColor(255, 255, 255));
  for (int other : {0, 64, 17, 112}) EXPECT_EQ(MarkupColor(other), kBlack) << other;
}

TEST_F(Markup, RunsColourTheirTextAndTheRestGetsTheDefaults) {
  edit.SetFont("Arial", 14);
  Show("%r%o%[Alarm%] now");
  ASSERT_EQ(edit.Text(), "Alarm now");
  const gui::TextAttributes in = At(0), out = At(6);
  EXPECT_EQ(in.color, kRed);
  EXPECT_EQ(in.style, gui::fsBold);
  EXPECT_EQ(in.size, 14);  // the control's own size inside runs
  EXPECT_EQ(in.name, "MS Sans Serif");
  EXPECT_EQ(At(4).color, kRed);
  EXPECT_EQ(out.color, kBlack);
  EXPECT_EQ(out.style, 0);
  EXPECT_EQ(out.size, 8);  // the catalogue's default size outside
  EXPECT_EQ(edit.SelLength(), 0);
}

TEST_F(Markup, StylesFontsNestingAndSharedStarts) {
  // Underline and strikeout in another font, then a nested run, then a
  // black-letter run and two runs opened at one position.
  Show("%$.Courier New]%l%s%[AB%]%$.Arial]%i%u%[C%[D%]E%]%k%[F%]%g%[%[G%]H%]");
  ASSERT_EQ(edit.Text(), "ABCDEFGH");
  EXPECT_EQ(At(0).style, gui::fsUnderline | gui::fsStrikeOut);
  EXPECT_EQ(At(1).name, "Courier New");
  EXPECT_EQ(At(2).color, kBlue);
  EXPECT_EQ(At(2).style, gui::fsItalic);  // the close of AB restored the defaults
  EXPECT_EQ(At(2).name, "Arial");
  EXPECT_EQ(At(3).color, kBlue);  // D: opened inside C with the same marks
  EXPECT_EQ(At(4).color, kBlue);
  EXPECT_EQ(At(5).color, kBlack);  // %k colours black, like the default
  EXPECT_EQ(At(6).color, kGreen);
  EXPECT_EQ(At(7).color, kGreen);  // H: the outer of two runs at one place
}

TEST_F(Markup, CatalogueDefaultsApplyToTheWholeText) {
  cat.SetFont(8, 48, 12, "Times New Roman");
  Show("plain %[run%]");
  EXPECT_EQ(At(0).color, kBlue);
  EXPECT_EQ(At(0).style, gui::fsItalic);
  EXPECT_EQ(At(0).name, "Times New Roman");
  EXPECT_EQ(At(0).size, 12);
  EXPECT_EQ(At(6).color, kBlue);  // the run took the defaults that were current
  EXPECT_EQ(At(6).size, edit.FontSize());
}

TEST_F(Markup, UnbalancedMarkupLeavesTheRestAlone) {
  Show("%u%[open %]%]%r%[left");  // a close too many, a run left open
  ASSERT_EQ(edit.Text(), "open left");
  EXPECT_EQ(At(0).color, kBlue);
  EXPECT_EQ(At(5).color, kBlack);  // the open run has length 0
  EXPECT_EQ(At(8).color, kBlack);
}

TEST(RichText, TheControlsTagShiftsEveryRun) {
  gui::TRichEdit edit(nullptr);
  edit.SetText("xxAB");
  edit.Tag = 2;
  SetTextAttributes(edit, 0, 1, 16, 1, "", 0);
  EXPECT_EQ(edit.AttributesAt(1).color, kBlack);
  EXPECT_EQ(edit.AttributesAt(2).color, kRed);
  EXPECT_EQ(edit.AttributesAt(2).style, gui::fsBold);
  EXPECT_EQ(edit.AttributesAt(3).color, kBlack);
}
