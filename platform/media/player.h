// A media player as the program's windows use it: the video window and the
// main window's host player. Calls report failure by their result and never
// throw; what goes wrong while a clip plays arrives through the error
// handler. Every call and every handler runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace media {

struct DisplayRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

class Player {
 public:
  virtual ~Player() = default;

  // Opens a file (host path), closing the one open before. An AVI file's
  // display rectangle comes from its own header, and a damaged header
  // fails the open. Returns false with the reason in *error.
  virtual bool Open(const std::string& hostPath, std::string* error) = 0;
  // Closes the file; nothing is shown any more.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Plays from the current position; a player that stands at the end of
  // the clip rewinds first. Returns false with the reason when no file is
  // open.
  virtual bool Play(std::string* error) = 0;
  virtual void Pause() = 0;
  // Stops and goes back to the start.
  virtual void Stop() = 0;
  // Moves to a position (milliseconds, clipped to the clip).
  virtual void Seek(int64_t ms) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Duration() const = 0;
  // Milliseconds of one frame; 0 when unknown.
  virtual int64_t FrameTime() const = 0;
  virtual bool Playing() const = 0;

  // The rectangle the video is shown in: the video's own size at (0, 0);
  // empty for a file without pictures or when none is open.
  virtual DisplayRect Display() const = 0;
  // The widget the pictures are drawn on (null: none). The player fills it.
  virtual void SetDisplay(QWidget* surface) = 0;

  // Called each time a play reaches the end of the clip.
  virtual void SetEndHandler(std::function<void()> onEnd) = 0;
  // Called when the file turns out not to be playable after all.
  virtual void SetErrorHandler(std::function<void(const std::string&)> onError) = 0;
};

}  // namespace media
