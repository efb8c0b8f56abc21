#include "tools/dataserver/dssession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/net/filemode.h"

namespace ds {

namespace rec {
int32_t GetInt(const char* r, int32_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(r + at);
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
void PutInt(char* r, int32_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}
}  // namespace rec

namespace {

// A text field of `size` bytes holding a NUL-terminated text.
bool TextField(const char* p, size_t size, std::string* out) {
  const void* nul = std::memchr(p, '\0', size);
  if (!nul) return false;
  out->assign(p, static_cast<const char*>(nul));
  return true;
}

bool IsOwnRecord(const char* r, const Learner& who) {
  return rec::GetInt(r, rec::UserIdAt) == who.userId && rec::GetInt(r, rec::UserGroupAt) == who.groupId;
}

// The fields a learner's connection never changes.
bool SameProtectedFields(const char* a, const char* b) {
  auto same = [&](int32_t at, int32_t n) { return std::memcmp(a + at, b + at, static_cast<size_t>(n)) == 0; };
  return same(rec::UserSizeAt, 4) && same(rec::UserIdAt, 4) && same(rec::UserGroupAt, 4) &&
         same(rec::UserNameAt, rec::UserNameSize) && same(rec::UserConfigAllowedAt, 2) &&
         same(rec::UserPasswordAt, rec::UserPasswordSize);
}

// A new file for an upload under a name of its own, in the directory.
int MakeTemp(const ServedDir& dir, std::string* name) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static thread_local uint64_t seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                                      reinterpret_cast<uintptr_t>(&seed) ^ static_cast<uint64_t>(::time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    std::string n = ".upload-";
    uint64_t v = seed >> 16;
    for (int i = 0; i < 8; ++i, v /= 36) n += digits[v % 36];
    int fd = dir.Open(n, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      *name = n;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

Session::Session(TableStore& store, const std::string& dir)
    : Session(store, std::make_shared<const ServedDir>(dir), MaxFileBytes) {}

Session::Session(TableStore& store, std::shared_ptr<const ServedDir> dir, size_t maxFile)
    : store_(store), dir_(std::move(dir)), maxFile_(maxFile) {}

bool Session::WorksOnFilesOnly(const isamRequest& in) const {
  // Every block of an upload: making its file, writing it, putting it in
  // place with its fsync, each may wait on the file system's journal.
  if (in.Code == rmCodeOf(rmCode::ISSENDFILE)) return true;
  if (in.Code != rmCodeOf(rmCode::ISGETFILE) || in.Sequence != 1) return false;
  std::string name;
  if (!TextField(in.Name, sizeof in.Name, &name)) return false;
  return ResolveName(name, identified_ ? &who_ : nullptr).kind == NameKind::LearnerFile;
}

Session::~Session() {
  DropUpload();
  CloseUsers();
}

void Session::CloseUsers() {
  if (users_ >= 0) store_.Close(users_);
  users_ = -1;
  ownCurrent_ = false;
}

void Session::DropUpload() {
  if (up_.fd >= 0) ::close(up_.fd);
  if (!up_.temp.empty()) ::unlinkat(dir_->fd(), up_.temp.c_str(), 0);
  up_ = Upload();
}

void Session::Forget() {
  identified_ = false;
  who_ = Learner();
  CloseUsers();
  DropUpload();
  finished_ = Finished();
  down_ = Download();
}

int Session::Fail(isamRequest& out, int32_t error) {
  out.Result = -1;
  out.Error = error;
  return -1;
}

void Session::HandleBlock(const uint8_t in[isamRequest::Size], uint8_t out[isamRequest::Size]) {
  isamRequest request, reply;
  rmDecode(in, request);
  Handle(request, reply);
  rmEncode(reply, out);
}

void Session::Handle(const isamRequest& in, isamRequest& out) {
  // The reply carries the request's fields back, with its own outcome; a
  // failure carries no data.
  out = in;
  out.Result = -1;
  out.Error = 0;
  int rc;
  try {
    switch (static_cast<rmCode>(in.Code)) {
      case rmCode::IDENTIFY: rc = Identify(in, out); break;
      case rmCode::ISOPEN: rc = Open(in, out); break;
      case rmCode::ISSTART: rc = Start(in, out); break;
      case rmCode::ISREAD: rc = Read(in, out); break;
      case rmCode::ISREWCURR: rc = Rewrite(in, out); break;
      case rmCode::ISGETFILE: rc = GetFile(in, out); break;
      case rmCode::ISSENDFILE: rc = SendFile(in, out); break;
      default:
        rc = Fail(out, in.Code >= 0 && in.Code < rmCodeCount ? ENOSYS : EINVAL);
        break;
    }
  } catch (const std::bad_alloc&) {
    rc = Fail(out, ENOMEM);
  } catch (...) {
    rc = Fail(out, EIO);
  }
  if (rc < 0) {
    out.Result = -1;
    std::memset(out.Data, 0, sizeof out.Data);
    if (out.Error == 0) out.Error = EIO;
  } else {
    out.Result = rc;
  }
}

int Session::Identify(const isamRequest& in, isamRequest& out) {
  std::string product, group, user;
  if (!TextField(in.Data, rmIdentField, &product) || !TextField(in.Data + rmIdentField, rmIdentField, &group) ||
      !TextField(in.Data + 2 * rmIdentField, rmIdentField, &user))
    return Fail(out, EINVAL);
  // A new identification ends whatever the previous one allowed.
  Forget();
  int32_t error = 0;
  Learner who;
  if (group.empty() || user.empty() || store_.FindLearner(group, user, &who.groupId, &who.userId, &error) < 0)
    return Fail(out, error ? error : ENOENT);
  identified_ = true;
  who_ = who;
  return 0;
}

int Session::Open(const isamRequest& in, isamRequest& out) {
  std::string name;
  if (!TextField(in.Name, sizeof in.Name, &name)) return Fail(out, EINVAL);
  if (!identified_) return Fail(out, EACCES);
  ResolvedName r = ResolveName(name, &who_);
  if (r.kind != NameKind::Table || r.table != "USERS") return Fail(out, EACCES);
  // The client's open mode is not taken: the server opens the table for
  // shared reading and writing in its own mode.
  CloseUsers();
  int32_t error = 0;
  users_ = store_.OpenUsers(&error);
  if (users_ < 0) return Fail(out, error);
  return 0;
}

int Session::Start(const isamRequest& in, isamRequest& out) {
  if (users_ < 0) return Fail(out, EBADF);
  ownCurrent_ = false;
  if (in.Length < 0 || in.Length > rec::UserLength) return Fail(out, EINVAL);
  if (in.Key.Count < 1 || in.Key.Count > 8) return Fail(out, EINVAL);
  char record[isamRequest::DataSize];
  std::memcpy(record, in.Data, sizeof record);
  int32_t error = 0;
  if (store_.Start(users_, in.Key, in.Length, record, in.Mode & 0xFF, &error) < 0) return Fail(out, error);
  return 0;
}

int Session::Read(const isamRequest& in, isamRequest& out) {
  if (users_ < 0) return Fail(out, EBADF);
  ownCurrent_ = false;
  // No record lock is kept for a client, and no read waits for one. The
  // keyed modes take their key from the record the block carries, as the
  // engine's own read does.
  char record[isamRequest::DataSize];
  std::memcpy(record, in.Data, sizeof record);
  int32_t error = 0;
  if (store_.Read(users_, record, in.Mode & 0xFF, &error) < 0) return Fail(out, error);
  if (!IsOwnRecord(record, who_)) return Fail(out, EACCES);
  std::memcpy(current_, record, sizeof current_);
  ownCurrent_ = true;
  std::memset(out.Data, 0, sizeof out.Data);
  std::memcpy(out.Data, record, rec::UserLength);
  return 0;
}

int Session::Rewrite(const isamRequest& in, isamRequest& out) {
  if (users_ < 0) return Fail(out, EBADF);
  if (!ownCurrent_) return Fail(out, EACCES);
  if (!SameProtectedFields(in.Data, current_)) return Fail(out, EACCES);
  int32_t error = 0;
  if (store_.RewriteCurrent(users_, in.Data, &error) < 0) return Fail(out, error);
  std::memcpy(current_, in.Data, sizeof current_);
  return 0;
}

int Session::GetFile(const isamRequest& in, isamRequest& out) {
  std::string name;
  if (!TextField(in.Name, sizeof in.Name, &name)) return Fail(out, EINVAL);
  ResolvedName r = ResolveName(name, identified_ ? &who_ : nullptr);
  if (r.kind != NameKind::TableFile && r.kind != NameKind::LearnerFile) return Fail(out, EACCES);
  if (in.Sequence == 1) {
    down_ = Download();
    std::string bytes;
    if (r.kind == NameKind::LearnerFile) {
      if (int err = dir_->ReadFile(r.file, maxFile_, &bytes)) return Fail(out, err);
    } else {
      // Both files of a table come from one snapshot: the second one asked
      // for is taken from the snapshot made for the first.
      const bool isIdx = r.file.back() == 'x';
      bool& sent = isIdx ? snap_.idxSent : snap_.datSent;
      if (snap_.table != r.table || sent) {
        snap_ = Snapshot();
        int32_t error = 0;
        if (store_.Snapshot(r.table, &snap_.idx, &snap_.dat, &error) < 0) {
          snap_ = Snapshot();
          return Fail(out, error);
        }
        snap_.table = r.table;
        snap_.idxSent = snap_.datSent = false;
      }
      bool& now = isIdx ? snap_.idxSent : snap_.datSent;
      now = true;
      bytes = isIdx ? snap_.idx : snap_.dat;
    }
    down_.file = r.file;
    down_.bytes.swap(bytes);
    down_.next = 1;
  } else if (down_.file != r.file || in.Sequence != down_.next) {
    down_ = Download();
    return Fail(out, EINVAL);
  }
  const size_t at = static_cast<size_t>(down_.next - 1) * isamRequest::DataSize;
  const size_t n = at >= down_.bytes.size() ? 0 : std::min(isamRequest::DataSize, down_.bytes.size() - at);
  std::memset(out.Data, 0, sizeof out.Data);
  if (n > 0) std::memcpy(out.Data, down_.bytes.data() + at, n);
  out.Length = static_cast<int32_t>(n);
  if (n == 0)
    down_ = Download();
  else
    ++down_.next;
  return 0;
}

// An upload ends with its first block shorter than a full one, or with a
// closing block of Length 0 after full blocks; only then does the file take
// the place of the stored one.
int Session::SendFile(const isamRequest& in, isamRequest& out) {
  std::string name;
  if (!TextField(in.Name, sizeof in.Name, &name)) return Fail(out, EINVAL);
  Finished finished = finished_;
  finished_ = Finished();
  if (in.Length < 0 || in.Length > static_cast<int32_t>(isamRequest::DataSize)) {
    DropUpload();
    return Fail(out, EINVAL);
  }
  ResolvedName r = identified_ ? ResolveName(name, &who_) : ResolvedName();
  if (r.kind != NameKind::LearnerFile) {
    DropUpload();
    return Fail(out, EACCES);
  }
  if (in.Length == 0 && up_.file.empty() && finished.file == r.file && in.Sequence == finished.next) {
    out.Length = 0;   // the closing block of an upload already in place
    return 0;
  }
  if (in.Sequence == 1 && in.Length > 0) {
    DropUpload();
    up_.fd = MakeTemp(*dir_, &up_.temp);
    if (up_.fd < 0) {
      int err = errno;
      up_.temp.clear();
      DropUpload();
      return Fail(out, err);
    }
    up_.file = r.file;
    up_.next = 1;
  } else if (up_.file != r.file || in.Sequence != up_.next) {
    DropUpload();
    return Fail(out, EINVAL);
  }
  if (in.Length == 0) return FinishUpload(out);
  up_.bytes += static_cast<size_t>(in.Length);
  if (up_.bytes > maxFile_) {
    DropUpload();
    return Fail(out, EFBIG);
  }
  if (int err = plat::WriteFully(up_.fd, in.Data, static_cast<size_t>(in.Length))) {
    DropUpload();
    return Fail(out, err);
  }
  ++up_.next;
  if (in.Length < static_cast<int32_t>(isamRequest::DataSize)) {
    Finished done{up_.file, up_.next};
    if (FinishUpload(out) < 0) return -1;
    finished_ = done;
  }
  out.Length = in.Length;
  return 0;
}

// Puts the upload under way in place of the stored file, whole.
int Session::FinishUpload(isamRequest& out) {
  int err = ::fchmod(up_.fd, plat::NewFileMode()) == 0 && ::fsync(up_.fd) == 0 ? 0 : errno;
  ::close(up_.fd);
  up_.fd = -1;
  // The name is replaced whatever it was (a link is replaced, never
  // followed); a directory in its place refuses.
  if (err == 0 && ::renameat(dir_->fd(), up_.temp.c_str(), dir_->fd(), up_.file.c_str()) != 0) err = errno;
  if (err == 0) up_.temp.clear();
  DropUpload();
  if (err) return Fail(out, err);
  out.Length = 0;
  return 0;
}

}  // namespace ds
