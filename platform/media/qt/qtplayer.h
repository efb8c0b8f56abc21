// The player on Qt Multimedia: a QMediaPlayer whose pictures go to a plain
// widget through a video sink, so that it shows on every platform plugin,
// the offscreen one included.
#pragma once

#include <memory>
#include <string>

#include "platform/media/player.h"

namespace media {

// A player on the system's multimedia backend.
std::unique_ptr<Player> CreateQtPlayer();

// Empty when the backend can decode AVI files here; otherwise why not.
// REQUIRES: a QApplication exists.
std::string AviBackendMissing();

}  // namespace media
