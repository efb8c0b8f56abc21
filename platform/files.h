// File access for DOS-form paths: streams with text mode, status, directory
// creation, removal, file attributes and the short path name.
//
// Every call maps its DOS-form path with HostPath (platform/dospath.h) at
// the moment the file is touched. Calls that fail set the last error
// (platform/winerror.h) from errno and leave errno as the C library set it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plat {

// fopen with a DOS-form path and a C run-time mode ("r+t", "w+b", "a+"...).
// The letter 't' is dropped (the stream is opened untranslated); whether the
// stream is read as text is the caller's business (see ReadByte).
FILE* OpenStream(const char* dosPath, const char* mode);
// True when the mode asks for text translation: it has no 'b'.
bool IsTextMode(const char* mode);

// One byte of a stream, EOF at the end. In text mode a CR directly followed
// by LF is dropped and the LF returned; binary reads are untouched. File
// offsets stay the raw ones, so positions taken with ftell stay valid.
int ReadByte(FILE* fp, bool text);
// fread with the text-mode rule of ReadByte; returns whole items read.
size_t ReadItems(void* buffer, size_t size, size_t count, FILE* fp, bool text);

// stat, mkdir (mode 0777 less the umask) and remove, on DOS-form paths.
int StatPath(const char* dosPath, struct stat* st);
int MakeDir(const char* dosPath);
int RemovePath(const char* dosPath);

// File attributes. Read-only is the absence of the owner's write bit (not
// access(): it says yes to root); hidden is never reported, and setting it
// has no effect. Setting read-only removes every write bit; clearing it
// gives the owner the write bit back.
enum : uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};
uint32_t GetFileAttributesA(const char* dosPath);
bool SetFileAttributesA(const char* dosPath, uint32_t attributes);

// The "short" form of an existing path: its DOS form with '.' and '..'
// folded and separators made '\'. Returns its length when it fits in
// `size` bytes (terminating zero included), the size needed when it does
// not, and 0 when the path does not exist (last error ERROR_FILE_NOT_FOUND,
// or ERROR_PATH_NOT_FOUND when a directory on the way is missing).
uint32_t GetShortPathNameA(const char* longPath, char* shortPath, uint32_t size);

}  // namespace plat
