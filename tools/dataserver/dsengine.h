// The tables of the data server's directory, kept with the record engine.
//
// The engine's status variables are process-wide, so every engine call of
// every connection runs under one mutex; each connection still has its own
// handle on USERS with its own current record, and the engine's locks work
// between those handles as between processes.
#pragma once

#include <mutex>
#include <string>

#include "tools/dataserver/dsstore.h"

namespace ds {

class EngineStore : public TableStore {
 public:
  explicit EngineStore(const std::string& dir);
  ~EngineStore() override;

  int FindLearner(const std::string& group, const std::string& user, int32_t* groupId,
                  int32_t* userId, int32_t* error) override;
  int OpenUsers(int32_t* error) override;
  void Close(int handle) override;
  int Start(int handle, const isamTableKey& key, int32_t keyLength, char* record, int32_t mode,
            int32_t* error) override;
  int Read(int handle, char* record, int32_t mode, int32_t* error) override;
  int RewriteCurrent(int handle, const char* record, int32_t* error) override;
  int Snapshot(const std::string& table, std::string* idx, std::string* dat,
               int32_t* error) override;

 private:
  // Opens a table whose records must have `length` bytes; handle or -1.
  int OpenTable(const char* table, int32_t mode, int32_t length, int32_t* error);

  std::string dir_;
  std::mutex engine_;
};

}  // namespace ds
