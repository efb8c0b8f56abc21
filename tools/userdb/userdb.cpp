/*
 * Creates, reads, changes, checks and repairs a pair of indexed record tables, groups and their
 * learners, that lie in one directory. Table handles are locals of each call. Apart from Create,
 * which builds the tables, and Repair, which works on their paths, the methods go through open,
 * which refuses tables that are missing, read-only for a change or of another record length, and
 * then read raw records with scan or find. Changes hold the tables exclusively and are checked
 * before the first write. Methods return false with a message in *error when they could not do
 * their work.
 */
#include "tools/userdb/userdb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "isam/ioisam.h"
#include "isam/isam.h"
#include "isam/ischeck.h"
#include "isam/isrepair.h"
#include "isam/iskey.h"
#include "isam/isquery.h"
#include "platform/dospath.h"

namespace userdb {

namespace {

// Changes ask for an exclusive lock, so nobody else can have the table open between the checks and
// the writes. AddIndex needs the exclusive open as well.
constexpr int32_t kChangeMode = ISINOUT | ISEXCLLOCK;
constexpr int32_t kReadMode = ISINPUT;

// An index of a table: a key layout and the flags it is built with.
struct Index {
  int32_t layout;
  int16_t flags;
};
// The indexes the program reads by. The first of each table is its primary
// one and holds no duplicates: a group by its number, a learner by (group
// number, user number). The learners' second index, by user number alone,
// allows duplicates (the same number in two groups).
const Index kGroupIndexes[] = {{0, 0}};
// The order matters: build makes the table with entry 0 and adds the others, lookups use entry 0,
// and checkIndexes compares the entries from 1 on with it.
const Index kUserIndexes[] = {{1, 0}, {0, ISKEY_DUPS}};

// Sets the key description that the calls after it work with, so it has to come before the
// OpenOrBuild, AddIndex or Start it is meant for.
void useIndex(ioIsam& t, const Index& ix) {
  t.Key.SetLayout(ix.layout);
  t.Key.Flags = ix.flags;
}

// Call it straight after the engine call that failed, before another one can replace the error. It
// returns false so that callers can write "return fail(...)" or "x == 0 || fail(...)". The path
// goes in as an argument and not as the format, so a percent sign in it does no harm.
bool fail(ioIsam& t, const std::string& path, std::string* error) {
  *error = t.ErrorText("%s", path.c_str());
  return false;
}

// One of the two files is enough, so half a table also keeps Create from building over it. The
// lock file does not count.
bool exists(const std::string& dosTable) {
  struct stat st;
  for (const char* ext : {".dat", ".idx"})
    if (::stat(plat::HostPath(dosTable + ext).c_str(), &st) == 0) return true;
  return false;
}

// Makes a new table and its indexes. The caller must have made sure that no table is there, since
// OpenOrBuild would open an existing one. On failure the files stay behind for Create to remove.
template <size_t N>
bool build(ioIsam& t, const std::string& path, int32_t length, const Index (&ix)[N],
           std::string* error) {
  useIndex(t, ix[0]);
  if (t.OpenOrBuild(path.c_str(), length, kChangeMode) == -1) return fail(t, path, error);
  for (size_t i = 1; i < N; ++i) {
    useIndex(t, ix[i]);
    if (t.AddIndex() != 0) return fail(t, path, error);
  }
  return true;
}

bool open(ioIsam& t, const std::string& path, int32_t length, int32_t mode, std::string* error) {
  // Length 0 stands for "do not build": a table that is not there sets t.Missing and is reported,
  // instead of an empty one being made by a listing or a change.
  if (t.OpenOrBuild(path.c_str(), 0, mode) == -1) {
    if (t.Missing) {
      *error = path + " does not exist; make the tables with create first";
      return false;
    }
    return fail(t, path, error);
  }
  // The open falls back to reading without the lock file when the files
  // cannot be opened for writing; nothing could be changed then.
  if (mode != kReadMode && (t.Mode & ISNOLOCK)) {
    *error = path + " cannot be written (a read-only medium or no write permission); "
             "nothing was changed";
    t.Close();
    return false;
  }
  // scan and find read into a record struct of fixed size, so the stored length has to match it. A
  // GROUP table with records of 40 bytes is refused, as 96 are expected.
  if (t.RecordLength() != length) {
    *error = path + " holds records of " + std::to_string(t.RecordLength()) + " bytes, not " +
             std::to_string(length);
    t.Close();
    return false;
  }
  return true;
}

// Every record of an open table in the order of one index, as stored.
template <class Rec>
bool scan(ioIsam& t, const std::string& path, const Index& ix, std::vector<Rec>* out,
          std::string* error) {
  // Cleared here, so callers can use the same vector again. After a failure it may hold the
  // records read up to that point.
  out->clear();
  useIndex(t, ix);
  Rec r;
  std::memset(&r, 0, sizeof r);
  // An empty table makes the start fail with one of these two errors. That is a normal result,
  // true with no records.
  if (t.Start(0, &r, ISFIRST) != 0) {
    if (iserror == ISEENDFILE || iserror == ISENOREC) return true;
    return fail(t, path, error);
  }
  // The first pass reads the first record and later ones the next. The loop is left through its
  // returns only, with the end of the index counting as success.
  for (int mode = ISFIRST;; mode = ISNEXT) {
    // The void pointer selects the raw read. The read that takes a record type passes over badly
    // stored records, and Check could then not report them.
    if (t.Read(static_cast<void*>(&r), mode) != 0) {
      if (iserror == ISEENDFILE || iserror == ISENOREC) return true;
      return fail(t, path, error);
    }
    // A walk reads each record once: more than the table's slots is damage.
    if (out->size() >= static_cast<size_t>(std::max<int32_t>(isquery_slots(t.Handle), 0))) {
      // The read itself succeeded, so there is no engine error yet and one is set for fail to put
      // into words. With 6 slots a seventh record ends the walk, as when damaged links lead round
      // in a circle. A negative slot count is taken as 0.
      iserror = ISEBADFILE;
      return fail(t, path, error);
    }
    out->push_back(r);
  }
}

// The record with the primary key of `key`, read raw; false with no error
// when there is none.
template <class Rec>
bool find(ioIsam& t, const std::string& path, const Index& primary, Rec* key, bool* found,
          std::string* error) {
  // The result tells whether the lookup worked, and *found whether there is such a record. When
  // there is, *key is overwritten with the stored record.
  useIndex(t, primary);
  *found = t.Start(0, key, ISEQUAL) == 0 && t.Read(static_cast<void*>(key), ISEQUAL) == 0;
  if (!*found && iserror != ISENOREC && iserror != ISEENDFILE) return fail(t, path, error);
  return true;
}

// Each further index must lead to as many records as the primary one.
template <class Rec, size_t N>
bool checkIndexes(ioIsam& t, const std::string& path, const char* table, const Index (&ix)[N],
                  size_t primary, std::vector<std::string>* problems, std::string* error) {
  // Compares numbers of records, not their contents. A difference is a finding and goes to
  // problems, while an index that cannot be walked ends the check with an error.
  std::vector<Rec> other;
  for (size_t i = 1; i < N; ++i) {
    if (!scan(t, path, ix[i], &other, error)) return false;
    if (other.size() != primary)
      problems->push_back(std::string(table) + ": index with layout " +
                          std::to_string(ix[i].layout) + " holds " +
                          std::to_string(other.size()) + " records, the primary " +
                          std::to_string(primary));
  }
  return true;
}

std::string groupName(int32_t id) { return "group " + std::to_string(id); }

}  // namespace

// An empty name means the current directory. Trailing backslashes are dropped so that table names
// can be joined on, but a path that is a single backslash keeps it.
UserDb::UserDb(const std::string& dir) : dos_(plat::DosPath(dir.empty() ? "." : dir)) {
  while (dos_.size() > 1 && dos_.back() == '\\') dos_.pop_back();
}

// Makes both tables or none. Both are looked for before either is built, so the clean-up after a
// failure cannot hit a table that was there before.
bool UserDb::Create(std::string* error) {
  // Notes whether each lock file existed before the call, so that the clean-up removes just those
  // that came with it. Both loops go through the tables in the same order, which is what ties n to
  // the right entry.
  bool hadLock[2];
  int n = 0;
  for (const std::string& p : {GroupPath(), UsersPath()}) {
    if (exists(p)) {
      *error = p + " exists already; nothing was changed";
      return false;
    }
    struct stat st;
    hadLock[n++] = ::stat(plat::HostPath(p + ".lck").c_str(), &st) == 0;
  }
  bool ok;
  {
    // The inner block ends the life of both handles before the tables are erased below. If GROUP
    // cannot be built, USERS is not tried.
    ioIsam groups, users;
    ok = build(groups, GroupPath(), GroupRec::Length, kGroupIndexes, error) &&
         build(users, UsersPath(), UserRec::Length, kUserIndexes, error);
  }
  if (!ok) {
    // Both tables were made by this call: take them away again.
    ioIsam t;
    n = 0;
    for (const std::string& p : {GroupPath(), UsersPath()}) {
      t.Erase(p.c_str());
      if (!hadLock[n++]) ::unlink(plat::HostPath(p + ".lck").c_str());
    }
  }
  return ok;
}

// Opens both tables before reading either. The records come as stored and in the order of the
// primary indexes, with no check of their fields.
bool UserDb::ReadAll(std::vector<GroupRec>* groups, std::vector<UserRec>* users,
                     std::string* error) {
  ioIsam g, u;
  return open(g, GroupPath(), GroupRec::Length, kReadMode, error) &&
         open(u, UsersPath(), UserRec::Length, kReadMode, error) &&
         scan(g, GroupPath(), kGroupIndexes[0], groups, error) &&
         scan(u, UsersPath(), kUserIndexes[0], users, error);
}

// Adds all entries or reports why not. Both tables stay locked from the reading to the last write,
// so the records the entries are checked against cannot change in between.
bool UserDb::Add(const std::vector<Entry>& entries, std::string* error,
                 const std::string& source) {
  ioIsam g, u;
  std::vector<GroupRec> groups;
  std::vector<UserRec> users;
  if (!open(g, GroupPath(), GroupRec::Length, kChangeMode, error) ||
      !open(u, UsersPath(), UserRec::Length, kChangeMode, error) ||
      !scan(g, GroupPath(), kGroupIndexes[0], &groups, error) ||
      !scan(u, UsersPath(), kUserIndexes[0], &users, error))
    return false;
  std::string why;
  // The whole batch is judged before the first write, so one bad line late in a bulk file refuses
  // the good lines before it too.
  if (!CheckAdditions(&groups, &users, entries, &why)) {
    *error = (source.empty() ? "" : source + ": ") + why + "; nothing was changed";
    return false;
  }
  // A write the engine refuses has changed nothing; the entries written
  // before it are taken out again, so that a failed call leaves the records
  // as they were.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.isGroup ? g.Write(&e.group) == 0 : u.Write(&e.user) == 0) continue;
    // The message is made before the deletes below, which could replace the engine's error with
    // their own.
    if (e.isGroup) fail(g, GroupPath(), error);
    else fail(u, UsersPath(), error);
    // The test comes before the decrement, so the entry that failed is not deleted itself. A
    // failure at i = 2 deletes entries 1 and 0, and a failure at i = 0 deletes nothing. Going
    // backwards takes learners out before a group that was entered ahead of them.
    while (i-- > 0) {
      const Entry& w = entries[i];
      if (w.isGroup) g.Delete(&w.group);
      else u.Delete(&w.user);
    }
    return false;
  }
  return true;
}

bool UserDb::RemoveUser(int32_t groupId, int32_t userId, std::string* error) {
  ioIsam u;
  if (!open(u, UsersPath(), UserRec::Length, kChangeMode, error)) return false;
  // Only the two numbers of the primary key matter for the lookup. find then fills r with the
  // stored record, which Delete is given.
  UserRec r = UserRec::Template();
  r.GroupId = groupId;
  r.UserId = userId;
  bool found;
  if (!find(u, UsersPath(), kUserIndexes[0], &r, &found, error)) return false;
  if (!found) {
    *error = "learner " + std::to_string(userId) + " of " + groupName(groupId) +
             " does not exist; nothing was changed";
    return false;
  }
  return u.Delete(&r) == 0 || fail(u, UsersPath(), error);
}

bool UserDb::RemoveGroup(int32_t groupId, std::string* error) {
  // USERS is only read here but is opened for change all the same: the exclusive lock keeps a
  // learner from being added to the group between the count and the delete.
  ioIsam g, u;
  std::vector<UserRec> users;
  if (!open(g, GroupPath(), GroupRec::Length, kChangeMode, error) ||
      !open(u, UsersPath(), UserRec::Length, kChangeMode, error) ||
      !scan(u, UsersPath(), kUserIndexes[0], &users, error))
    return false;
  GroupRec r = GroupRec::Template();
  r.GroupId = groupId;
  bool found;
  if (!find(g, GroupPath(), kGroupIndexes[0], &r, &found, error)) return false;
  // Comes before the count, so a number with no group record is reported as missing even if stray
  // learners carry it.
  if (!found) {
    *error = groupName(groupId) + " does not exist; nothing was changed";
    return false;
  }
  size_t members = 0;
  // The comparison adds 1 or 0. For a group with three learners the refusal says "still has 3
  // learner(s)".
  for (const UserRec& x : users) members += x.GroupId == groupId;
  if (members) {
    *error = groupName(groupId) + " still has " + std::to_string(members) +
             " learner(s); remove them first; nothing was changed";
    return false;
  }
  return g.Delete(&r) == 0 || fail(g, GroupPath(), error);
}

bool UserDb::List(std::ostream& out, std::string* error) {
  std::vector<GroupRec> groups;
  std::vector<UserRec> users;
  if (!ReadAll(&groups, &users, error)) return false;
  // The indexes compare the little-endian numbers as big-endian longs, so
  // their order is not the numbers' order above 127: sort for the reader.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const GroupRec& a, const GroupRec& b) { return a.GroupId < b.GroupId; });
  // Number 128 is stored as the bytes 80 00 00 00. Read as a signed big-endian long that is
  // negative, so the index puts it before 0.
  std::stable_sort(users.begin(), users.end(), [](const UserRec& a, const UserRec& b) {
    return a.GroupId != b.GroupId ? a.GroupId < b.GroupId : a.UserId < b.UserId;
  });
  // Prints that a password is set, never the password.
  auto listUser = [&out](const UserRec& u) {
    out << "  user " << u.UserId << ": " << u.NameText()
        << (u.PasswordBytes().empty() ? "" : " [password]") << (u.ConfigAllowed ? " [config]" : "")
        << "  Step=" << u.Step << " StartStep=" << u.StartStep << " Level=" << u.Level
        << " QuestionNo=" << u.QuestionNo << " QuestionCount=" << u.QuestionCount
        << " ResumeState=" << u.ResumeState << " Points=" << u.Points << "/" << u.MaxPoints
        << " MaxStep=" << u.MaxStep << "\n";
  };
  // Runs parallel to users and marks those printed under a group, so that learners whose group has
  // no record can be listed at the end and are not lost from view.
  std::vector<bool> listed(users.size(), false);
  for (const GroupRec& g : groups) {
    out << "group " << g.GroupId << ": " << g.NameText() << "\n";
    for (size_t i = 0; i < users.size(); ++i) {
      if (users[i].GroupId != g.GroupId) continue;
      listUser(users[i]);
      listed[i] = true;
    }
  }
  // The heading is printed before the first such learner, and not at all when each one has a
  // group.
  bool header = false;
  for (size_t i = 0; i < users.size(); ++i) {
    if (listed[i]) continue;
    if (!header) out << "without a group:\n";
    header = true;
    listUser(users[i]);
  }
  return true;
}

// True means that the check ran to its end, not that the tables are sound: the findings are in
// problems. False means that a table could not be opened or read.
bool UserDb::Check(std::vector<std::string>* problems, std::string* error) {
  problems->clear();
  ioIsam g, u;
  if (!open(g, GroupPath(), GroupRec::Length, kReadMode, error) ||
      !open(u, UsersPath(), UserRec::Length, kReadMode, error))
    return false;
  // The engine's own check of each table: trees, free lists, slots. Faults
  // found there end the check: the records of a damaged table are not
  // walked.
  bool damaged = false;
  for (ioIsam* t : {&g, &u}) {
    ischeckreport report;
    const char* table = t == &g ? "GROUP" : "USERS";
    int rc = ischeck(t->Handle, &report);
    if (rc < 0) return fail(*t, t == &g ? GroupPath() : UsersPath(), error);
    // Faults stop the check after both tables have been looked at. Leaks and unused nodes are
    // reported too, but the walk over the records goes on in spite of them.
    damaged = damaged || !report.faults.empty();
    for (const std::string& f : report.faults) problems->push_back(std::string(table) + ": " + f);
    for (const std::string& f : report.leaks) problems->push_back(std::string(table) + ": " + f);
    if (report.leakednodes)
      problems->push_back(std::string(table) + ": " + std::to_string(report.leakednodes) +
                          " index node(s) neither in use nor free");
  }
  if (damaged) return true;
  std::vector<GroupRec> groups;
  std::vector<UserRec> users;
  if (!scan(g, GroupPath(), kGroupIndexes[0], &groups, error) ||
      !scan(u, UsersPath(), kUserIndexes[0], &users, error))
    return false;
  if (!checkIndexes<GroupRec>(g, GroupPath(), "GROUP", kGroupIndexes, groups.size(), problems, error) ||
      !checkIndexes<UserRec>(u, UsersPath(), "USERS", kUserIndexes, users.size(), problems, error))
    return false;
  // True when a NUL lies within the field. strnlen gives the full size when there is none, so a
  // name of nothing but Z fails the test.
  auto texts = [](const char* field, size_t size) { return strnlen(field, size) < size; };
  // Each stored record is offered to CheckAdditions as if it were being added to those before it,
  // which applies the rules for new entries to old ones. The groups all go first, because a
  // learner is checked against the groups seen so far.
  std::vector<GroupRec> seenGroups;
  std::vector<UserRec> seenUsers;
  for (const GroupRec& r : groups) {
    std::string at = "GROUP: group " + std::to_string(r.GroupId) + ": ";
    if (r.Size != GroupRec::Length) problems->push_back(at + "size field " + std::to_string(r.Size));
    if (!r.Valid()) problems->push_back(at + "number out of range 0..255");
    if (!texts(r.Name, sizeof r.Name)) problems->push_back(at + "name without its terminating NUL");
    else if (r.Name[0] == '\0') problems->push_back(at + "empty name");
    std::string why;
    if (!CheckAdditions(&seenGroups, &seenUsers, {Entry{true, r, {}, 0}}, &why))
      problems->push_back("GROUP: " + why);
  }
  for (const UserRec& r : users) {
    std::string at = "USERS: learner " + std::to_string(r.UserId) + " of group " +
                     std::to_string(r.GroupId) + ": ";
    if (r.Size != UserRec::Length) problems->push_back(at + "size field " + std::to_string(r.Size));
    if (!r.Valid()) problems->push_back(at + "number, question count or level out of range");
    if (!texts(r.Name, sizeof r.Name)) problems->push_back(at + "name without its terminating NUL");
    else if (r.Name[0] == '\0') problems->push_back(at + "empty name");
    if (!texts(r.Password, sizeof r.Password))
      problems->push_back(at + "password without its terminating NUL");
    // Gives at most one message for a record, beside those above. Learner 4 of a missing group 9,
    // with level 7 and an unterminated name, comes to three problems.
    std::string why;
    if (!CheckAdditions(&seenGroups, &seenUsers, {Entry{false, {}, r, 0}}, &why))
      problems->push_back("USERS: " + why);
  }
  return true;
}

// Opens no handle of its own and leaves each table to isrepair by path. Both tables must exist
// before the first is touched, but a failure at USERS leaves GROUP rebuilt and its line already
// printed.
bool UserDb::Repair(std::ostream& out, std::string* error) {
  for (const std::string& path : {GroupPath(), UsersPath()}) {
    if (!exists(path)) {
      *error = path + " does not exist; make the tables with create first";
      return false;
    }
  }
  for (const std::string& path : {GroupPath(), UsersPath()}) {
    const char* table = path == GroupPath() ? "GROUP" : "USERS";
    isrepairreport report;
    if (isrepair(path.c_str(), &report) != 0) {
      // The code may be the engine's or the system's. Those in the engine's range index its own
      // message table, counted from ISAM_FIRST_ERROR, so 113 reads "file is locked". Others, such
      // as EIO, go to strerror.
      const int e = iserror;
      *error = path + ": not repaired: " +
               (e >= ISAM_FIRST_ERROR && e <= ISAM_LAST_ERROR ? std::string(isamErrors[e - ISAM_FIRST_ERROR])
                                                              : std::string(std::strerror(e))) +
               " (" + std::to_string(e) + ")";
      return false;
    }
    out << table << ": " << report.slots << " slots, " << report.live << " live records, " << report.kept
        << " kept, " << report.indexes << " indexes rebuilt\n";
    // Records that could not be kept are named one by one, so the user can see what has to be
    // entered again.
    for (const std::string& d : report.dropped) out << table << ": left out " << d << "\n";
  }
  return true;
}

}  // namespace userdb
