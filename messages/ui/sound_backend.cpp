/*
 * Measures WAV files, implements the silent and recording backends, and picks the backend that
 * gets each request. An installed backend takes precedence over the default, which is made on
 * first use. Installing one leaves the default alive, so setting nullptr brings the same object
 * back.
 */
#include "messages/ui/sound_backend.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <cstring>
#include <fstream>

namespace snd {

namespace {

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

SoundBackend*& Installed() {
  static SoundBackend* installed = nullptr;
  return installed;
}

// The default backend once made; kept to the end of the process (its sound
// thread is not stopped during exit).
SoundBackend*& Fallback() {
  static SoundBackend* fallback = nullptr;
  return fallback;
}

}  // namespace

// Walks the RIFF chunks up to data and divides its size by the byte rate from fmt. A data chunk
// met before fmt gives -1, since the rate is still 0.
int64_t WavDurationMs(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return -1;
  uint32_t byteRate = 0;
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < sizeof fmt || !in.read(reinterpret_cast<char*>(fmt), sizeof fmt)) return -1;
      byteRate = Le32(fmt + 8);
      // Skips the rest of a longer fmt chunk plus the pad byte that follows an odd size: size 18
      // skips 2 bytes.
      in.seekg(size - sizeof fmt + (size & 1), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (byteRate == 0) return -1;
      // Widened first, as size * 1000 can overflow 32 bits; 88200 bytes at 44100 per second give
      // 2000 ms.
      return int64_t(size) * 1000 / byteRate;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return -1;
}

bool SilentSoundBackend::Play(const std::string& hostPath, int32_t) {
  return WavDurationMs(hostPath) >= 0;
}

bool RecordingSoundBackend::Play(const std::string& hostPath, int32_t flags) {
  requests_.push_back({hostPath, flags});
  return playResult_;
}

bool RecordingSoundBackend::Stop() {
  requests_.push_back({std::string(), -1});
  return true;
}

SoundBackend& CurrentSoundBackend() {
  if (Installed()) return *Installed();
  // Made on first use: asking for the audio outputs opens the sound system.
  if (!Fallback()) {
    if (QMediaDevices::audioOutputs().isEmpty()) Fallback() = new SilentSoundBackend;
    else Fallback() = MakeQtSoundBackend().release();
  }
  return *Fallback();
}

bool StopSound() {
  if (Installed()) return Installed()->Stop();
  return Fallback() ? Fallback()->Stop() : true;
}

// Returns the displaced backend so that ScopedSoundBackend can restore it; nested scopes must end
// in reverse order.
SoundBackend* SetSoundBackend(SoundBackend* backend) {
  SoundBackend* previous = Installed();
  Installed() = backend;
  return previous;
}

}  // namespace snd
