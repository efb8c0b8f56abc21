// What the request handler needs of the tables: a narrow interface, so that
// the handler can be driven without sockets and without the record engine.
//
// Every call returns 0 (or a handle) for success and -1 for failure with
// the error number in *error. Implementations are safe to call from several
// connections' threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "isam/iscall.h"

namespace ds {

// Fixed layouts of the two tables' records (little-endian integers).
namespace rec {
constexpr int32_t GroupLength = 96;
constexpr int32_t GroupIdAt = 4, GroupNameAt = 8, GroupNameSize = 24;
constexpr int32_t UserLength = 148;
constexpr int32_t UserSizeAt = 0, UserIdAt = 4, UserGroupAt = 8, UserNameAt = 12, UserNameSize = 24;
constexpr int32_t UserConfigAllowedAt = 88, UserPasswordAt = 90, UserPasswordSize = 22;
int32_t GetInt(const char* record, int32_t at);
void PutInt(char* record, int32_t at, int32_t value);
}  // namespace rec

class TableStore {
 public:
  virtual ~TableStore() = default;

  // The numbers of the learner `user` of the group named `group`.
  virtual int FindLearner(const std::string& group, const std::string& user, int32_t* groupId,
                          int32_t* userId, int32_t* error) = 0;

  // A handle of its own on the USERS table, with its own current record.
  virtual int OpenUsers(int32_t* error) = 0;
  virtual void Close(int handle) = 0;
  virtual int Start(int handle, const isamTableKey& key, int32_t keyLength, char* record,
                    int32_t mode, int32_t* error) = 0;
  // record: room for UserLength bytes.
  virtual int Read(int handle, char* record, int32_t mode, int32_t* error) = 0;
  virtual int RewriteCurrent(int handle, const char* record, int32_t* error) = 0;

  // The index and data files of `table` as they stand between two changes.
  virtual int Snapshot(const std::string& table, std::string* idx, std::string* dat,
                       int32_t* error) = 0;

  // The server has been quiet for a while: tables kept open for speed may
  // be let go, so that other programs can have them to themselves.
  virtual void Quiet() {}
  // Where the store reports what the server's log should show (a refused
  // link file); none by default.
  virtual void SetLog(std::function<void(const std::string&)> log) { (void)log; }
};

}  // namespace ds
