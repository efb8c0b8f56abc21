// The main header of an AVI file (RIFF form "AVI "): what the video window
// needs before a player has the file, read with every size checked against
// the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace media {

// Sides larger than this are taken for a damaged header.
constexpr uint32_t kMaxVideoSide = 4096;
// At most this much of the start of a file is read for its header.
constexpr size_t kMaxAviHeaderBytes = 64 * 1024;

struct AviInfo {
  uint32_t MicroSecPerFrame = 0;
  uint32_t TotalFrames = 0;
  uint32_t Streams = 0;
  uint32_t Width = 0;    // the display rectangle: the video's frame size
  uint32_t Height = 0;
};

// Reads the main header ("avih" inside the "hdrl" list) from the first
// bytes of a file. Returns false with the reason in *error for anything
// that is not a sound AVI header: too short, not RIFF/AVI, a chunk that
// runs past its container or the bytes given, a missing "avih", a side of
// 0 or above kMaxVideoSide.
bool ParseAviHeader(const uint8_t* bytes, size_t size, AviInfo* info, std::string* error);

// The same for a file (host path); reads at most kMaxAviHeaderBytes.
bool ReadAviInfo(const std::string& hostPath, AviInfo* info, std::string* error);

}  // namespace media
