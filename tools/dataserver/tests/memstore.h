// Tables in memory for driving the request handler without the record
// engine: GROUP and USERS records in vectors, one cursor per handle.
#pragma once

#include "platform/testing/tempdrive.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dataserver/dsnames.h"
#include "tools/dataserver/dsstore.h"

namespace dstest {

// The buffer starts as zero bytes and strncpy copies at most GroupNameSize - 1, so a name that is
// too long is cut and the field still ends in a zero byte.
inline std::string GroupRecord(int32_t id, const char* name) {
  std::string r(ds::rec::GroupLength, '\0');
  ds::rec::PutInt(&r[0], 0, ds::rec::GroupLength);
  ds::rec::PutInt(&r[0], ds::rec::GroupIdAt, id);
  std::strncpy(&r[ds::rec::GroupNameAt], name, ds::rec::GroupNameSize - 1);
  return r;
}

// Name and password are each cut to leave a zero byte at the end of their field. Bytes not set
// here stay zero.
inline std::string UserRecord(int32_t user, int32_t group, const char* name, const char* password = "") {
  std::string r(ds::rec::UserLength, '\0');
  ds::rec::PutInt(&r[0], ds::rec::UserSizeAt, ds::rec::UserLength);
  ds::rec::PutInt(&r[0], ds::rec::UserIdAt, user);
  ds::rec::PutInt(&r[0], ds::rec::UserGroupAt, group);
  std::strncpy(&r[ds::rec::UserNameAt], name, ds::rec::UserNameSize - 1);
  ds::rec::PutInt(&r[0], 36, 1);   // Step
  std::strncpy(&r[ds::rec::UserPasswordAt], password, ds::rec::UserPasswordSize - 1);
  return r;
}

class MemStore : public ds::TableStore {
 public:
  explicit MemStore(std::string dir = "") : dir_(std::move(dir)) {}

  std::vector<std::string> groups;
  std::vector<std::string> users;

  // Counts the matches over all groups instead of stopping at the first, as the name pair has to
  // point to one learner. No match and several matches both give 111; after several the ids hold
  // the last one found, so use them only when the result is 0.
  int FindLearner(const std::string& group, const std::string& user, int32_t* groupId,
                  int32_t* userId, int32_t* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    int matches = 0;
    for (const std::string& g : groups) {
      if (!ds::IdentNameMatches(&g[ds::rec::GroupNameAt], ds::rec::GroupNameSize, group)) continue;
      int32_t gid = ds::rec::GetInt(g.data(), ds::rec::GroupIdAt);
      for (const std::string& u : users) {
        if (ds::rec::GetInt(u.data(), ds::rec::UserGroupAt) == gid &&
            ds::IdentNameMatches(&u[ds::rec::UserNameAt], ds::rec::UserNameSize, user)) {
          *groupId = gid;
          *userId = ds::rec::GetInt(u.data(), ds::rec::UserIdAt);
          ++matches;
        }
      }
    }
    if (matches == 1) return 0;
    *error = 111;
    return -1;
  }
  int OpenUsers(int32_t* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failOpen) {
      *error = 2;
      return -1;
    }
    // A new cursor stands before the first record, so a read in mode 2 takes index 0.
    cursors_[next_] = -1;
    return next_++;
  }
  void Close(int handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cursors_.erase(handle);
  }
  // Mode 0 only rewinds. Any other mode searches the users from the front for the first whose key
  // parts all equal the same bytes of `record`; a key without parts matches the first user. When
  // none matches, the cursor stays where it was.
  int Start(int handle, const isamTableKey& key, int32_t, char* record, int32_t mode,
            int32_t* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    int& pos = cursors_.at(handle);
    if (mode == 0) {
      pos = -1;
      return 0;
    }
    for (size_t i = 0; i < users.size(); ++i) {
      bool same = true;
      for (int p = 0; p < key.Count && same; ++p) {
        const isamTableKeyPart& part = key.Part[p];
        if (part.Start < 0 || part.Length < 0 || part.Start + part.Length > ds::rec::UserLength) {
          *error = 102;
          return -1;
        }
        same = std::memcmp(users[i].data() + part.Start, record + part.Start,
                           static_cast<size_t>(part.Length)) == 0;
      }
      if (same) {
        pos = static_cast<int>(i) - 1;   // the next read in equal mode takes it
        equalPending_[handle] = true;
        return 0;
      }
    }
    *error = 111;
    return -1;
  }
  // With a match at index 2, Start leaves the cursor at 1 and the first read in mode 5 moves it to
  // 2. The pending mark is then dropped, so a second read in mode 5 gives index 2 again.
  int Read(int handle, char* record, int32_t mode, int32_t* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    int& pos = cursors_.at(handle);
    if (mode == 0) pos = 0;
    else if (mode == 2 || (mode == 5 && equalPending_[handle])) ++pos;
    equalPending_[handle] = false;
    if (pos < 0 || pos >= static_cast<int>(users.size())) {
      *error = 110;
      return -1;
    }
    std::memcpy(record, users[static_cast<size_t>(pos)].data(), ds::rec::UserLength);
    return 0;
  }
  // Replaces the record under the cursor without moving it. A Read has to come first: after Start
  // alone the cursor is still one before the match.
  int RewriteCurrent(int handle, const char* record, int32_t* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    int pos = cursors_.at(handle);
    if (pos < 0 || pos >= static_cast<int>(users.size())) {
      *error = 112;
      return -1;
    }
    users[static_cast<size_t>(pos)].assign(record, ds::rec::UserLength);
    return 0;
  }
  // Counts failed calls too. When the .dat file can't be opened, `idx` has already been filled, so
  // go by the result and not by the strings.
  int Snapshot(const std::string& table, std::string* idx, std::string* dat, int32_t* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++snapshots;
    if (!Slurp(dir_ + "/" + table + ".idx", idx) || !Slurp(dir_ + "/" + table + ".dat", dat)) {
      *error = ENOENT;
      return -1;
    }
    return 0;
  }

  bool failOpen = false;
  int snapshots = 0;
  std::string User(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return users.at(i);
  }

 private:
  static bool Slurp(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
  }

  std::string dir_;
  std::mutex mutex_;
  // The index into users for each open handle, -1 before the first. Access by at() throws for a
  // handle that was never opened or has been closed.
  std::map<int, int> cursors_;
  std::map<int, bool> equalPending_;
  // Handles count up from 3 and are not given out again after Close.
  int next_ = 3;
};

// A fresh directory under /tmp, removed with all it holds at the end.
struct ScratchDir : plat_test::ScratchDir {
  ScratchDir() : plat_test::ScratchDir("dataserver_test") {}
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The names in a directory, "." and ".." left out.
inline std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

}  // namespace dstest
