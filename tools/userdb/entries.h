// What the table builder is asked to enter: groups and learners as typed on
// its command line or in a bulk file, checked and turned into records.
//
// Every check of the input lives here, apart from the tables: a number out
// of its range, a name too long for its field, an unknown or repeated
// setting, and (against the records already stored) a repeated group or
// learner. A refused entry never reaches the tables.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "isam/records.h"

namespace userdb {

// Reads a decimal number within lo..hi; `what` names it in the message.
bool ParseNumber(const std::string& text, int32_t lo, int32_t hi, const std::string& what,
                 int32_t* value, std::string* error);

// A group record from its number and name.
bool MakeGroup(const std::string& id, const std::string& name, GroupRec* record,
               std::string* error);

// A learner record: the template with its numbers and name, then each
// setting "Field=value" (field names as in the record, any case:
// Password, ConfigAllowed, Step, StartStep, Level, QuestionNo, Tries,
// QuestionCount, QuestionBase, EvalCountdown, ResumeState, Points,
// MaxPoints, QuestionStart, QuestionMode, MaxStep). The password is stored
// upper-cased (the password dialog upper-cases what is typed) and
// scrambled under `scramblerKey`.
bool MakeUser(const std::string& group, const std::string& id, const std::string& name,
              const std::vector<std::string>& settings, int32_t scramblerKey, UserRec* record,
              std::string* error);

// Notes on entries that are taken but will not work as expected: a number
// outside 1..127, which the program's user browser never reaches, and the
// names below.
//
// Where the program asks learners to confirm who they are, it keeps what
// they type in upper case and takes at most 20 characters, then compares
// it with the stored name byte for byte: a name with lower-case letters or
// more than 20 characters can never be confirmed there. The note saying
// so for this learner, or "" when the name can be typed.
std::string EntryNote(const UserRec& user);
// A data server is told who runs a course by the group's and learner's
// names cut to 20 characters: the note for a longer group name, or "".
std::string EntryNote(const GroupRec& group);

// The names of the settings MakeUser takes, in record order.
std::vector<std::string> SettingNames();

// One entry of a bulk file.
struct Entry {
  bool isGroup = false;
  GroupRec group{};
  UserRec user{};
  int line = 0;
};

// A bulk file: one entry a line, fields separated by ';' with the blanks
// around them dropped; empty lines and lines starting with '#' skipped;
// CR LF line ends and a UTF-8 mark at the start are taken:
//   group;<number>;<name>
//   user;<group number>;<user number>;<name>[;<Field>=<value>]...
// The whole file is read before anything is entered; the first bad line
// refuses it all ("line N: ...").
bool ParseBulk(std::istream& in, int32_t scramblerKey, std::vector<Entry>* entries,
               std::string* error);

// Checks new entries against the stored records and each other, in order:
// a group number or name that exists, a learner (group, user number) or a
// learner name within its group that exists, a learner of a group that does
// not exist. Entries are added to the lists as they pass.
bool CheckAdditions(std::vector<GroupRec>* groups, std::vector<UserRec>* users,
                    const std::vector<Entry>& entries, std::string* error);

}  // namespace userdb
