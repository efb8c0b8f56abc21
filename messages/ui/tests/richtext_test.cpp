#include "messages/ui/richtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The run tables of a catalogue, as the rich-text functions read them.
struct Table {
  std::vector<unsigned int> values;
  unsigned int* Data = nullptr;
  uint32_t Count = 0;
  void Set(std::vector<unsigned int> v) {
    values = std::move(v);
    Data = values.data();
    Count = uint32_t(values.size());
  }
};

struct FakeCatalogue {
  Table RunStarts, RunLengths;
  std::vector<unsigned int> attrs;
  std::vector<char*> fonts;
  int32_t DefaultStyle = 0;
  uint32_t DefaultColor = 0;
  uint32_t DefaultSize = 8;
  char DefaultFont[24] = "MS Sans Serif";

  // Runs: start, length, attribute word, font.
  void Runs(std::vector<std::tuple<unsigned, unsigned, unsigned, char*>> runs) {
    std::vector<unsigned> s, l;
    attrs.clear();
    fonts.clear();
    for (auto& [start, length, attr, font] : runs) {
      s.push_back(start);
      l.push_back(length);
      attrs.push_back(attr);
      fonts.push_back(font);
    }
    RunStarts.Set(s);
    RunLengths.Set(l);
  }
  int First(uint32_t position) const {
    for (uint32_t i = 0; i < RunStarts.Count; ++i)
      if (RunStarts.Data[i] == position) return int(i);
    return -1;
  }
  char* RunFont(uint32_t p) const { return First(p) < 0 ? nullptr : fonts[First(p)]; }
  int32_t RunColor(uint32_t p) const { return First(p) < 0 ? 0 : (attrs[First(p)] >> 4) & 15; }
  int32_t RunStyle(uint32_t p) const { return First(p) < 0 ? 0 : attrs[First(p)] & 15; }
};

char kArial[] = "Arial";
char kCourier[] = "Courier New";

}  // namespace

TEST(RichText, ColourCodes) {
  EXPECT_EQ(MarkupColor(16), QColor(255, 0, 0));
  EXPECT_EQ(MarkupColor(32), QColor(0, 255, 0));
  EXPECT_EQ(MarkupColor(48), QColor(0, 0, 255));
  EXPECT_EQ(MarkupColor(80), QColor(255, 255, 0));
  EXPECT_EQ(MarkupColor(96), QColor(255, 255, 255));
  for (int other : {0, 64, 17, 112}) EXPECT_EQ(MarkupColor(other), QColor(0, 0, 0)) << other;
}

TEST(RichText, RunsColourTheirTextAndTheRestGetsTheDefaults) {
  gui::TRichEdit edit(nullptr);
  edit.SetFont("Arial", 14);
  edit.SetText("Alarm now");  // from "%r%o%[Alarm%] now"
  FakeCatalogue cat;
  cat.Runs({{0, 5, 16 | 1, cat.DefaultFont}});
  ApplyTextAttributes(edit, cat);

  const gui::TextAttributes in = edit.AttributesAt(0), out = edit.AttributesAt(6);
  EXPECT_EQ(in.color, QColor(255, 0, 0));
  EXPECT_EQ(in.style, gui::fsBold);
  EXPECT_EQ(in.size, 14);  // the control's own size inside runs
  EXPECT_EQ(in.name, "MS Sans Serif");
  EXPECT_EQ(out.color, QColor(0, 0, 0));
  EXPECT_EQ(out.style, 0);
  EXPECT_EQ(out.size, 8);  // the catalogue's default size outside
  EXPECT_EQ(edit.SelLength(), 0);
}

TEST(RichText, StyleBitsFontsAndRunsSharingAStart) {
  gui::TRichEdit edit(nullptr);
  edit.SetText("ABCDE");
  FakeCatalogue cat;
  cat.DefaultColor = 48;
  cat.DefaultStyle = 8;
  // Two runs at 0 (the second answers with the first's attributes), a
  // black-letter run (64) and an underlined strikeout run in another font.
  cat.Runs({{0, 2, 32 | 2, kArial}, {0, 1, 16 | 4, kCourier}, {2, 1, 64, kArial},
            {3, 2, 2 | 4, kCourier}});
  ApplyTextAttributes(edit, cat);

  EXPECT_EQ(edit.AttributesAt(0).color, QColor(0, 255, 0));
  EXPECT_EQ(edit.AttributesAt(0).style, gui::fsUnderline);
  EXPECT_EQ(edit.AttributesAt(0).name, "Arial");
  EXPECT_EQ(edit.AttributesAt(1).color, QColor(0, 255, 0));
  EXPECT_EQ(edit.AttributesAt(2).color, QColor(0, 0, 0));
  EXPECT_EQ(edit.AttributesAt(3).style, gui::fsUnderline | gui::fsStrikeOut);
  EXPECT_EQ(edit.AttributesAt(3).name, "Courier New");

  // Defaults alone: the catalogue's colour and italic everywhere.
  FakeCatalogue none;
  none.DefaultColor = 48;
  none.DefaultStyle = 8;
  ApplyTextAttributes(edit, none);
  EXPECT_EQ(edit.AttributesAt(4).color, QColor(0, 0, 255));
  EXPECT_EQ(edit.AttributesAt(4).style, gui::fsItalic);
  EXPECT_EQ(edit.AttributesAt(4).name, "MS Sans Serif");
}

TEST(RichText, TheControlsTagShiftsEveryRun) {
  gui::TRichEdit edit(nullptr);
  edit.SetText("xxAB");
  edit.Tag = 2;
  SetTextAttributes(edit, 0, 1, 16, 1, "", 0);
  EXPECT_EQ(edit.AttributesAt(1).color, QColor(0, 0, 0));
  EXPECT_EQ(edit.AttributesAt(2).color, QColor(255, 0, 0));
  EXPECT_EQ(edit.AttributesAt(2).style, gui::fsBold);
  EXPECT_EQ(edit.AttributesAt(3).color, QColor(0, 0, 0));
}
