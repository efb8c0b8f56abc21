// Colouring a rich edit with the mark-up runs of a catalogue's last parsed
// text: the caller puts the stripped text into the control, then calls
// ApplyTextAttributes.
#pragma once

#include <cstdint>

#include "messages/tmessages.h"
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
void ApplyDefaultAttributes(gui::TRichEdit& control, TMessages& catalogue);

// The defaults, then each run in the order of the run tables. A run takes
// the colour, style and font of the first run that starts where it starts,
// and the control's own font size.
void ApplyTextAttributes(gui::TRichEdit& control, TMessages& catalogue);
