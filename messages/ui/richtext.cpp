/*
 * Turns the run tables of a parsed catalogue into formatting in a rich edit. Each range takes one
 * path: select it, then set colour, styles, font and size on that selection. The defaults cover
 * the whole text first and the runs are laid over them, so the control must already hold the text.
 */
#include "messages/ui/richtext.h"

#include "messages/ui/box_catalogue.h"

#include <algorithm>

QColor MarkupColor(int32_t code) {
  switch (code) {
    case 16: return QColor(255, 0, 0);
    case 32: return QColor(0, 255, 0);
    case 48: return QColor(0, 0, 255);
    case 80: return QColor(255, 255, 0);
    case 96: return QColor(255, 255, 255);
    default: return QColor(0, 0, 0);
  }
}

void SetTextAttributes(gui::TRichEdit& control, int32_t start, int32_t length, int32_t colour,
                       int32_t style, const char* font, int32_t size) {
  control.SetSel(start + control.Tag, length);
  control.SetSelColor(MarkupColor(colour));
  int styles = 0;
  if (style & 1) styles |= gui::fsBold;
  if (style & 2) styles |= gui::fsUnderline;
  if (style & 4) styles |= gui::fsStrikeOut;
  if (style & 8) styles |= gui::fsItalic;
  control.SetSelStyle(styles);
  if (font && *font) control.SetSelName(msgui::ToQt(font));
  if (size != 0) control.SetSelSize(size);
}

void ApplyDefaultAttributes(gui::TRichEdit& control, TMessages& catalogue) {
  SetTextAttributes(control, 0, control.TextLength(), int32_t(catalogue.DefaultColor),
                    catalogue.DefaultStyle, catalogue.DefaultFont,
                    int32_t(catalogue.DefaultSize));
  control.SetSelLength(0);
}

void ApplyTextAttributes(gui::TRichEdit& control, TMessages& catalogue) {
  ApplyDefaultAttributes(control, catalogue);
  // The shorter table bounds the loop, so neither is read past its end if their counts differ.
  const uint32_t runs = std::min(catalogue.RunStarts.Count, catalogue.RunLengths.Count);
  for (uint32_t i = 0; i < runs; ++i) {
    const uint32_t start = catalogue.RunStarts.Data[i];
    // Run colours are scaled to mark-up codes here, so 5 becomes 80, yellow; DefaultColor is
    // passed unscaled.
    SetTextAttributes(control, int32_t(start), int32_t(catalogue.RunLengths.Data[i]),
                      catalogue.RunColor(start) * 16, catalogue.RunStyle(start),
                      catalogue.RunFont(start), control.FontSize());
  }
  control.SetSelLength(0);
}
