// Colouring a rich edit with the mark-up runs of a catalogue's last parsed
// text: the caller puts the stripped text into the control, then calls
// ApplyTextAttributes.
#pragma once

#include <cstdint>

#include "platform/gui/richedit.h"

// Colour codes of the mark-up: 16 red, 32 green, 48 blue, 80 yellow,
// 96 white; every other code (0, 64) is black.
QColor MarkupColor(int32_t code);

// Selects start + the control's Tag, length characters and gives them the
// colour code, the style bits (1 bold, 2 underline, 4 strikeout, 8 italic),
// the font (when the name is not empty) and the size (when not 0).
void SetTextAttributes(gui::TRichEdit& control, int32_t start, int32_t length, int32_t colour,
                       int32_t style, const char* font, int32_t size);

// The whole text in the catalogue's default colour, style, font and size.
template <class Catalogue>
void ApplyDefaultAttributes(gui::TRichEdit& control, Catalogue& catalogue) {
  SetTextAttributes(control, 0, control.TextLength(), int32_t(catalogue.DefaultColor),
                    catalogue.DefaultStyle, catalogue.DefaultFont,
                    int32_t(catalogue.DefaultSize));
  control.SetSelLength(0);
}

// The defaults, then each run in the order of the run tables. A run takes
// the colour, style and font of the first run that starts where it starts,
// and the control's own font size.
template <class Catalogue>
void ApplyTextAttributes(gui::TRichEdit& control, Catalogue& catalogue) {
  ApplyDefaultAttributes(control, catalogue);
  for (uint32_t i = 0; i < catalogue.RunStarts.Count && i < catalogue.RunLengths.Count; ++i) {
    const uint32_t start = catalogue.RunStarts.Data[i];
    SetTextAttributes(control, int32_t(start), int32_t(catalogue.RunLengths.Data[i]),
                      catalogue.RunColor(start) * 16, catalogue.RunStyle(start),
                      catalogue.RunFont(start), control.FontSize());
  }
  control.SetSelLength(0);
}
