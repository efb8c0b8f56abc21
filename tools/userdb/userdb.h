// The GROUP and USERS tables of one directory, as the builder changes them.
//
// Each call opens the tables exclusively, does its work and closes them.
// Every input is checked before the first write, so a refused call leaves
// the tables as they were. Messages name the table path and, for engine
// failures, the engine's error text.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "isam/records.h"
#include "tools/userdb/entries.h"

namespace userdb {

class UserDb {
 public:
  // dir: the tables' directory, a host path.
  explicit UserDb(const std::string& dir);

  // Builds both tables with their indexes; refused when either exists.
  bool Create(std::string* error);
  // source: the bulk file the entries come from, named in a refusal.
  bool Add(const std::vector<Entry>& entries, std::string* error,
           const std::string& source = "");
  // A group is removed only when it has no learners.
  bool RemoveGroup(int32_t groupId, std::string* error);
  bool RemoveUser(int32_t groupId, int32_t userId, std::string* error);
  // The groups in number order, each followed by its learners.
  bool List(std::ostream& out, std::string* error);
  // Reads every record through every index the program uses and checks the
  // records and their counts; problems are listed in *problems.
  bool Check(std::vector<std::string>* problems, std::string* error);

  // Rebuilds both tables from their live data slots (isrepair) and reports
  // on out what each held and kept. Refused when a table is missing or in
  // use; a table that fails is left as it was.
  bool Repair(std::ostream& out, std::string* error);

  // Every record, in primary key order.
  bool ReadAll(std::vector<GroupRec>* groups, std::vector<UserRec>* users, std::string* error);

  std::string GroupPath() const { return dos_ + "\\GROUP"; }
  std::string UsersPath() const { return dos_ + "\\USERS"; }

 private:
  std::string dos_;   // the directory in DOS form
};

}  // namespace userdb
