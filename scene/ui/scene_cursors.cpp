#include "scene/ui/scene_cursors.h"

#include <cctype>

#include "scene/ui/cursor_art.h"

namespace sceneui {

namespace {

struct Entry {
  const char* title;
  gui::CursorArt (*draw)(int);
  int arg;
};

template <gui::CursorArt (*F)()>
gui::CursorArt NoArg(int) {
  return F();
}
gui::CursorArt RotateArt(int clockwise) { return art::Rotate(clockwise != 0); }

// Resource curs<NN> is entry NN - 1. The hotspot of each is where the
// cursor acts: an arrow's tip, a fingertip, a tool's working end, the
// centre of a lens, crosshair or resize arrow, the tip of a marker pin.
const Entry kCursors[kSceneCursorCount] = {
    {"arrow north", art::Arrow, 0},                      // curs01
    {"arrow north-east", art::Arrow, 1},                 // curs02
    {"arrow east", art::Arrow, 2},                       // curs03
    {"arrow south-east", art::Arrow, 3},                 // curs04
    {"arrow south", art::Arrow, 4},                      // curs05
    {"arrow south-west", art::Arrow, 5},                 // curs06
    {"arrow west", art::Arrow, 6},                       // curs07
    {"arrow north-west", art::Arrow, 7},                 // curs08
    {"pointing hand", NoArg<art::PointingHand>, 0},      // curs09
    {"open hand", NoArg<art::OpenHand>, 0},              // curs10
    {"closed hand", NoArg<art::ClosedHand>, 0},          // curs11
    {"finger pressing", NoArg<art::PressingFinger>, 0},  // curs12
    {"rotate left", RotateArt, 0},                       // curs13
    {"rotate right", RotateArt, 1},                      // curs14
    {"magnifier", art::Magnifier, 0},                    // curs15
    {"zoom in", art::Magnifier, 1},                      // curs16
    {"zoom out", art::Magnifier, -1},                    // curs17
    {"thin crosshair", art::Crosshair, 0},               // curs18
    {"crosshair with ring", art::Crosshair, 1},          // curs19
    {"open crosshair", art::Crosshair, 2},               // curs20
    {"screwdriver", NoArg<art::Screwdriver>, 0},         // curs21
    {"key", NoArg<art::Key>, 0},                         // curs22
    {"resize up and down", art::Resize, 0},              // curs23
    {"resize left and right", art::Resize, 1},           // curs24
    {"resize north-west and south-east", art::Resize, 2},  // curs25
    {"resize north-east and south-west", art::Resize, 3},  // curs26
    {"move", art::Resize, 4},                            // curs27
    {"to the top edge", art::ToEdge, 0},                 // curs28
    {"to the bottom edge", art::ToEdge, 1},              // curs29
    {"to the left edge", art::ToEdge, 2},                // curs30
    {"to the right edge", art::ToEdge, 3},               // curs31
    {"marker 1", art::Marker, 1},                        // curs32
    {"marker 2", art::Marker, 2},                        // curs33
    {"marker 3", art::Marker, 3},                        // curs34
    {"marker 4", art::Marker, 4},                        // curs35
    {"marker 5", art::Marker, 5},                        // curs36
    {"marker 6", art::Marker, 6},                        // curs37
    {"marker 7", art::Marker, 7},                        // curs38
    {"marker 8", art::Marker, 8},                        // curs39
    {"marker 9", art::Marker, 9},                        // curs40
    {"pencil", NoArg<art::Pencil>, 0},                   // curs41
    {"wrench", NoArg<art::Wrench>, 0},                   // curs42
    {"test probe", NoArg<art::Probe>, 0},                // curs43
    {"plug", NoArg<art::Plug>, 0},                       // curs44
    {"eye", NoArg<art::Eye>, 0},                         // curs45
    {"arrow with question mark", NoArg<art::HelpArrow>, 0},  // curs46
    {"check mark", NoArg<art::CheckMark>, 0},            // curs47
    {"cross mark", NoArg<art::CrossMark>, 0},            // curs48
    {"pipette", NoArg<art::Pipette>, 0},                 // curs49
    {"hammer", NoArg<art::Hammer>, 0},                   // curs50
};

}  // namespace

gui::CursorArt DrawSceneCursor(int n) {
  if (n < 1 || n > kSceneCursorCount) return {};
  const Entry& e = kCursors[n - 1];
  return e.draw(e.arg);
}

const char* SceneCursorTitle(int n) {
  return n < 1 || n > kSceneCursorCount ? "" : kCursors[n - 1].title;
}

int SceneCursorNumber(const std::string& name) {
  // Exactly "curs" and two digits.
  if (name.size() != 6) return 0;
  for (int k = 0; k < 4; ++k)
    if (std::tolower(static_cast<unsigned char>(name[size_t(k)])) != "curs"[k]) return 0;
  if (!std::isdigit(static_cast<unsigned char>(name[4])) ||
      !std::isdigit(static_cast<unsigned char>(name[5])))
    return 0;
  const int n = (name[4] - '0') * 10 + (name[5] - '0');
  return n >= 1 && n <= kSceneCursorCount ? n : 0;
}

bool LoadCursorResource(const std::string& name, gui::CursorArt& art) {
  const int n = SceneCursorNumber(name);
  if (n == 0) return false;
  art = DrawSceneCursor(n);
  return !art.IsNull();
}

}  // namespace sceneui
