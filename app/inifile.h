// Changing one value of the program's option file in place.
#pragma once

#include <string>

// Rewrites the option file at the DOS-form path with every line kept as it
// was except those that set `key` (any case, "=" included), which get the
// new value; the line is added at the end when the file has none. The file
// is written beside the old one and renamed over it once whole, so a
// failure leaves the old file untouched. On failure returns false with the
// Win32 code of the reason in *error.
bool RewriteOptionValue(const std::string& dosPath, const char* key, const std::string& value,
                        unsigned* error);
