// Win32-style error codes, the thread's last error, and the system's texts
// for the codes the program meets.
//
// The program reports file and system failures with Win32 error codes (our
// own table below, never the C library's numbers, which differ on Linux).
// Failing calls of the platform layer set the last error from errno.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The Win32 codes the program and this layer use.
enum : uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_READY = 21,
  ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_DISK_FULL = 112,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_BUSY = 170,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_MR_MID_NOT_FOUND = 317,
};

uint32_t GetLastError();
void SetLastError(uint32_t code);

// The Win32 code for a C library error number. ENOENT gives
// ERROR_FILE_NOT_FOUND (callers that know a directory is missing use
// ERROR_PATH_NOT_FOUND); an unknown number gives ERROR_GEN_FAILURE.
uint32_t ErrorFromErrno(int err);
// SetLastError(ErrorFromErrno(err)).
void SetLastErrorFromErrno(int err);

// The system's text for a code; empty when the table has none.
std::string SystemMessageText(uint32_t code);

// FormatMessageA, for the use the program makes of it: the text of a system
// error code. With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a
// `char **` that receives a text to release with LocalFree; otherwise the
// text is copied into `buffer` of `size` bytes. Returns the length of the
// text, 0 when the code has no text (last error ERROR_MR_MID_NOT_FOUND) or
// the buffer is too small (ERROR_INSUFFICIENT_BUFFER). Inserts and message
// sources are not supported.
enum : uint32_t {
  FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100,
  FORMAT_MESSAGE_IGNORE_INSERTS = 0x200,
  FORMAT_MESSAGE_FROM_SYSTEM = 0x1000,
};
uint32_t FormatMessageA(uint32_t flags, const void* source, uint32_t code, uint32_t language,
                        char* buffer, uint32_t size, void* arguments);
// Releases a text from FormatMessageA; null is allowed. Returns null.
void* LocalFree(void* mem);

}  // namespace plat
