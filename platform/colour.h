// Colour values as the content and the forms give them: 0x00BBGGRR (red in
// the low byte), or a system colour: 0x80000000 plus the index of a colour
// of the system's scheme (0x8000000F is the face colour of buttons).
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t kSystemColour = 0x80000000u;
constexpr int kSystemColourCount = 31;   // indexes 0..30

// The pixel value (0x00RRGGBB) of a colour value. System colours come from
// the classic scheme; an index beyond it, and any other value with a high
// byte, give black.
uint32_t ColourToPixel(uint32_t colour);

}  // namespace plat
