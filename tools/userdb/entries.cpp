/*
 * Turns typed text into group and learner records and refuses what does not fit with a message in
 * *error. MakeGroup and MakeUser start from the record's template, read numbers with ParseNumber
 * and names with putName; MakeUser then hands each setting to applySetting, which looks up its
 * field in kNumbers. ParseBulk splits a file into fields and calls the same two functions, so both
 * ways of input obey the same rules. All three write the caller's output only on success.
 * CheckAdditions compares finished entries with existing records, and EntryNote words remarks on
 * entries that are acceptable but awkward.
 */
#include "tools/userdb/entries.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "messages/tcrypt.h"

namespace userdb {

namespace {

constexpr int32_t kMaxInt = INT32_MAX;
constexpr int32_t kMaxStepNo = 1023;

// A numeric setting of the learner record: its field and its range.
struct NumberSetting {
  const char* name;
  int32_t lo, hi;
  // Each row sets exactly one of these two pointers, and applySetting writes through the one that
  // is not null.
  int32_t UserRec::*field32;
  int16_t UserRec::*field16;
};

// The two 16-bit rows need limits that fit int16_t, because applySetting narrows the value after
// the range check. QuestionMode=40000 is thus refused at 32767 instead of being stored as another
// number. A row added here also shows up in SettingNames.
const NumberSetting kNumbers[] = {
    {"ConfigAllowed", 0, 1, nullptr, &UserRec::ConfigAllowed},
    {"Step", 1, kMaxStepNo, &UserRec::Step, nullptr},
    {"StartStep", 1, kMaxStepNo, &UserRec::StartStep, nullptr},
    {"Level", kMinLevel, kMaxLevel, &UserRec::Level, nullptr},
    {"QuestionNo", 0, kMaxQuestionCount, &UserRec::QuestionNo, nullptr},
    {"Tries", 0, kMaxInt, &UserRec::Tries, nullptr},
    {"QuestionCount", 0, kMaxQuestionCount, &UserRec::QuestionCount, nullptr},
    {"QuestionBase", 0, kMaxQuestionCount, &UserRec::QuestionBase, nullptr},
    {"EvalCountdown", -1, kMaxInt, &UserRec::EvalCountdown, nullptr},
    {"ResumeState", -1, 1, &UserRec::ResumeState, nullptr},
    {"Points", 0, kMaxInt, &UserRec::Points, nullptr},
    {"MaxPoints", 0, kMaxInt, &UserRec::MaxPoints, nullptr},
    {"QuestionStart", 0, kMaxInt, &UserRec::QuestionStart, nullptr},
    {"QuestionMode", 0, INT16_MAX, nullptr, &UserRec::QuestionMode},
    {"MaxStep", 1, kMaxStepNo, &UserRec::MaxStep, nullptr},
};

bool sameName(const std::string& a, const char* b) {
  // Equal lengths keep b[i] inside b in the loop below.
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A name fits its field (one byte kept for the NUL) and holds no control
// character.
bool putName(char* field, size_t size, const std::string& name, const char* what,
             std::string* error) {
  if (name.empty()) {
    *error = std::string(what) + " name is empty";
    return false;
  }
  // Read as unsigned, bytes from 0x80 up are not below 0x20, so accented letters pass. As a signed
  // char they would be negative and be refused.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      *error = std::string(what) + " name \"" + name + "\" holds a control character";
      return false;
    }
  }
  if (!PutField(field, size, name)) {
    *error = std::string(what) + " name \"" + name + "\" is too long: " +
             std::to_string(name.size()) + " bytes, at most " + std::to_string(size - 1);
    return false;
  }
  return true;
}

bool putPassword(UserRec* r, const std::string& plain, int32_t key, std::string* error) {
  if (plain.size() > UserRec::PasswordSize - 1) {
    *error = "password is too long: " + std::to_string(plain.size()) + " characters, at most " +
             std::to_string(UserRec::PasswordSize - 1);
    return false;
  }
  std::string upper = plain;
  for (char& c : upper) {
    // Bytes from 0x80 up are refused whether char is signed or not: they are either negative and
    // below 0x21, or positive and above 0x7E.
    if (c < 0x21 || c > 0x7E) {
      *error = "password holds a character other than a printable ASCII one (no blanks)";
      return false;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The copy below writes no NUL, so the zeroed field has to supply it; the length check above
  // leaves at least one zero byte. An empty password leaves the whole field zero and is not
  // scrambled.
  std::memset(r->Password, 0, sizeof r->Password);
  if (upper.empty()) return true;
  // Printable bytes never meet a digit value (0..9), so the stored form
  // holds no NUL and stays a text within its field.
  TCrypt crypt(key);
  std::memcpy(r->Password, crypt.Encode(upper.data(), static_cast<uint32_t>(upper.size())),
              upper.size());
  return true;
}

bool applySetting(UserRec* r, const std::string& setting, int32_t key,
                  std::vector<std::string>* seen, std::string* error) {
  // The first '=' splits the setting, so "Password=a=b" gives the value "a=b".
  size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    *error = "setting \"" + setting + "\" is not of the form Field=value";
    return false;
  }
  std::string name = trim(setting.substr(0, eq));
  std::string value = trim(setting.substr(eq + 1));
  // Comparing without regard to case makes Level=2 followed by LEVEL=3 a repeat, where otherwise
  // the later one would win silently.
  for (const std::string& s : *seen) {
    if (sameName(name, s.c_str())) {
      *error = "setting " + name + " is given twice";
      return false;
    }
  }
  seen->push_back(name);
  if (sameName(name, "Password")) return putPassword(r, value, key, error);
  for (const NumberSetting& n : kNumbers) {
    if (!sameName(name, n.name)) continue;
    int32_t v;
    if (!ParseNumber(value, n.lo, n.hi, n.name, &v, error)) return false;
    if (n.field32) r->*n.field32 = v;
    else r->*n.field16 = static_cast<int16_t>(v);
    return true;
  }
  *error = "unknown setting \"" + name + "\"";
  return false;
}

// Returns at least one field, so ParseBulk may read f[0] untested. Empty fields are kept:
// "group;1;A;" gives four fields, the last one empty, and is refused by the field count. There is
// no escape for ';', so a name or password in a bulk file cannot hold one.
std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = line.find(';', from);
    out.push_back(trim(line.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

std::string groupLabel(int32_t id) { return "group " + std::to_string(id); }
std::string userLabel(int32_t group, int32_t id) {
  return "learner " + std::to_string(id) + " of group " + std::to_string(group);
}

}  // namespace

// Checks the characters itself because strtoll alone would also take leading blanks, a '+' or
// digits followed by other text. *value is left alone on failure.
bool ParseNumber(const std::string& text, int32_t lo, int32_t hi, const std::string& what,
                 int32_t* value, std::string* error) {
  const char* s = text.c_str();
  bool digits = !text.empty();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && text.size() > 1)) digits = false;
  }
  if (!digits) {
    *error = what + " \"" + text + "\" is not a number";
    return false;
  }
  // strtoll does not clear errno on success, so an old ERANGE would refuse a good number. The
  // result is compared as long long before the cast, so 4294967297 is refused and not cut down to
  // 1.
  errno = 0;
  long long v = std::strtoll(s, nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi) {
    *error = what + " " + text + " is out of range " + std::to_string(lo) + ".." +
             std::to_string(hi);
    return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

bool MakeGroup(const std::string& id, const std::string& name, GroupRec* record,
               std::string* error) {
  GroupRec r = GroupRec::Template();
  if (!ParseNumber(id, 0, kMaxGroupId, "group number", &r.GroupId, error)) return false;
  if (!putName(r.Name, sizeof r.Name, name, "group", error)) return false;
  *record = r;
  return true;
}

bool MakeUser(const std::string& group, const std::string& id, const std::string& name,
              const std::vector<std::string>& settings, int32_t scramblerKey, UserRec* record,
              std::string* error) {
  UserRec r = UserRec::Template();
  if (!ParseNumber(group, 0, kMaxGroupId, "group number", &r.GroupId, error)) return false;
  if (!ParseNumber(id, 0, kMaxUserId, "user number", &r.UserId, error)) return false;
  if (!putName(r.Name, sizeof r.Name, name, "learner", error)) return false;
  std::vector<std::string> seen;
  for (const std::string& s : settings)
    if (!applySetting(&r, s, scramblerKey, &seen, error)) return false;
  *record = r;
  return true;
}

// The user browser starts at number 1 and reads upwards in index order,
// where 128..255 come before 0: it never reaches those numbers.
bool browserReaches(int32_t number) { return number >= 1 && number <= 127; }

std::string unreachable(const std::string& label, const char* what) {
  return label + ": " + what +
         " outside 1..127, which the program's user browser never reaches (see README)";
}

std::string EntryNote(const UserRec& user) {
  // A note on the number comes alone, without a look at the name. The learner's group number is
  // not judged here; the note on the group itself covers it.
  if (!browserReaches(user.UserId))
    return unreachable(userLabel(user.GroupId, user.UserId), "a user number");
  constexpr size_t kTypedMax = 20;
  const std::string name = user.NameText();
  // Both reasons can apply: 22 letters 'a' give "holds lower-case letters and is longer than 20
  // characters".
  std::string why;
  for (char c : name)
    if (c >= 'a' && c <= 'z') why = "holds lower-case letters";
  if (name.size() > kTypedMax)
    why += (why.empty() ? "" : " and ") + std::string("is longer than 20 characters");
  if (why.empty()) return "";
  return userLabel(user.GroupId, user.UserId) + ": the name \"" + name + "\" " + why +
         ", so it cannot be confirmed where the program asks learners to type their name";
}

std::string EntryNote(const GroupRec& group) {
  if (!browserReaches(group.GroupId))
    return unreachable(groupLabel(group.GroupId), "a group number");
  const std::string name = group.NameText();
  if (name.size() <= 20) return "";
  return groupLabel(group.GroupId) + ": the name \"" + name +
         "\" is longer than 20 characters, so a data server is told only its first 20";
}

std::vector<std::string> SettingNames() {
  std::vector<std::string> out{"Password"};
  for (const NumberSetting& n : kNumbers) out.push_back(n.name);
  return out;
}

bool ParseBulk(std::istream& in, int32_t scramblerKey, std::vector<Entry>* entries,
               std::string* error) {
  std::vector<Entry> out;
  std::string line;
  // Skipped lines are counted too, so the number in a message is the one an editor shows.
  for (int no = 1; std::getline(in, line); ++no) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Editors on the centre's desktops may start the file with a UTF-8 mark.
    if (no == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    std::string t = trim(line);
    // A '#' marks a comment only as the first character after any blanks; later in the line it
    // belongs to its field.
    if (t.empty() || t[0] == '#') continue;
    std::vector<std::string> f = splitFields(t);
    Entry e;
    e.line = no;
    std::string why;
    bool ok;
    if (sameName(f[0], "group")) {
      e.isGroup = true;
      // The comma expression sets why and yields false, so a wrong field count and a refused
      // record both leave through the !ok test below.
      ok = f.size() == 3 ? MakeGroup(f[1], f[2], &e.group, &why)
                         : (why = "a group line is group;<number>;<name>", false);
    } else if (sameName(f[0], "user")) {
      ok = f.size() >= 4
               ? MakeUser(f[1], f[2], f[3], std::vector<std::string>(f.begin() + 4, f.end()),
                          scramblerKey, &e.user, &why)
               : (why = "a learner line is user;<group>;<number>;<name>[;Field=value]...", false);
    } else {
      ok = false;
      why = "unknown entry \"" + f[0] + "\" (group or user expected)";
    }
    if (!ok) {
      *error = "line " + std::to_string(no) + ": " + why;
      return false;
    }
    out.push_back(e);
  }
  // getline also stops at the normal end of the file. Only bad() tells a failed read from that,
  // and without it a partly read file would pass as a whole one.
  if (in.bad()) {
    *error = "the bulk file could not be read";
    return false;
  }
  *entries = std::move(out);
  return true;
}

// Each entry is compared with the growing lists, so it also meets the new entries before it. A
// learner may belong to a group from an earlier line, but not to one from a later line. On a
// refusal the lists keep the entries that passed up to then, so they no longer match what is
// stored. Names are compared byte for byte, which makes "Ann" and "ANN" two different names.
bool CheckAdditions(std::vector<GroupRec>* groups, std::vector<UserRec>* users,
                    const std::vector<Entry>& entries, std::string* error) {
  for (const Entry& e : entries) {
    std::string where = e.line ? "line " + std::to_string(e.line) + ": " : "";
    if (e.isGroup) {
      for (const GroupRec& g : *groups) {
        if (g.GroupId == e.group.GroupId) {
          *error = where + groupLabel(g.GroupId) + " exists already (" + g.NameText() + ")";
          return false;
        }
        if (g.NameText() == e.group.NameText()) {
          *error = where + "a group named \"" + g.NameText() + "\" exists already (" +
                   groupLabel(g.GroupId) + ")";
          return false;
        }
      }
      groups->push_back(e.group);
      continue;
    }
    const UserRec& u = e.user;
    bool groupKnown = false;
    for (const GroupRec& g : *groups) groupKnown = groupKnown || g.GroupId == u.GroupId;
    if (!groupKnown) {
      *error = where + groupLabel(u.GroupId) + " does not exist";
      return false;
    }
    for (const UserRec& o : *users) {
      // Learner numbers and names have to be unique only within one group.
      if (o.GroupId != u.GroupId) continue;
      if (o.UserId == u.UserId) {
        *error = where + userLabel(u.GroupId, u.UserId) + " exists already (" + o.NameText() + ")";
        return false;
      }
      if (o.NameText() == u.NameText()) {
        *error = where + "a learner named \"" + o.NameText() + "\" exists already in " +
                 groupLabel(u.GroupId) + " (number " + std::to_string(o.UserId) + ")";
        return false;
      }
    }
    users->push_back(u);
  }
  return true;
}

}  // namespace userdb
