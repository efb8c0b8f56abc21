#include "scene/tmfile.h"

namespace {

// The whole file at a DOS-form path, read through a file of its own.
bool ReadWhole(const std::string& dosPath, std::vector<uint8_t>& bytes) {
  TBFile file(new ioBFile);
  if (!file.Open(dosPath.c_str(), kOpenBinary | kOpenKeep, kShareDefault)) return false;
  long size = file.Size();
  if (size < 0 || size > 0x7FFFFFFF) return false;
  bytes.resize(static_cast<size_t>(size));
  return size == 0 || file.ReadAt(bytes.data(), int(size), 1, 0, SEEK_SET) == int(size);
}

}  // namespace

bool TMFile::Load(const std::string& dosPath) {
  // The file is read aside first: a file that cannot be read leaves the
  // script that is loaded open, with its buffer and names (a failed Call
  // goes on in its caller).
  std::vector<uint8_t> bytes;
  if (!ReadWhole(dosPath, bytes)) return false;
  if (!Open(dosPath.c_str(), kOpenBinary | kOpenKeep, kShareDefault)) return false;
  data_.swap(bytes);
  offset_ = 0;
  loaded_ = true;
  path_ = Path;
  name_ = Name;
  return true;
}

bool TMFile::Seek(int32_t offset, int origin) {
  int64_t to = origin == kFromStart ? int64_t(offset)
               : origin == kFromEnd  ? int64_t(Size()) - offset
                             : int64_t(offset_) + offset;
  // Compared as an unsigned number: a negative offset is far beyond the end.
  if (to < 0 || uint64_t(to) > uint64_t(uint32_t(Size()))) return false;
  offset_ = int32_t(to);
  return true;
}
