/*
 * Checks a name taken from content against a length limit and a small set of characters.
 */
#include "app/contentname.h"

#include <cstring>

bool IsContentName(const std::string& name) {
  if (name.empty() || name.size() > kMaxContentName || name[0] == '.') return false;
  if (name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && !std::strchr(" _-+.()", c)) return false;
    // strchr also finds the terminator of its string, so a zero byte passes the line above.
    if (c == 0) return false;
  }
  return true;
}
