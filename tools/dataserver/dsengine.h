// The tables of the data server's directory, kept with the record engine.
//
// The engine's status variables are process-wide, so one process makes its
// engine calls from one thread at a time (a mutex guards them); processes
// that share the tables are kept apart by the engine's own locks, so a
// server runs several worker processes rather than threads.
//
// GROUP and USERS stay open between requests (the engine sees the changes
// of other processes through its locks), and are let go when the server has
// been quiet, so that the table builder can open them exclusively. Before
// the engine first opens a table its files are checked: no link file that
// leads outside the directory, no symbolic link, nothing but regular files;
// and while the store's calls run, the engine opens every file by name
// beneath the directory the same way (a file swapped for a link after the
// check is refused).
// Each connection still has its own handle on USERS with its own current
// record. A learner is found by name through a map of the roster made when
// the tables are opened and checked by key at every identification; the
// map is made again when the record it points at no longer answers or a
// name it lacks is asked for after the table changed.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/dataserver/dsdir.h"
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
  void Quiet() override;
  void SetLog(std::function<void(const std::string&)> log) override { log_ = std::move(log); }

  // How often the roster map was made (for tests).
  int RosterBuilds() const { return builds_; }

 private:
  struct Table {
    Table(const char* n, int32_t l, int32_t m) : name(n), length(l), mode(m) {}
    const char* name;
    int32_t length;
    int32_t mode;
    int handle = -1;           // the kept handle
    std::string engineName;    // the name the engine knows it by
    std::string idxName;       // its index file, relative to the directory
    int idxFd = -1;            // the index and data files, as checked
    int datFd = -1;
    int lockFd = -1;           // the lock file, for the snapshot's header lock
    int32_t lockId = 0;
  };
  class Call;
  // Opens the kept handle of a table after checking its files; -1 with
  // *error. REQUIRES: inside a Call.
  int Keep(Table& t, int32_t* error);
  void Let(Table& t);
  // The generation stored in a table's header (changes with every change).
  int32_t Generation(const Table& t);
  bool MakeRoster(int32_t* error);
  bool HeaderLock(Table& t, bool take, int32_t* error);
  int Failed(int32_t* error);

  ServedDir dir_;
  std::function<void(const std::string&)> log_;
  std::mutex engine_;
  Table group_;
  Table users_;
  int usersInUse_ = 0;   // connection handles open on USERS
  // The roster by identification key (see Key in dsengine.cpp).
  bool haveRoster_ = false;
  int32_t rosterGeneration_[2] = {0, 0};
  std::unordered_map<std::string, std::vector<int32_t>> groups_;
  std::unordered_map<std::string, std::vector<std::pair<int32_t, int32_t>>> learners_;
  int builds_ = 0;
};

}  // namespace ds
