// The sound player: sound files SND\<name>.WAV, played by name or by
// number (message n of MSG\SND.MSG names sound n).
#pragma once

#include <cstdint>

#include "messages/ui/sound_backend.h"

// Plays sound number n; false when MSG\SND.MSG cannot be opened, when n
// lies past it (reported in designer mode) or when the sound did not start.
bool PlaySoundNumber(uint32_t n, int32_t flags);

// Plays SND\<name>.WAV with the player flags (snd::SND_ASYNC...). A null
// name, and any name under the silent option, stops the sound playing.
// A missing file gives false (and a box in designer mode).
bool PlaySoundFile(const char* name, int32_t flags);
