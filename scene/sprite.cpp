#include "scene/sprite.h"

#include <cstdio>

#include "scene/cursor_names.h"

bool Sprite::SetCursor(int n) {
  if (n > scene::kLastSceneCursor) return false;
  D.Cursor = n;
  return true;
}

bool Sprite::SetCursorName(const std::string& name) {
  int n = 0;
  if (scene::CursorKeyword(name, n)) return SetCursor(n);
  // "curs" then at most two characters of a number: curs05 and curs5 are
  // both scene cursor 5.
  if (std::sscanf(name.c_str(), "curs%2d", &n) != 1) return false;
  return SetCursor(n + scene::kFirstSceneCursor - 1);
}
