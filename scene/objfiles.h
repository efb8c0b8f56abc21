// Small helpers of the object commands and the context files: file tests
// on DOS-form paths, names given by scripts, and the printed width of a
// value display.
#pragma once

#include <cstdint>
#include <string>

namespace scene {

// A path that fits a 260-byte field of the record.
constexpr size_t kMaxPath = 259;

// A regular file at a DOS-form path that fits a record field.
bool IsFile(const std::string& dosPath);

// A file name given by a script or a record: no directory, drive or "..".
bool PlainName(const std::string& name);

// The text a value display's width is measured by: fixed notation with
// the given decimals and 7 significant digits, as the class library
// prints it (scientific notation from 1E7 on).
std::string FixedText(float value, int decimals);

// The length of the longer of the two printed values.
int32_t DigitsOf(float a, float b, int decimals);

}  // namespace scene
