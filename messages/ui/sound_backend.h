// Where sounds are played: a backend takes a host path and the player
// flags and plays the file. The program uses the Qt Multimedia backend, or
// the silent one when the machine has no audio output; tests install a
// recording backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace snd {

// Player flags.
enum : int32_t {
  SND_SYNC = 0x0,   // play and wait until the sound ends
  SND_ASYNC = 0x1,  // play and return at once
  SND_LOOP = 0x8,   // repeat until another sound or a stop (with SND_ASYNC)
};

class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  // Plays a WAV file; a new sound ends the one playing. True when the
  // sound could be started.
  virtual bool Play(const std::string& hostPath, int32_t flags) = 0;
  // Stops any sound; true.
  virtual bool Stop() = 0;
};

// Plays nothing; Play is true for a readable WAV file, so the program
// behaves the same with and without a sound device.
class SilentSoundBackend : public SoundBackend {
 public:
  bool Play(const std::string& hostPath, int32_t flags) override;
  bool Stop() override { return true; }
};

// Remembers every request (a stop as an empty path with flags -1).
class RecordingSoundBackend : public SoundBackend {
 public:
  struct Request {
    std::string path;
    int32_t flags;
  };
  bool Play(const std::string& hostPath, int32_t flags) override;
  bool Stop() override;

  const std::vector<Request>& requests() const { return requests_; }
  void clear() { requests_.clear(); }
  // What Play answers (true by default).
  void setPlayResult(bool result) { playResult_ = result; }

 private:
  std::vector<Request> requests_;
  bool playResult_ = true;
};

// Length in milliseconds of a PCM WAV file, or -1 when the file is not one.
int64_t WavDurationMs(const std::string& hostPath);

// The Qt Multimedia backend (QSoundEffect, in a thread of its own). A
// synchronous play blocks the calling thread, without handling events, until
// the sound ends: at most its length plus half a second and at most
// maxSyncWaitMs.
std::unique_ptr<SoundBackend> MakeQtSoundBackend(int maxSyncWaitMs = 30000);

// The backend in use. Until one is set: the Qt backend when an audio
// output exists, the silent one otherwise. Setting nullptr returns to that
// default. The caller keeps ownership of what it sets.
SoundBackend& CurrentSoundBackend();
SoundBackend* SetSoundBackend(SoundBackend* backend);

// Stops the sound of the backend in use. Before the default backend is
// first needed nothing can be playing: true, and the audio output is not
// opened for it.
bool StopSound();

// Installs a backend for the life of the object (tests).
class ScopedSoundBackend {
 public:
  explicit ScopedSoundBackend(SoundBackend* backend) : previous_(SetSoundBackend(backend)) {}
  ~ScopedSoundBackend() { SetSoundBackend(previous_); }
  ScopedSoundBackend(const ScopedSoundBackend&) = delete;
  ScopedSoundBackend& operator=(const ScopedSoundBackend&) = delete;

 private:
  SoundBackend* previous_;
};

}  // namespace snd
