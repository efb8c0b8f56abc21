// The server's log as one process writes it: lines gathered and written in
// batches of whole lines, one write each, never more than PIPE_BUF bytes,
// so that the lines of several worker processes on one pipe never mix.
// A line waits at most `every` before it is written; Flush(true) writes
// everything (the clean stop).
#pragma once

#include <chrono>
#include <string>

namespace ds {

class BufferedLog {
 public:
  explicit BufferedLog(int fd, std::chrono::milliseconds every = std::chrono::milliseconds(1000));
  ~BufferedLog();
  BufferedLog(const BufferedLog&) = delete;
  BufferedLog& operator=(const BufferedLog&) = delete;

  // Adds one line (without its line end).
  void Add(const std::string& line);
  // Writes what is gathered when forced or when its first line has waited
  // long enough.
  void Flush(bool force);

 private:
  void Write();

  int fd_;
  std::chrono::milliseconds every_;
  std::string batch_;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace ds
