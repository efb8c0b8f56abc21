#include "isam/table/ioisam.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

#include "isam/isam.h"
#include "isam/isquery.h"
#include "isam/btree/iskey.h"
#include "isam/table/records.h"
#include "platform/dospath.h"

namespace {

// The engine's description from the table form; false (iserror 103) for
// more parts than the engine takes.
bool engineKey(const isamTableKey& from, isamKey* to) {
  if (from.Count < 0 || from.Count > ISKEY_MAXPARTS) {
    iserror = ISEBADKEY;
    return false;
  }
  *to = isamKey{};
  to->flags = from.Flags;
  to->nparts = from.Count;
  for (int i = 0; i < from.Count; ++i)
    to->parts[i] = iskeypart{from.Part[i].Start, from.Part[i].Length, from.Part[i].Kind};
  return true;
}

bool copyPiece(char* field, size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

// Creates each missing directory on the way to the DOS path's last
// component; failures are left to the build that follows.
void makeDirectories(const std::string& dos) {
  for (size_t at = dos.find_first_of("\\/"); at != std::string::npos; at = dos.find_first_of("\\/", at + 1)) {
    std::string prefix = dos.substr(0, at);
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == ':')) continue;
    std::string host = plat::HostPath(prefix);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 && errno == ENOENT) ::mkdir(host.c_str(), 0777);
  }
}

}  // namespace

ioIsam::~ioIsam() {
  Flush();
  Close();
}

bool ioIsam::Enter() {
  LastError = 0;
  if (OnCall) OnCall(Handle != -1, this);
  return Handle != -1;
}

int32_t ioIsam::Open(const char* path, int32_t mode) { return OpenOrBuild(path, 0, mode); }

int32_t ioIsam::OpenOrBuild(const char* path, int32_t recordLength, int32_t mode) {
  if (!path || !*path) return -1;
  Mode = mode;
  plat::DosParts parts = plat::SplitDos(path);
  std::string dir = parts.dir;
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  std::string dat = parts.drive + parts.dir + parts.name + ".dat";
  if (!copyPiece(Drive, sizeof Drive, parts.drive) || !copyPiece(Dir, sizeof Dir, dir) ||
      !copyPiece(Name, sizeof Name, parts.name) || !copyPiece(Path, sizeof Path, dat)) {
    Drive[0] = Dir[0] = Name[0] = Path[0] = '\0';
    iserror = ISEFNAME;
    return -1;
  }

  // Only a data file that is not there (nor could be, below a plain file)
  // is missing: one that cannot be examined (a loop of links, no search
  // right) may hold records, and a build would erase them.
  struct stat st;
  if (::stat(plat::HostPath(Path).c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      iserror = errno;
      return -1;
    }
    Missing = 1;
    if (recordLength == 0) {
      iserror = ENOENT;
      return -1;
    }
  } else if (!S_ISREG(st.st_mode)) {
    iserror = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  } else {
    Missing = 0;
  }
  if (Missing && std::strpbrk(Path, "\\/")) makeDirectories(Path);
  *std::strrchr(Path, '.') = '\0';

  // Only a missing table is built: an existing one keeps its records.
  if (Missing) return Handle = Build(Path, recordLength, Mode);
  Handle = OpenExisting(Path, Mode);
  // Refused for access, or for writing on a read-only medium.
  if (Handle == -1 && (iserror == EACCES || iserror == EROFS)) {
    Mode |= ISNOLOCK;
    Handle = OpenExisting(Path, Mode);
  }
  if (Handle != -1 && recordLength != 0 && RecordLength() != recordLength) {
    Close();
    iserror = ISEBADARG;
    Handle = -1;
  }
  return Handle;
}

int32_t ioIsam::Build(const char* path, int32_t recordLength, int32_t mode) {
  if (Key.Count == 0) return -1;
  isamKey k;
  if (!engineKey(Key, &k)) return -1;
  Erase(path);
  return Handle = isbuild(path, recordLength, &k, mode);
}

int32_t ioIsam::OpenExisting(const char* path, int32_t mode) {
  Close();
  return Handle = isopen(path, mode);
}

int32_t ioIsam::Close() {
  if (!Enter()) return -1;
  int32_t rc = isclose(Handle);
  if (rc == 0) Handle = -1;
  return rc;
}

int32_t ioIsam::Flush() {
  if (!Enter()) return -1;
  return isflush(Handle);
}

int32_t ioIsam::Erase(const char* path) {
  Close();
  if (path && *path) return iserase(path);
  if (Path[0]) return iserase(Path);
  return -1;
}

int32_t ioIsam::Read(void* record, int32_t mode) {
  if (!Enter()) return -1;
  return isread(Handle, static_cast<char*>(record), mode);
}

template <class Rec>
int32_t ioIsam::ReadChecked(Rec* record, int32_t mode) {
  if (Handle != -1 && RecordLength() != Rec::Length) {
    LastError = 0;
    iserror = ISEBADARG;
    return -1;
  }
  if (Read(static_cast<void*>(record), mode) != 0) return -1;
  record->BoundTexts();
  // The run reference means nothing once stored: it is never taken over.
  if constexpr (std::is_same<Rec, UserRec>::value) record->Log = 0;
  if (!record->Valid()) {
    iserror = ISENOREC;
    return -1;
  }
  return 0;
}

int32_t ioIsam::Read(GroupRec* record, int32_t mode) { return ReadChecked(record, mode); }
int32_t ioIsam::Read(UserRec* record, int32_t mode) { return ReadChecked(record, mode); }

int32_t ioIsam::Rewrite(const void* record) {
  if (!Enter()) return -1;
  return isrewrite(Handle, static_cast<const char*>(record));
}

int32_t ioIsam::Start(int32_t keyLength, void* record, int32_t mode) {
  if (Key.Count == 0) return -1;
  if (!Enter()) return -1;
  isamKey k;
  if (!engineKey(Key, &k)) return -1;
  return isstart(Handle, &k, keyLength, static_cast<char*>(record), mode);
}

int32_t ioIsam::Write(const void* record) {
  if (!Enter()) return -1;
  return iswrite(Handle, static_cast<const char*>(record));
}

int32_t ioIsam::Delete(const void* record) {
  if (!Enter()) return -1;
  return isdelete(Handle, static_cast<const char*>(record));
}

int32_t ioIsam::AddIndex() {
  if (!Enter()) return -1;
  isamKey k;
  if (!engineKey(Key, &k)) return -1;
  return isaddindex(Handle, &k);
}

int32_t ioIsam::RecordLength() const {
  return isquery_reclen(Handle);
}
