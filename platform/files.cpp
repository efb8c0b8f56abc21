/*
 * Runs C library file calls on DOS-form paths, mapping a path to its host form just before the
 * call. Null and empty paths are turned away before mapping. Failures of the path calls end in the
 * last error with errno preserved, and the attribute functions build on StatPath for this. The
 * byte readers take an open stream, and the caller passes the text flag with each read.
 */
#include "platform/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dospath.h"
#include "platform/winerror.h"

namespace plat {
namespace {

std::string host(const char* dosPath) { return HostPath(dosPath ? dosPath : ""); }

// Fails with the last error set from errno, which is kept.
int failed() {
  // Saved first, because setting the last error could itself change errno.
  int e = errno;
  SetLastErrorFromErrno(e);
  errno = e;
  return -1;
}

}  // namespace

bool IsTextMode(const char* mode) { return mode && !std::strchr(mode, 'b'); }

FILE* OpenStream(const char* dosPath, const char* mode) {
  if (!dosPath || !*dosPath || !mode) {
    errno = ENOENT;
    failed();
    return nullptr;
  }
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') m += *p;
  FILE* fp = std::fopen(host(dosPath).c_str(), m.c_str());
  if (!fp) failed();
  return fp;
}

int ReadByte(FILE* fp, bool text) {
  int c = std::getc(fp);
  if (text && c == '\r') {
    // One byte of lookahead settles a CR: "\r\n" yields only '\n', while "\rA" yields '\r' now
    // and, through ungetc, 'A' on the next read. A CR at the end of the file is returned as it is.
    int next = std::getc(fp);
    if (next == '\n') return next;
    if (next != EOF) std::ungetc(next, fp);
  }
  return c;
}

size_t ReadItems(void* buffer, size_t size, size_t count, FILE* fp, bool text) {
  if (size == 0 || count == 0) return 0;
  if (!text) return std::fread(buffer, size, count, fp);
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t total = size * count, got = 0;
  while (got < total) {
    int c = ReadByte(fp, true);
    if (c == EOF) break;
    out[got++] = static_cast<unsigned char>(c);
  }
  // A trailing part item is not counted, though its bytes are already taken from the stream: 10
  // bytes at size 4 return 2.
  return got / size;
}

int StatPath(const char* dosPath, struct stat* st) {
  if (!dosPath || !*dosPath) {
    errno = ENOENT;
    return failed();
  }
  return ::stat(host(dosPath).c_str(), st) == 0 ? 0 : failed();
}

int MakeDir(const char* dosPath) {
  if (!dosPath || !*dosPath) {
    errno = ENOENT;
    return failed();
  }
  return ::mkdir(host(dosPath).c_str(), 0777) == 0 ? 0 : failed();
}

int RemovePath(const char* dosPath) {
  if (!dosPath || !*dosPath) {
    errno = ENOENT;
    return failed();
  }
  return std::remove(host(dosPath).c_str()) == 0 ? 0 : failed();
}

uint32_t GetFileAttributesA(const char* dosPath) {
  struct stat st;
  if (StatPath(dosPath, &st) != 0) return INVALID_FILE_ATTRIBUTES;
  uint32_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  // NORMAL stands alone, for a writable non-directory; a read-only directory gives 0x11.
  return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

bool SetFileAttributesA(const char* dosPath, uint32_t attributes) {
  struct stat st;
  if (StatPath(dosPath, &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  // chmod can fail for a user who does not own the file, so it is skipped when no bit would
  // change.
  if (mode == (st.st_mode & 07777)) return true;
  return ::chmod(host(dosPath).c_str(), mode) == 0 || (failed(), false);
}

uint32_t GetShortPathNameA(const char* longPath, char* shortPath, uint32_t size) {
  if (!longPath || !*longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string norm = NormalizeDos(longPath);
  struct stat st;
  if (::stat(HostPath(norm).c_str(), &st) != 0) {
    int e = errno;
    uint32_t code = ErrorFromErrno(e);
    if (e == ENOENT) {
      // Tell a missing file from a missing directory on the way.
      std::string parent = norm;
      size_t cut = parent.find_last_of('\\');
      // Only a parent below the root is tested: "C:\A\B.TXT" is cut to "C:\A", while "C:\B.TXT"
      // and "\B.TXT" keep the code taken from errno.
      if (cut != std::string::npos && cut > 0 && parent[cut - 1] != ':') {
        parent.erase(cut);
        struct stat pst;
        if (::stat(HostPath(parent).c_str(), &pst) != 0) code = ERROR_PATH_NOT_FOUND;
      }
    }
    SetLastError(code);
    errno = e;
    return 0;
  }
  uint32_t need = static_cast<uint32_t>(norm.size() + 1);
  // For "C:\A" the need is 5: size 5 copies the text and returns 4, size 4 writes nothing and
  // returns 5.
  if (!shortPath || size < need) return need;
  std::memcpy(shortPath, norm.c_str(), need);
  return need - 1;
}

}  // namespace plat
