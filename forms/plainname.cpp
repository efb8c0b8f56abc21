/*
 * Rejects the reserved names first, then scans for a forbidden character.
 */
#include "forms/plainname.h"

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The cast keeps bytes above 127 from comparing as negative, so UTF-8 letters pass.
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}
