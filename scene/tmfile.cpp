#include "scene/tmfile.h"

bool TMFile::Load(const std::string& dosPath) {
  if (!Open(dosPath.c_str(), kOpenBinary | kOpenKeep, kShareDefault)) return false;
  long size = TBFile::Size();
  if (size < 0 || size > 0x7FFFFFFF) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && ReadAt(bytes.data(), int(size), 1, 0, SEEK_SET) != int(size)) return false;
  data_.swap(bytes);
  offset_ = 0;
  loaded_ = true;
  path_ = Path;
  name_ = Name;
  return true;
}

bool TMFile::Seek(int32_t offset, int origin) {
  int64_t to = origin == 0 ? int64_t(offset)
               : origin == 2 ? int64_t(Size()) - offset
                             : int64_t(offset_) + offset;
  // Compared as an unsigned number: a negative offset is far beyond the end.
  if (to < 0 || uint64_t(to) > uint64_t(uint32_t(Size()))) return false;
  offset_ = int32_t(to);
  return true;
}
