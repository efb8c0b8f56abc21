// Cursor numbers as scripts name them: the five keywords of the built-in
// cursors and the program's own scene cursors "curs01" ... "curs50",
// which the engine registers as screen cursors 30 to 79.
#pragma once

#include <string>

namespace scene {

constexpr int kSceneCursorCount = 50;
constexpr int kFirstSceneCursor = 30;   // resource curs01
constexpr int kLastSceneCursor = kFirstSceneCursor + kSceneCursorCount - 1;   // curs50

// DEFAULT 0, ARROW -2, HOURGLASS -11, CROSS -3, NODROP -13: compared
// exactly, case included. False for any other name.
bool CursorKeyword(const std::string& name, int& number);

// The resource name of scene cursor k (1..50): "curs01" ... "curs50".
std::string SceneCursorResource(int k);

}  // namespace scene
