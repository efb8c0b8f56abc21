// A scene object as far as the interpreter needs it: its id, kind and the
// animation state that makes the script wait. The drawing parts come with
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
  std::string Script;     // the script that made it (20 characters)
  std::string Ident;      // 20 characters
};

class Sprite {
 public:
  Sprite(int16_t id, int32_t kind) {
    D.Id = id;
    D.Kind = kind;
  }
  Data D;
};
