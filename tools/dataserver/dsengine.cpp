#include "tools/dataserver/dsengine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "isam/issystem.h"
#include "isam/isam.h"
#include "isam/iskey.h"
#include "tools/dataserver/dsnames.h"

namespace ds {
namespace {

// Open mode of the server's handles: reading and writing, shared, record
// locks taken only when asked (the server asks for none).
constexpr int32_t kUsersMode = ISINOUT | ISMANULOCK;

// Lock waits while the engine is busy for one request stay short.
constexpr int kFileWaitMs = 2000;
constexpr int kRecordWaitMs = 2000;

// The largest table file sent in a download.
constexpr size_t kTableCap = 256u << 20;

// The lock file's ranges (the engine's layout): the lock-id counter in
// bytes 0-3, shared header locks one byte each from 0x20000000 + id.
constexpr off_t kHeaderBase = 0x20000000;
constexpr int32_t kFirstId = 4, kLastId = 0x1FFFFFFF;

// The identification key of a stored name field: a name of fewer than 20
// characters is matched whole, a longer one by its first 20 (an
// identification field holds 20), as IdentNameMatches does.
std::string Key(const char* field, size_t size) {
  const size_t n = strnlen(field, size);
  if (n < 20) return std::string(field, n) + '\1';
  return std::string(field, 20) + '\2';
}
std::string Key(const std::string& name) {
  if (name.empty() || name.size() > 20) return std::string();
  return name + (name.size() < 20 ? '\1' : '\2');
}
std::string LearnerKey(int32_t group, const std::string& nameKey) {
  return std::string(reinterpret_cast<const char*>(&group), sizeof group) + nameKey;
}

uint32_t GetBE4(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One attempt at a lock-file range on our own descriptor, repeated with
// back-off while someone else holds it, for at most kFileWaitMs.
bool LockRange(int fd, off_t at, off_t length, short type) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = length;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileWaitMs);
  int pause = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (type == F_UNLCK || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    pause = std::min(pause * 2, 50);
  }
}

// How the engine opens a table's files by name while a store's call runs:
// beneath the store's directory, following no link at any step, and only a
// regular file. The files were checked before the engine first opened the
// table, but one may have been swapped since, and the engine opens some of
// them later (the journal at the first change that needs it).
int OpenConfined(void* context, const char* hostPath, int flags, unsigned mode) {
  const auto* dir = static_cast<const ServedDir*>(context);
  std::string name;
  if (!dir->Relative(hostPath, &name)) {
    errno = EACCES;
    return -1;
  }
  // Never waiting for a FIFO's other end, never taking a terminal.
  const int fd = OpenBeneath(dir->fd(), name, flags | O_NONBLOCK | O_NOCTTY, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat st;
  const int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EACCES;
  if (err) {
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

// One engine call: the engine to this store alone (its status is
// process-wide) and its opens confined to the directory meanwhile.
class EngineStore::Call {
 public:
  explicit Call(EngineStore& store) : lock_(store.engine_) {
    issystem_setopener(OpenConfined, const_cast<ServedDir*>(&store.dir_));
  }
  ~Call() { issystem_setopener(nullptr, nullptr); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};

EngineStore::EngineStore(const std::string& dir)
    : dir_(dir), group_{"GROUP", rec::GroupLength, ISINPUT | ISMANULOCK}, users_{"USERS", rec::UserLength, kUsersMode} {
  issetwait(kFileWaitMs, kRecordWaitMs);
}

EngineStore::~EngineStore() {
  Call call(*this);
  Let(group_);
  Let(users_);
  iscloseall();
}

int EngineStore::Failed(int32_t* error) {
  *error = iserror != 0 ? iserror : EIO;
  return -1;
}

int EngineStore::Keep(Table& t, int32_t* error) {
  if (t.handle >= 0) return t.handle;
  if (!dir_.ok()) {
    *error = ENOENT;
    return -1;
  }
  std::string files[2], why;
  if (int err = dir_.CheckTable(t.name, &t.engineName, files, &why)) {
    if (log_) log_(std::string("table refused: ") + why);
    *error = err;
    return -1;
  }
  t.idxName = files[0];
  t.idxFd = OpenRegularBeneath(dir_.fd(), files[0]);
  t.datFd = OpenRegularBeneath(dir_.fd(), files[1]);
  uint8_t len[2];
  if (t.idxFd < 0 || t.datFd < 0 || ::pread(t.idxFd, len, 2, 13) != 2 || (len[0] << 8 | len[1]) != t.length) {
    *error = t.idxFd < 0 || t.datFd < 0 ? errno : ISEBADFILE;
    Let(t);
    return -1;
  }
  const int h = isopen(t.engineName.c_str(), t.mode);
  if (h < 0) {
    Failed(error);
    Let(t);
    return -1;
  }
  t.handle = h;
  return h;
}

void EngineStore::Let(Table& t) {
  if (t.handle >= 0) isclose(t.handle);
  for (int* fd : {&t.idxFd, &t.datFd, &t.lockFd})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  t.handle = -1;
  t.lockId = 0;
  if (&t == &users_ || &t == &group_) haveRoster_ = false;
}

void EngineStore::Quiet() {
  Call call(*this);
  if (usersInUse_ > 0) return;   // a course run holds USERS open anyway
  Let(group_);
  Let(users_);
}

int32_t EngineStore::Generation(const Table& t) {
  uint8_t b[4] = {};
  if (t.idxFd < 0 || ::pread(t.idxFd, b, 4, 41) != 4) return 0;
  return static_cast<int32_t>(GetBE4(b));
}

// Reads both tables through once, in physical order, into the maps.
bool EngineStore::MakeRoster(int32_t* error) {
  if (Keep(group_, error) < 0 || Keep(users_, error) < 0) return false;
  groups_.clear();
  learners_.clear();
  ++builds_;
  rosterGeneration_[0] = Generation(group_);
  rosterGeneration_[1] = Generation(users_);
  char r[rec::UserLength];
  for (int mode = ISFIRST; isread(group_.handle, r, mode) == 0; mode = ISNEXT)
    groups_[Key(r + rec::GroupNameAt, rec::GroupNameSize)].push_back(rec::GetInt(r, rec::GroupIdAt));
  for (int mode = ISFIRST; isread(users_.handle, r, mode) == 0; mode = ISNEXT)
    learners_[LearnerKey(rec::GetInt(r, rec::UserGroupAt), Key(r + rec::UserNameAt, rec::UserNameSize))]
        .push_back({rec::GetInt(r, rec::UserGroupAt), rec::GetInt(r, rec::UserIdAt)});
  haveRoster_ = true;
  return true;
}

int EngineStore::FindLearner(const std::string& group, const std::string& user, int32_t* groupId,
                             int32_t* userId, int32_t* error) {
  Call call(*this);
  const std::string groupKey = Key(group), userKey = Key(user);
  // Exactly one group and one learner of it must answer to the names. The
  // map says who; the record read by key says whether it still holds.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!haveRoster_ && !MakeRoster(error)) return -1;
    bool stale = false;
    int matches = 0;
    int32_t gid = -1, uid = -1;
    auto g = groups_.find(groupKey);
    if (!groupKey.empty() && g != groups_.end() && g->second.size() == 1) {
      char r[rec::UserLength] = {};
      rec::PutInt(r, rec::GroupIdAt, g->second[0]);
      if (isread(group_.handle, r, ISEQUAL) != 0 || !IdentNameMatches(r + rec::GroupNameAt, rec::GroupNameSize, group))
        stale = true;
      auto l = learners_.find(LearnerKey(g->second[0], userKey));
      if (!stale && !userKey.empty() && l != learners_.end()) {
        for (const auto& who : l->second) {
          std::memset(r, 0, sizeof r);
          rec::PutInt(r, rec::UserGroupAt, who.first);
          rec::PutInt(r, rec::UserIdAt, who.second);
          if (isread(users_.handle, r, ISEQUAL) != 0 || rec::GetInt(r, rec::UserGroupAt) != who.first ||
              rec::GetInt(r, rec::UserIdAt) != who.second ||
              !IdentNameMatches(r + rec::UserNameAt, rec::UserNameSize, user)) {
            stale = true;
            break;
          }
          gid = who.first;
          uid = who.second;
          ++matches;
        }
      }
    }
    if (!stale && matches == 1) {
      *groupId = gid;
      *userId = uid;
      return 0;
    }
    // Not found, or found no longer: made again when the tables changed
    // since the map was made, else the answer stands.
    if (!stale && Generation(group_) == rosterGeneration_[0] && Generation(users_) == rosterGeneration_[1]) break;
    haveRoster_ = false;
  }
  *error = ISENOREC;
  return -1;
}

int EngineStore::OpenUsers(int32_t* error) {
  Call call(*this);
  if (Keep(users_, error) < 0) return -1;
  // The connection's handle shares the kept handle's files.
  const int h = isopen(users_.engineName.c_str(), kUsersMode);
  if (h < 0) return Failed(error);
  ++usersInUse_;
  return h;
}

void EngineStore::Close(int handle) {
  Call call(*this);
  if (isclose(handle) == 0 && usersInUse_ > 0) --usersInUse_;
}

int EngineStore::Start(int handle, const isamTableKey& key, int32_t keyLength, char* record,
                       int32_t mode, int32_t* error) {
  if (key.Count < 0 || key.Count > ISKEY_MAXPARTS) {
    *error = ISEBADKEY;
    return -1;
  }
  isamKey k{};
  k.flags = key.Flags;
  k.nparts = key.Count;
  for (int i = 0; i < key.Count; ++i)
    k.parts[i] = iskeypart{key.Part[i].Start, key.Part[i].Length, key.Part[i].Kind};
  Call call(*this);
  return isstart(handle, &k, keyLength, record, mode) == 0 ? 0 : Failed(error);
}

int EngineStore::Read(int handle, char* record, int32_t mode, int32_t* error) {
  Call call(*this);
  return isread(handle, record, mode) == 0 ? 0 : Failed(error);
}

int EngineStore::RewriteCurrent(int handle, const char* record, int32_t* error) {
  Call call(*this);
  return isrewcurr(handle, record) == 0 ? 0 : Failed(error);
}

// Takes (or gives back) one shared byte of the table's header range on a
// lock-file descriptor of our own: every change of the table, in any
// process, takes the header range exclusively, so while the byte is held
// the index and data files agree.
bool EngineStore::HeaderLock(Table& t, bool take, int32_t* error) {
  if (!take) {
    LockRange(t.lockFd, kHeaderBase + t.lockId, 1, F_UNLCK);
    return true;
  }
  if (t.lockFd < 0) {
    // The lock file beside the index file the engine uses (it made it when
    // it opened the table).
    const std::string lck = t.idxName.substr(0, t.idxName.size() - 4) + ".lck";
    t.lockFd = OpenBeneath(dir_.fd(), lck, O_RDWR | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (t.lockFd >= 0 && (::fstat(t.lockFd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(t.lockFd);
      t.lockFd = -1;
      errno = EACCES;
    }
    if (t.lockFd < 0) {
      *error = errno;
      return false;
    }
  }
  if (t.lockId == 0) {
    // A lock id of our own from the file's counter, as every holder takes one.
    if (!LockRange(t.lockFd, 0, 4, F_WRLCK)) {
      *error = ISEFLOCKED;
      return false;
    }
    uint8_t b[4] = {};
    const ssize_t n = ::pread(t.lockFd, b, 4, 0);
    const uint32_t last = n == 4 ? GetBE4(b) : 0;
    int32_t id = n == 4 ? static_cast<int32_t>(last + 1) : kFirstId;
    if (id < kFirstId || id > kLastId) id = kFirstId;
    const uint8_t out[4] = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                            static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
    const bool written = ::pwrite(t.lockFd, out, 4, 0) == 4;
    LockRange(t.lockFd, 0, 4, F_UNLCK);
    if (!written) {
      *error = errno ? errno : EIO;
      return false;
    }
    t.lockId = id;
  }
  if (!LockRange(t.lockFd, kHeaderBase + t.lockId, 1, F_WRLCK)) {
    *error = ISEFLOCKED;
    return false;
  }
  return true;
}

int EngineStore::Snapshot(const std::string& table, std::string* idx, std::string* dat,
                          int32_t* error) {
  // The table is held open while its files are copied, so that no other
  // program (the table builder) can open it exclusively and change it
  // meanwhile, and one byte of its header range is held, so that no change
  // of any process runs meanwhile. The files are the ones the engine itself
  // uses: a table moved elsewhere in the directory by a link file is sent
  // from where it lies.
  Call call(*this);
  Table& t = table == "GROUP" ? group_ : users_;
  if (Keep(t, error) < 0) return -1;
  if (!HeaderLock(t, true, error)) return -1;
  int err = ServedDir::ReadOpenFile(t.idxFd, kTableCap, idx);
  if (!err) err = ServedDir::ReadOpenFile(t.datFd, kTableCap, dat);
  HeaderLock(t, false, error);
  if (err) {
    *error = err;
    return -1;
  }
  return 0;
}

}  // namespace ds
