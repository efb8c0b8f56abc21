// AppFlags: the program-wide option bits, set at start-up from the option
// letters of Flag= and of the command line, tested everywhere.
#pragma once

#include <cstdint>

extern uint32_t AppFlags;

enum : uint32_t {
  kFlagDesigner = 0x1,        // D: designer mode
  kFlagAutomatic = 0x2,       // x: automatic mode
  kFlagLanguageMenu = 0x4,    // i: the Language menu is shown
  kFlagNoSplash = 0x20,       // w: no splash window
  kFlagSaveContext = 0x80,    // C: the scene context is saved per question
  kFlagTrace = 0x100,         // r: the trace file is written
  kFlagSilent = 0x200,        // S: no sounds
  kFlagPrevButton = 0x400,    // b: the Prev button is shown
  kFlagNoScenes = 0x800,      // g: scenes are not run
  kFlagPresetUser = 0x1000,   // s (command line): preset user, nothing saved
  kFlagOptionMenu = 0x4000,   // e: the Option menu is shown
  kFlagNoContext = 0x10000,   // t: the per-question context is not loaded
};
