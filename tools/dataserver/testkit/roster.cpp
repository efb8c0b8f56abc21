/*
 * Turns plain group and learner descriptions into table records through the userdb builder, and
 * reads them back for comparison. Groups are entered ahead of learners, and all entries are made
 * before the tables are created, so a rejected one leaves no tables behind.
 */
#include "tools/dataserver/testkit/roster.h"

#include <cstring>

#include "messages/tcrypt.h"
#include "tools/userdb/userdb.h"

namespace dstest {

bool BuildRoster(const std::string& dir, const std::vector<RosterGroup>& groups,
                 const std::vector<RosterLearner>& learners, std::string* error) {
  std::vector<userdb::Entry> entries;
  for (const RosterGroup& g : groups) {
    userdb::Entry e;
    e.isGroup = true;
    if (!userdb::MakeGroup(std::to_string(g.id), g.name, &e.group, error)) return false;
    entries.push_back(e);
  }
  for (const RosterLearner& l : learners) {
    userdb::Entry e;
    if (!userdb::MakeUser(std::to_string(l.group), std::to_string(l.user), l.name, l.settings,
                          kDefaultScramblerKey, &e.user, error))
      return false;
    entries.push_back(e);
  }
  userdb::UserDb db(dir);
  return db.Create(error) && db.Add(entries, error);
}

bool ReadRoster(const std::string& dir, std::vector<GroupRec>* groups, std::vector<UserRec>* users,
                std::string* error) {
  return userdb::UserDb(dir).ReadAll(groups, users, error);
}

// The result points into `users` and lasts only as long as that vector is left unchanged.
const UserRec* FindUser(const std::vector<UserRec>& users, int32_t group, int32_t user) {
  for (const UserRec& r : users)
    if (r.GroupId == group && r.UserId == user) return &r;
  return nullptr;
}

// Covers the whole struct, so comparing two results finds a difference in any byte.
std::string Bytes(const UserRec& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace dstest
