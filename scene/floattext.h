// Number texts as the scene engine writes and reads them, independent of
// the C locale: a '.' always.
#pragma once

#include <string>

namespace scene {

// The general format with 15 significant digits: "2.5", "100", "1E20",
// "1E-7", "0.100000001490116".
std::string FloatToStr(double v);

// atof in the C locale: leading blanks, an optional sign, as many
// characters as form a decimal number ("1.5e" reads 1.5); 0 when none do.
double CAtof(const char* s);

}  // namespace scene
