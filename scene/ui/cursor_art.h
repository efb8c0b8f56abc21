// The drawings of the scene cursors, by family. Each returns a finished
// 32 x 32 cursor; scene_cursors.cpp numbers them.
#pragma once

#include "platform/gui/cursors.h"

namespace sceneui::art {

// Pointers (cursor_art_pointers.cpp).
gui::CursorArt Arrow(int direction);      // block arrow: 0 north, 1 north-east ... 7 north-west
gui::CursorArt PointingHand();
gui::CursorArt OpenHand();
gui::CursorArt ClosedHand();
gui::CursorArt PressingFinger();
gui::CursorArt Rotate(bool clockwise);
gui::CursorArt Magnifier(int sign);       // 0 plain, +1 zoom in, -1 zoom out
gui::CursorArt Crosshair(int style);      // 0 thin, 1 with a ring, 2 open centre
gui::CursorArt Resize(int axis);          // 0 N-S, 1 W-E, 2 NW-SE, 3 NE-SW, 4 all ways
gui::CursorArt ToEdge(int direction);     // arrow to a bar: 0 top, 1 bottom, 2 left, 3 right

// Tools and marks (cursor_art_tools.cpp). The tools point to the top left.
gui::CursorArt Screwdriver();
gui::CursorArt Key();
gui::CursorArt Marker(int digit);         // a pin with a digit 1..9
gui::CursorArt Pencil();
gui::CursorArt Wrench();
gui::CursorArt Probe();
gui::CursorArt Plug();
gui::CursorArt Eye();
gui::CursorArt HelpArrow();
gui::CursorArt CheckMark();
gui::CursorArt CrossMark();
gui::CursorArt Pipette();
gui::CursorArt Hammer();

}  // namespace sceneui::art
