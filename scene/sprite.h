// A scene object as far as the interpreter needs it: its id, kind, the
// animation state that makes the script wait and its cursor. The drawing parts come with
// the display objects.
#pragma once

#include <cstdint>
#include <string>

// The saved part of a scene object.
struct Data {
  int16_t Id = 0;
  int32_t Kind = 0;
  int32_t Anim = 0;
  bool Complete = true;   // no animation running
  bool Daemon = false;    // its animation does not hold the script
  bool Sleeping = false;
  int32_t Cursor = 0;     // screen cursor number of the object's control
  std::string Script;     // the script that made it (20 characters)
  std::string Ident;      // 20 characters
};

class Sprite {
 public:
  Sprite(int16_t id, int32_t kind) {
    D.Id = id;
    D.Kind = kind;
  }
  // The object's cursor by screen cursor number: numbers above the last
  // scene cursor (79) are refused (false) and change nothing; 0 and below
  // are the built-in cursors.
  bool SetCursor(int n);
  // By name: DEFAULT, ARROW, HOURGLASS, CROSS, NODROP (exactly, case
  // included), or "curs" and a number n of up to two digits, which is
  // scene cursor n + 29. A name that gives no number is refused.
  bool SetCursorName(const std::string& name);
  Data D;
};
