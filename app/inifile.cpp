/*
 * Replaces the text after a key prefix in a file, working on a copy held in memory. The old
 * content is read whole, rebuilt line by line, written to a temporary file and renamed over the
 * original. Failures pass through Fail, which turns errno into the caller's error code.
 */
#include "app/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dospath.h"
#include "platform/winerror.h"

namespace {

bool StartsWithKey(const std::string& line, const char* key) {
  const size_t n = std::strlen(key);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = line[i], b = key[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool Fail(unsigned* error, int err) {
  if (error) *error = plat::ErrorFromErrno(err);
  return false;
}

}  // namespace

bool RewriteOptionValue(const std::string& dosPath, const char* key, const std::string& value,
                        unsigned* error) {
  const std::string host = plat::HostPath(dosPath);
  std::string old;
  struct stat st {};
  {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, errno);
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
      // A successful fstat sets no errno, so EISDIR reports anything that is not a regular file.
      const int err = statted ? EISDIR : errno;
      ::close(fd);
      return Fail(error, err);
    }
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        ::close(fd);
        return Fail(error, err);
      }
      if (n == 0) break;
      old.append(buf, size_t(n));
    }
    ::close(fd);
  }

  // Each line keeps its own end (LF or CR LF); a new line takes the first
  // one's.
  std::string out, newline = "\n";
  bool found = false, sawEnd = false;
  for (size_t at = 0; at < old.size();) {
    size_t lf = old.find('\n', at);
    const size_t end = lf == std::string::npos ? old.size() : lf + 1;
    std::string line = old.substr(at, end - at);
    std::string ending;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      ending.insert(ending.begin(), line.back());
      line.pop_back();
    }
    if (!sawEnd && !ending.empty()) {
      newline = ending;
      sawEnd = true;
    }
    if (StartsWithKey(line, key)) {
      // Keeps the key as the file spells it: with key "Mode=" and value "2", "MODE=1" becomes
      // "MODE=2".
      line = std::string(line, 0, std::strlen(key)) + value;
      found = true;
    }
    out += line + ending;
    at = end;
  }
  if (!found) {
    // Without this, a last line lacking its end would run into the added key.
    if (!out.empty() && out.back() != '\n') out += newline;
    out += std::string(key) + value + newline;
  }

  const size_t slash = host.rfind('/');
  // The temporary file shares the target's directory because rename cannot cross file systems.
  std::string temp = (slash == std::string::npos ? std::string() : host.substr(0, slash + 1)) +
                     ".ini-XXXXXX";
  const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return Fail(error, errno);
  int err = 0;
  for (size_t done = 0; done < out.size() && !err;) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as an error, or the loop could run forever.
    if (n <= 0) err = n < 0 ? errno : EIO;
    else done += size_t(n);
  }
  // mkostemp creates the file with mode 0600, so the old permission bits are copied.
  if (!err && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), host.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return Fail(error, err);
  }
  return true;
}
