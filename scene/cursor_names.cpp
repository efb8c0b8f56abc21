/*
 * Maps cursor keywords to numbers by a linear, exact search of a small table, and formats scene
 * cursor resource names.
 */
#include "scene/cursor_names.h"

#include <cstdio>

namespace scene {

namespace {

struct Keyword {
  const char* name;
  int number;
};
const Keyword kKeywords[] = {
    {"DEFAULT", 0}, {"ARROW", -2}, {"HOURGLASS", -11}, {"CROSS", -3}, {"NODROP", -13},
};

}  // namespace

bool CursorKeyword(const std::string& name, int& number) {
  for (const Keyword& k : kKeywords) {
    if (name == k.name) {
      number = k.number;
      return true;
    }
  }
  // number is left untouched on a miss.
  return false;
}

std::string SceneCursorResource(int k) {
  char name[16];
  std::snprintf(name, sizeof name, "curs%02d", k);
  return name;
}

}  // namespace scene
