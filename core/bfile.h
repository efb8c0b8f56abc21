// Buffered files: ioBFile holds one C library stream; _File<ioBFile> is the
// file with its name, directory and path, directory creation for new files
// and read-only handling; TBFile is the file class the program uses.
//
// Paths are DOS-form texts (platform/dospath.h). Nothing here throws or
// shows anything: every operation reports success as a boolean or a count.
#pragma once

#include <cstdint>
#include <cstdio>

// Open flags, a bit word.
enum : int {
  kOpenRead = 0x01,
  kOpenWrite = 0x02,
  kOpenAtEnd = 0x04,     // positioned at the end after opening
  kOpenAppend = 0x08,
  kOpenTruncate = 0x10,  // with append: the file is deleted before the open
  kOpenKeep = 0x20,      // never create the file (nor, in OpenIn, its directories)
  kOpenBinary = 0x80,    // no text translation
};

// The share value every caller passes; accepted and unused.
constexpr int kShareDefault = 64;

class ioBFile {
 public:
  using AccessFn = void (*)(int open, ioBFile& stream);

  FILE* fp = nullptr;
  int32_t LastAccess = 0;  // 0 none since the open, 1 read, 2 write
  int32_t ErrNo = 0;
  char* ErrText = nullptr;
  AccessFn OnAccess = nullptr;
  bool Text = false;  // opened in text mode: CR LF is read as LF

  ioBFile() = default;
  ~ioBFile();
  ioBFile(const ioBFile&) = delete;
  ioBFile& operator=(const ioBFile&) = delete;

  // The C run-time mode letters for open flags ("r+", "a+"...), null when
  // the flags select none.
  static const char* ModeLetters(int flags);

  bool Open(const char* name, int flags, int share);
  bool Close();
  // One line of at most size - 1 bytes, the terminator kept; null when not
  // open or already at the end of the file. `stored` receives the number of
  // bytes stored.
  char* ReadLine(char* buffer, int size, char terminator, int* stored = nullptr);
  // With a format: "<formatted> : <error text>\n", owned by the stream
  // until the next call. With an empty one: "" when all is well, else the
  // C library's error text.
  const char* ErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Whether the stream is open, reported to OnAccess.
  bool IsOpen();
  // Repositions the stream when a transfer goes the other way than the last.
  void Turn(int32_t access);
  int GetByte();
};

template <class S>
class _File {
 public:
  char Name[512];
  char Dir[256];
  char Path[260];
  int32_t Mode;
  int32_t Share;
  int32_t IsNew;
  int32_t ReadOnly;
  int32_t IsOpen;
  S* Stream;

  explicit _File(S* stream);
  _File(S* stream, const char* path, int mode, int share);
  ~_File();
  _File(const _File&) = delete;
  _File& operator=(const _File&) = delete;

  bool Open(const char* path, int mode, int share);
  bool OpenIn(const char* name, const char* dir, int mode, int share);
  bool Reopen();
  bool SetAttributes(uint32_t attributes);
  bool Seek(long offset, int whence);
  long Size();
  int Read(void* buffer, int count, int size);
  int ReadAt(void* buffer, int count, int size, long offset, int whence);
  bool Write(const void* buffer, int count, int size);
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int ReadLine(char* buffer, int size, char terminator);
  bool Flush();
  bool Close();
  const char* ErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  void reset();
  bool streamOpen() { return Stream && Stream->IsOpen(); }
};

extern template class _File<ioBFile>;

class TBFile : public _File<ioBFile> {
 public:
  explicit TBFile(ioBFile* stream) : _File<ioBFile>(stream) {}
  TBFile(ioBFile* stream, const char* path, int mode, int share)
      : _File<ioBFile>(stream, path, mode, share) {}
};
