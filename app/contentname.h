// Names that content gives the program for its files (pictures, sounds,
// language codes) are taken only when they are plain names: what they
// name stays inside the folder the program puts them in.
#pragma once

#include <string>

constexpr size_t kMaxContentName = 64;

// 1 to 64 characters, each a letter, a digit, a blank or one of "_-+.()",
// not starting with "." and without "..": no drive, no folder.
bool IsContentName(const std::string& name);
