/*
 * Gives buffered file access in two layers. ioBFile wraps one C stream, and _File adds paths,
 * missing directories and file attributes on top of a stream object that it owns. An open passes
 * from Open through OpenIn and Reopen to the stream's own Open; the path, mode and share kept on
 * the way let SetAttributes close the file and open it again. Reads and writes announce their
 * direction through Turn first.
 */
#include "core/bfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dospath.h"
#include "platform/files.h"

namespace {

// vsnprintf into a growing text: the whole formatted output.
std::string formatAll(const char* format, va_list args) {
  char small[2049];
  // The first vsnprintf uses up args, so a second pass needs its own copy. Up to 2048 characters
  // fit in small; from 2049 on the text is formatted again into a buffer of the exact size.
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// ---------------------------------------------------------------- ioBFile

ioBFile::~ioBFile() {
  if (fp) std::fclose(fp);
  delete[] ErrText;
}

// OnAccess, when set, runs on every query, so each method that asks IsOpen also triggers it.
bool ioBFile::IsOpen() {
  bool open = fp != nullptr;
  if (OnAccess) OnAccess(open, *this);
  return open;
}

// C requires a repositioning between reading and writing on an update stream; a seek by 0 does
// that without moving. The values are 1 for reading and 2 for writing, with 0 after an open, when
// no seek is needed.
void ioBFile::Turn(int32_t access) {
  if (fp && LastAccess != 0 && LastAccess != access) std::fseek(fp, 0, SEEK_CUR);
  LastAccess = access;
}

int ioBFile::GetByte() { return plat::ReadByte(fp, Text); }

const char* ioBFile::ModeLetters(int flags) {
  // Bit 0x04 and the bits from 0x40 up do not affect the letters. A combination not listed, such
  // as 0x08 alone, gives nullptr and makes Open fail.
  switch (flags & 0x3B) {
    case 0x01: case 0x09: case 0x21: case 0x29: return "r";
    case 0x02: case 0x12: case 0x32: return "w";
    case 0x03: case 0x22: case 0x23: return "r+";
    case 0x13: case 0x33: return "w+";
    case 0x0A: case 0x2A: case 0x1A: case 0x3A: return "a";
    case 0x0B: case 0x2B: case 0x1B: case 0x3B: return "a+";
    default: return nullptr;
  }
}

bool ioBFile::Open(const char* name, int flags, int /*share*/) {
  LastAccess = 0;
  ErrNo = 0;
  delete[] ErrText;
  ErrText = nullptr;
  if (IsOpen()) Close();
  const char* letters = ModeLetters(flags);
  if (!letters || !name) return false;
  int f = flags & 0x3B;
  struct stat st;
  // "r+" does not create a file, so for plain read and write a missing one is first made empty.
  if (f == 0x03 && plat::StatPath(name, &st) != 0) {
    if (FILE* made = plat::OpenStream(name, "w")) std::fclose(made);
  }
  // Append letters would keep the old content, so with both bits of 0x18 set the file is removed
  // first.
  if ((f & 0x18) == 0x18) plat::RemovePath(name);
  std::string mode = letters;
  mode += (flags & kOpenBinary) ? "b" : "t";
  Text = !(flags & kOpenBinary);
  fp = plat::OpenStream(name, mode.c_str());
  if (fp && (flags & kOpenAtEnd)) std::fseek(fp, 0, SEEK_END);
  return IsOpen();
}

bool ioBFile::Close() {
  if (!IsOpen()) return false;
  if (std::fclose(fp) != 0) {
    // The stream is gone whatever fclose says; only the result tells.
    fp = nullptr;
    return false;
  }
  fp = nullptr;
  return true;
}

// Stores at most size - 1 bytes and keeps the terminator. With size 4, "abcdef" gives "abc" and
// the rest waits for the next call. If the end is first met here, the result is an empty text with
// stored 0, not nullptr.
char* ioBFile::ReadLine(char* buffer, int size, char terminator, int* stored) {
  if (stored) *stored = 0;
  Turn(1);
  if (!IsOpen() || std::feof(fp) || !buffer || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = GetByte();
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (static_cast<char>(c) == terminator) break;
  }
  buffer[n] = 0;
  if (stored) *stored = n;
  return buffer;
}

const char* ioBFile::ErrorText(const char* format, ...) {
  // Taken before anything else, since IsOpen may run a hook that changes errno. The text returned
  // for a format belongs to the stream and lasts until the next ErrorText or Open.
  int err = errno;
  ErrNo = IsOpen() ? err : EBADF;
  delete[] ErrText;
  ErrText = nullptr;
  if (format && *format) {
    va_list args;
    va_start(args, format);
    std::string text = formatAll(format, args);
    va_end(args);
    if (text.size() > 1024) text.resize(1024);
    text += " : ";
    text += std::strerror(ErrNo);
    text += "\n";
    ErrText = new char[text.size() + 1];
    std::memcpy(ErrText, text.c_str(), text.size() + 1);
    return ErrText;
  }
  if (IsOpen() && !std::ferror(fp)) return "";
  return std::strerror(ErrNo);
}

// ---------------------------------------------------------------- _File

template <class S>
_File<S>::_File(S* stream) : Stream(stream) {
  reset();
}

template <class S>
_File<S>::_File(S* stream, const char* path, int mode, int share) : Stream(stream) {
  reset();
  Open(path, mode, share);
}

template <class S>
void _File<S>::reset() {
  Name[0] = Dir[0] = Path[0] = 0;
  Mode = Share = IsNew = ReadOnly = IsOpen = 0;
}

// Close leaves the stream open when flushing fails, so the stream is closed once more directly. It
// is deleted here and must come from new.
template <class S>
_File<S>::~_File() {
  Close();
  if (Stream) {
    Stream->Close();
    delete Stream;
  }
}

template <class S>
bool _File<S>::Open(const char* path, int mode, int share) {
  if (!path || std::strlen(path) >= sizeof Path) return false;
  char shortPath[260];
  uint32_t n = plat::GetShortPathNameA(path, shortPath, sizeof shortPath);
  // If no short path can be had, the path is used as given.
  std::string use = (n > 0 && n < sizeof shortPath) ? std::string(shortPath) : std::string(path);
  plat::DosParts parts = plat::SplitDos(use);
  std::string name = parts.name + parts.ext;
  std::string dir = parts.drive + parts.dir;
  // One trailing separator goes, but a root stays a root.
  if (!dir.empty() && isSeparator(dir.back()) && dir.size() > 1) dir.pop_back();
  return OpenIn(name.c_str(), dir.c_str(), mode, share);
}

template <class S>
bool _File<S>::OpenIn(const char* name, const char* dir, int mode, int share) {
  if (!name) name = "";
  if (!dir) dir = "";
  size_t dirLen = std::strlen(dir), nameLen = std::strlen(name);
  // Lengths are checked before anything is copied, so a name that is too long leaves the stored
  // ones unchanged.
  if (dirLen >= sizeof Dir || nameLen >= sizeof Name) return false;
  std::string path = dir;
  // "C:\DATA" and "A.TXT" join to "C:\DATA\A.TXT"; a directory that already ends in a separator
  // gets no second one.
  if (dirLen && !isSeparator(path.back())) path += '\\';
  if (dirLen) path += name;
  else path = name;
  if (path.empty() || path.size() >= sizeof Path) return false;
  std::memcpy(Name, name, nameLen + 1);
  std::memcpy(Dir, dir, dirLen + 1);
  std::memcpy(Path, path.c_str(), path.size() + 1);

  struct stat st;
  if (plat::StatPath(Path, &st) != 0) {
    IsNew = 1;
    ReadOnly = 0;
  } else {
    IsNew = 0;
    ReadOnly = (st.st_mode & S_IWUSR) ? 0 : 1;
    if (!S_ISREG(st.st_mode)) return false;
  }

  if (IsNew && !(mode & kOpenKeep)) {
    // Create every missing directory on the way, from the left.
    for (size_t i = 1; i < path.size(); ++i) {
      if (!isSeparator(path[i])) continue;
      std::string prefix = path.substr(0, i);
      // A bare drive is not a directory to make: for "B:\X\Y\F" the prefixes tried are "B:\X" and
      // "B:\X\Y".
      if (prefix.empty() || prefix.back() == ':') continue;
      struct stat dst;
      if (plat::StatPath(prefix.c_str(), &dst) != 0 && errno == ENOENT)
        plat::MakeDir(prefix.c_str());
    }
  }

  // The caller's mode is adjusted to the file: a read-only one loses write, append and truncate,
  // any other gains both read and write. A hidden file is unhidden for the open.
  uint32_t attributes = plat::GetFileAttributesA(Path);
  bool unhidden = false;
  if (attributes != plat::INVALID_FILE_ATTRIBUTES) {
    if (attributes & plat::FILE_ATTRIBUTE_READONLY)
      Mode = (mode | kOpenRead) & ~(kOpenWrite | kOpenAppend | kOpenTruncate);
    else
      Mode = mode | kOpenRead | kOpenWrite;
    if (attributes & plat::FILE_ATTRIBUTE_HIDDEN)
      unhidden = plat::SetFileAttributesA(Path, attributes & ~plat::FILE_ATTRIBUTE_HIDDEN);
  } else {
    Mode = mode | kOpenRead | kOpenWrite;
  }
  Share = share;
  IsOpen = Reopen();
  // Put the hidden attribute back, opened or not.
  if (unhidden && !(IsOpen && SetAttributes(attributes))) plat::SetFileAttributesA(Path, attributes);
  return IsOpen;
}

template <class S>
bool _File<S>::Reopen() {
  return Stream && Stream->Open(Path, Mode, Share) && !std::ferror(Stream->fp);
}

// Works by closing, changing and reopening at the old position. The result tells whether the
// attributes were set; IsOpen tells whether the file came back.
template <class S>
bool _File<S>::SetAttributes(uint32_t attributes) {
  if (!streamOpen()) return false;
  long at = std::ftell(Stream->fp);
  Close();
  bool done = plat::SetFileAttributesA(Path, attributes);
  // Without this the second open would ask for an emptied file again.
  Mode &= ~kOpenTruncate;
  IsOpen = Reopen();
  if (IsOpen && at > 0) Seek(at, SEEK_SET);
  return done;
}

template <class S>
bool _File<S>::Seek(long offset, int whence) {
  return streamOpen() && std::fseek(Stream->fp, offset, whence) == 0;
}

template <class S>
long _File<S>::Size() {
  if (!streamOpen()) return 0;
  long at = std::ftell(Stream->fp);
  std::fseek(Stream->fp, 0, SEEK_END);
  long size = std::ftell(Stream->fp);
  std::fseek(Stream->fp, at, SEEK_SET);
  return size;
}

// Returns bytes, not items: 2 items of size 4 give 8.
template <class S>
int _File<S>::Read(void* buffer, int count, int size) {
  if (!streamOpen() || count <= 0 || size <= 0) return 0;
  Stream->Turn(1);
  size_t items = plat::ReadItems(buffer, static_cast<size_t>(size), static_cast<size_t>(count),
                                 Stream->fp, Stream->Text);
  return static_cast<int>(items) * size;
}

// 0 can mean a failed seek as well as nothing read.
template <class S>
int _File<S>::ReadAt(void* buffer, int count, int size, long offset, int whence) {
  return Seek(offset, whence) ? Read(buffer, count, size) : 0;
}

template <class S>
bool _File<S>::Write(const void* buffer, int count, int size) {
  if (!streamOpen()) return false;
  Stream->Turn(2);
  if (count > 0 && size > 0)
    std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), Stream->fp);
  // The error mark stays on the stream, so an earlier failure also makes this false, even for an
  // empty write.
  return !std::ferror(Stream->fp);
}

template <class S>
bool _File<S>::Printf(const char* format, ...) {
  if (!streamOpen()) return false;
  va_list args;
  va_start(args, format);
  std::string text = formatAll(format, args);
  va_end(args);
  return Write(text.data(), static_cast<int>(text.size()), 1);
}

// The terminator is replaced by 0 but still counted: "ab\n" gives "ab" and 3, and an empty line
// gives 1, which sets it apart from the 0 at the end.
template <class S>
int _File<S>::ReadLine(char* buffer, int size, char terminator) {
  if (!streamOpen()) return 0;
  int stored = 0;
  if (!Stream->ReadLine(buffer, size, terminator, &stored)) return 0;
  if (stored > 0 && buffer[stored - 1] == terminator) buffer[stored - 1] = 0;
  return stored;
}

template <class S>
bool _File<S>::Flush() {
  return streamOpen() && std::fflush(Stream->fp) == 0;
}

template <class S>
bool _File<S>::Close() {
  // A failed flush returns early with the stream still open.
  if (!streamOpen() || !Flush()) return false;
  bool closed = Stream->Close();
  IsOpen = 0;
  return closed;
}

template <class S>
const char* _File<S>::ErrorText(const char* format, ...) {
  int err = errno;
  // Shared by all objects of this instantiation and cut at 1023 characters. errno is restored
  // after formatting because the stream reads it, and "%s" keeps percent signs in the text from
  // being interpreted again.
  static char text[1024];
  if (format && *format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    errno = err;
    return Stream->ErrorText("%s", text);
  }
  errno = err;
  return Stream->ErrorText(nullptr);
}

// The method bodies are in this source file, so another stream type needs its own line here to
// link.
template class _File<ioBFile>;
