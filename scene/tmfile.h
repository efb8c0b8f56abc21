// TMFile: the scene engine's script buffer, a whole compiled script held
// in memory with a read position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TMFile {
 public:
  // Reads the whole file at a DOS-form path. On failure nothing changes and
  // errno tells why.
  bool Load(const std::string& dosPath);
  // The file is no longer open; the buffer stays until the next Load.
  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

  // origin 0: from the start; 2: back from the end; other: from the current
  // position. A new offset beyond Size fails and leaves the position.
  bool Seek(int32_t offset, int origin);

  const uint8_t* Buffer() const { return data_.data(); }
  int32_t Size() const { return int32_t(data_.size()); }
  // The offset of the next unread byte; Loaded() is false (the position is
  // null) until a script has been read.
  int32_t Offset() const { return offset_; }
  void SetOffset(int32_t off) { offset_ = off; }
  bool Loaded() const { return loaded_; }
  bool AtEnd() const { return loaded_ && offset_ == Size(); }

  const std::string& Path() const { return path_; }   // full DOS-form path
  std::string Name() const;                            // without directory

 private:
  std::vector<uint8_t> data_;
  int32_t offset_ = 0;
  bool loaded_ = false;
  bool open_ = false;
  std::string path_;
};
