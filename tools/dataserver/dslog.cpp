/*
 * Gathers log lines in one string and hands them to write(2) when the next line would not fit,
 * when Flush finds the oldest one due, or at destruction. No timer runs here: waiting lines depend
 * on later calls.
 */
#include "tools/dataserver/dslog.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ds {

BufferedLog::BufferedLog(int fd, std::chrono::milliseconds every) : fd_(fd), every_(every) {}

BufferedLog::~BufferedLog() { Flush(true); }

void BufferedLog::Add(const std::string& line) {
  // One byte stays free for the line end: with a PIPE_BUF of 4096, a 5000-byte line is cut to
  // 4095.
  const size_t length = std::min(line.size(), static_cast<size_t>(PIPE_BUF - 1));
  if (batch_.size() + length + 1 > PIPE_BUF) Write();
  if (batch_.empty()) since_ = std::chrono::steady_clock::now();
  batch_.append(line, 0, length);
  batch_ += '\n';
}

void BufferedLog::Flush(bool force) {
  if (batch_.empty()) return;
  if (force || std::chrono::steady_clock::now() - since_ >= every_) Write();
}

void BufferedLog::Write() {
  size_t done = 0;
  while (done < batch_.size()) {
    ssize_t n = ::write(fd_, batch_.data() + done, batch_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;   // a log that cannot be written loses its lines, not the server
    done += static_cast<size_t>(n);
  }
  batch_.clear();
}

}  // namespace ds
