#include "platform/colour.h"

namespace plat {

namespace {

// The classic scheme, 0x00RRGGBB, by system colour index.
const uint32_t kScheme[kSystemColourCount] = {
    0xC0C0C0,  // 0 scroll bar
    0x008080,  // 1 desktop
    0x000080,  // 2 active caption
    0x808080,  // 3 inactive caption
    0xC0C0C0,  // 4 menu
    0xFFFFFF,  // 5 window
    0x000000,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0xFFFFFF,  // 9 caption text
    0xC0C0C0,  // 10 active border
    0xC0C0C0,  // 11 inactive border
    0x808080,  // 12 application work space
    0x000080,  // 13 highlight
    0xFFFFFF,  // 14 highlighted text
    0xC0C0C0,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xC0C0C0,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x000000,  // 21 dark shadow
    0xDFDFDF,  // 22 light
    0x000000,  // 23 info text
    0xFFFFE1,  // 24 info background
    0xB5B5B5,  // 25 (unused)
    0x0000FF,  // 26 hot light
    0x1084D0,  // 27 active caption gradient
    0xB5B5B5,  // 28 inactive caption gradient
    0x000080,  // 29 menu highlight
    0xC0C0C0,  // 30 menu bar
};

}  // namespace

uint32_t ColourToPixel(uint32_t colour) {
  if (colour & kSystemColour) {
    const uint32_t index = colour & 0xFFFFFF;
    return (colour >> 24) == 0x80 && index < uint32_t(kSystemColourCount) ? kScheme[index] : 0;
  }
  if (colour >> 24) return 0;
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace plat
