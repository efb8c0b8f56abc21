// TMFile: the scene engine's script buffer, a TBFile whose whole content is
// held in memory with a read position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bfile.h"

class TMFile : public TBFile {
 public:
  TMFile() : TBFile(new ioBFile) {}

  // Opens the file at a DOS-form path (untranslated, never created) and
  // reads all of it. On failure the buffer, position, names and the open
  // file stay as they were.
  bool Load(const std::string& dosPath);

  // Seek origins: from the start, back from the end; any other value
  // counts from the current position.
  enum Origin : int { kFromStart = 0, kFromEnd = 2 };
  // A new offset beyond Size fails and leaves the position.
  bool Seek(int32_t offset, int origin);

  const uint8_t* Buffer() const { return data_.data(); }
  int32_t Size() const { return int32_t(data_.size()); }
  // The offset of the next unread byte. Loaded() is false (the position is
  // null) until a script has been read.
  int32_t Offset() const { return offset_; }
  void SetOffset(int32_t off) { offset_ = off; }
  bool Loaded() const { return loaded_; }
  bool AtEnd() const { return loaded_ && offset_ == Size(); }
  bool Opened() const { return IsOpen != 0; }

  const std::string& FullPath() const { return path_; }   // of the loaded script
  const std::string& FileName() const { return name_; }   // without directory

 private:
  std::vector<uint8_t> data_;
  int32_t offset_ = 0;
  bool loaded_ = false;
  std::string path_;
  std::string name_;
};
