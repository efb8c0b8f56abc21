/*
 * Keeps one last-error code per thread and turns codes into text. A C library error number becomes
 * such a code in ErrorFromErrno, and SystemMessageText looks a code up in kTexts for
 * FormatMessageA, which hands the text out in the caller's buffer or in a new heap block that
 * LocalFree must release. A failure of FormatMessageA is itself stored as the last error and
 * replaces the one being reported, so that one has to be read first.
 */
#include "platform/winerror.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

// Starts at ERROR_SUCCESS in each thread. FormatMessageA leaves it alone on success, so an older
// failure can still be standing here.
thread_local uint32_t lastError = ERROR_SUCCESS;

struct CodeText {
  uint32_t code;
  const char* text;
};

// Our own wording, one sentence per code the program can show.
const CodeText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found."},
    {ERROR_PATH_NOT_FOUND, "The path cannot be found."},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory is available for this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The file is being used by another process."},
    {ERROR_LOCK_VIOLATION, "A part of the file is locked by another process."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The file name, directory name or volume label syntax is incorrect."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name or extension is too long."},
};

}  // namespace

uint32_t GetLastError() { return lastError; }
void SetLastError(uint32_t code) { lastError = code; }

// Several numbers share one code, so the errno cannot be recovered from the result. Each code
// returned here has a row in kTexts; a new one needs a row too, or FormatMessageA finds no text
// for it.
uint32_t ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    // EWOULDBLOCK is the same number on Linux, so a second case for it would not compile.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    default: return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromErrno(int err) { SetLastError(ErrorFromErrno(err)); }

// An empty result stands for "no text", so a row must not hold an empty string.
// ERROR_MR_MID_NOT_FOUND has no row.
std::string SystemMessageText(uint32_t code) {
  for (const CodeText& t : kTexts)
    if (t.code == code) return t.text;
  return std::string();
}

uint32_t FormatMessageA(uint32_t flags, const void* /*source*/, uint32_t code,
                        uint32_t /*language*/, char* buffer, uint32_t size, void* /*arguments*/) {
  std::string text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? SystemMessageText(code) : std::string();
  if (text.empty()) {
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
      // Clears the caller's pointer, so handing it to LocalFree after this failure does no harm.
      if (buffer) *reinterpret_cast<char**>(buffer) = nullptr;
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (!buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Must come from malloc because LocalFree calls free; the extra byte holds the terminator.
    char* mem = static_cast<char*>(std::malloc(text.size() + 1));
    if (!mem) {
      *reinterpret_cast<char**>(buffer) = nullptr;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(mem, text.c_str(), text.size() + 1);
    *reinterpret_cast<char**>(buffer) = mem;
    return static_cast<uint32_t>(text.size());
  }
  // The terminator needs room too: the 17 characters of "Access is denied." take a size of 18, and
  // 17 fails with nothing written.
  if (!buffer || size <= text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<uint32_t>(text.size());
}

void* LocalFree(void* mem) {
  std::free(mem);
  return nullptr;
}

}  // namespace plat
