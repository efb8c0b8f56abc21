#include "scene/tmfile.h"

#include <cerrno>
#include <cstdio>

#include "platform/dospath.h"

bool TMFile::Load(const std::string& dosPath) {
  std::FILE* f = std::fopen(plat::HostPath(dosPath).c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (bytes.size() + n > 0x7FFFFFFF) {
      std::fclose(f);
      errno = EFBIG;
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  bool failed = std::ferror(f) != 0;
  int saved = errno;
  std::fclose(f);
  if (failed) {
    errno = saved ? saved : EIO;
    return false;
  }
  data_.swap(bytes);
  offset_ = 0;
  loaded_ = true;
  open_ = true;
  path_ = dosPath;
  return true;
}

bool TMFile::Seek(int32_t offset, int origin) {
  int64_t to = origin == 0 ? int64_t(offset)
               : origin == 2 ? int64_t(Size()) - offset
                             : int64_t(offset_) + offset;
  // Compared as an unsigned number: a negative offset is far beyond the end.
  if (uint64_t(to) > uint64_t(uint32_t(Size())) || to < 0) return false;
  offset_ = int32_t(to);
  return true;
}

std::string TMFile::Name() const {
  size_t cut = path_.find_last_of("\\/:");
  return cut == std::string::npos ? path_ : path_.substr(cut + 1);
}
