#include "tools/dataserver/dsengine.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "isam/isam.h"
#include "isam/iskey.h"
#include "isam/isquery.h"
#include "isam/issystem.h"
#include "platform/dospath.h"
#include "tools/dataserver/dsnames.h"

namespace ds {
namespace {

// Open mode of the server's handles: reading and writing, shared, record
// locks taken only when asked (the server asks for none).
constexpr int32_t kUsersMode = ISINOUT | ISMANULOCK;

// Lock waits while the engine mutex is held stay short.
constexpr int kFileWaitMs = 2000;
constexpr int kRecordWaitMs = 2000;

int Failed(int32_t* error) {
  *error = iserror != 0 ? iserror : EIO;
  return -1;
}

bool Slurp(const std::string& path, std::string* out, int32_t* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = ENOENT;
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

EngineStore::EngineStore(const std::string& dir) : dir_(dir) {
  issetwait(kFileWaitMs, kRecordWaitMs);
}

EngineStore::~EngineStore() {
  std::lock_guard<std::mutex> lock(engine_);
  iscloseall();
}

int EngineStore::OpenTable(const char* table, int32_t mode, int32_t length, int32_t* error) {
  const std::string path = dir_ + "/" + table;
  int h = isopen(path.c_str(), mode);
  if (h < 0) return Failed(error);
  if (isquery_reclen(h) != length) {
    isclose(h);
    *error = ISEBADFILE;
    return -1;
  }
  return h;
}

int EngineStore::FindLearner(const std::string& group, const std::string& user, int32_t* groupId,
                             int32_t* userId, int32_t* error) {
  std::lock_guard<std::mutex> lock(engine_);
  // Exactly one group and one learner of it must answer to the names.
  int g = OpenTable("GROUP", ISINPUT | ISMANULOCK, rec::GroupLength, error);
  if (g < 0) return -1;
  char r[rec::UserLength];
  int groups = 0;
  int32_t gid = -1;
  for (int mode = ISFIRST; isread(g, r, mode) == 0; mode = ISNEXT) {
    if (IdentNameMatches(r + rec::GroupNameAt, rec::GroupNameSize, group)) {
      gid = rec::GetInt(r, rec::GroupIdAt);
      ++groups;
    }
  }
  isclose(g);
  int learners = 0;
  if (groups == 1) {
    int u = OpenTable("USERS", ISINPUT | ISMANULOCK, rec::UserLength, error);
    if (u < 0) return -1;
    for (int mode = ISFIRST; isread(u, r, mode) == 0; mode = ISNEXT) {
      if (rec::GetInt(r, rec::UserGroupAt) == gid &&
          IdentNameMatches(r + rec::UserNameAt, rec::UserNameSize, user)) {
        *groupId = gid;
        *userId = rec::GetInt(r, rec::UserIdAt);
        ++learners;
      }
    }
    isclose(u);
  }
  if (learners == 1) return 0;
  *error = ISENOREC;
  return -1;
}

int EngineStore::OpenUsers(int32_t* error) {
  std::lock_guard<std::mutex> lock(engine_);
  return OpenTable("USERS", kUsersMode, rec::UserLength, error);
}

void EngineStore::Close(int handle) {
  std::lock_guard<std::mutex> lock(engine_);
  isclose(handle);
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
  std::lock_guard<std::mutex> lock(engine_);
  return isstart(handle, &k, keyLength, record, mode) == 0 ? 0 : Failed(error);
}

int EngineStore::Read(int handle, char* record, int32_t mode, int32_t* error) {
  std::lock_guard<std::mutex> lock(engine_);
  return isread(handle, record, mode) == 0 ? 0 : Failed(error);
}

int EngineStore::RewriteCurrent(int handle, const char* record, int32_t* error) {
  std::lock_guard<std::mutex> lock(engine_);
  return isrewcurr(handle, record) == 0 ? 0 : Failed(error);
}

int EngineStore::Snapshot(const std::string& table, std::string* idx, std::string* dat,
                          int32_t* error) {
  // Every change the server makes is written through inside one engine
  // call, so between calls the two files agree. The table is held open
  // while they are copied, so that no other program (the table builder)
  // can open it exclusively and change it meanwhile. The files are the ones
  // the engine itself uses: a table moved elsewhere by a link file is sent
  // from where it lies.
  std::lock_guard<std::mutex> lock(engine_);
  const int32_t length = table == "GROUP" ? rec::GroupLength : rec::UserLength;
  const int h = OpenTable(table.c_str(), ISINPUT | ISMANULOCK, length, error);
  if (h < 0) return -1;
  const std::string base = dir_ + "/" + table;
  const bool ok = Slurp(plat::HostPath(issystem_path(base, ISK_IDX)), idx, error) &&
                  Slurp(plat::HostPath(issystem_path(base, ISK_DAT)), dat, error);
  isclose(h);
  return ok ? 0 : -1;
}

}  // namespace ds
