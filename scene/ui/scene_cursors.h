// The program's own cursor resources: the 50 scene cursors "curs01" to
// "curs50", drawn by the program itself. The scene engine registers them
// as screen cursors 30 to 79; scripts name them "curs01" ... "curs50".
#pragma once

#include <string>

#include "platform/gui/cursors.h"
#include "scene/cursor_names.h"

namespace sceneui {

using scene::kSceneCursorCount;

// Scene cursor n (1..50); a null picture for any other n.
gui::CursorArt DrawSceneCursor(int n);

// What scene cursor n shows, in a few words ("" for any other n).
const char* SceneCursorTitle(int n);

// The scene cursor number of a resource name: "curs01" ... "curs50", in
// any case, give 1 ... 50; any other name gives 0.
int SceneCursorNumber(const std::string& name);

// The cursor resource of that name: "curs01" ... "curs50", in any case
// (resource names are not case-sensitive). False for any other name.
bool LoadCursorResource(const std::string& name, gui::CursorArt& art);

}  // namespace sceneui
