/*
 * Turns one command line into one operation on the tables of a directory and returns an exit code.
 * Run reads options up to the command word, looks the word up in kCommands, checks the argument
 * count and then takes one branch of an if-chain that calls UserDb. Text for new entries goes
 * through MakeGroup, MakeUser or ParseBulk first, so a bad entry ends the run before db.Add is
 * called. Most branches leave their result in ok and error, which the last line of Run turns into
 * the exit code.
 */
#include "tools/userdb/cli.h"

#include <fstream>

#include "messages/tcrypt.h"
#include "tools/userdb/entries.h"
#include "tools/userdb/userdb.h"

namespace userdb {

namespace {

const char kUsage[] =
    "usage: tolmix-userdb [--dir DIR] [--key NNNN] COMMAND [ARGUMENTS]\n"
    "  create                          build the GROUP and USERS tables in DIR\n"
    "  add-group NUMBER NAME           enter a group (number 0..255)\n"
    "  add-user GROUP NUMBER NAME [Field=value]...\n"
    "                                  enter a learner (number 0..255)\n"
    "  remove-group NUMBER             remove a group that has no learners\n"
    "  remove-user GROUP NUMBER        remove a learner\n"
    "  list                            list the groups and their learners\n"
    "  load FILE                       enter the groups and learners of a bulk file\n"
    "  check                           check the tables and their indexes\n"
    "  repair                          rebuild both tables from their records\n"
    "DIR defaults to the working directory; the scrambler key of the stored\n"
    "passwords defaults to TOLMIX_SCRAMBLER_KEY, else the built-in key.\n";

// The counts are checked before a branch runs, so the branches index a[0] to a[2] without a test
// of their own. A new command needs a row here and a branch in Run; with the row alone, ok stays
// false and the run ends as refused with an empty message.
struct Command {
  const char* name;
  size_t minArgs, maxArgs;   // arguments after the command word
};
const Command kCommands[] = {
    {"create", 0, 0},       {"add-group", 2, 2}, {"add-user", 3, SIZE_MAX},
    {"remove-group", 1, 1}, {"remove-user", 2, 2}, {"list", 0, 0},
    {"load", 1, 1},         {"check", 0, 0},       {"repair", 0, 0},
};

int usage(std::ostream& err, const std::string& why) {
  err << "tolmix-userdb: " << why << "\n" << kUsage;
  return kExitUsage;
}

int refused(std::ostream& err, const std::string& why) {
  err << "tolmix-userdb: " << why << "\n";
  return kExitRefused;
}

// A bulk file's refusal "FILE: line N: why" said as "FILE:N: error: why", the
// form editors and build logs point at; other refusals as they are.
int refusedAt(std::ostream& err, const std::string& file, const std::string& why) {
  const std::string lead = file + ": line ";
  if (why.compare(0, lead.size(), lead) == 0) {
    const size_t colon = why.find(": ", lead.size());
    const std::string n = why.substr(lead.size(), colon == std::string::npos ? 0 : colon - lead.size());
    if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) {
      err << file << ":" << n << ": error: " << why.substr(colon + 2) << "\n";
      return kExitRefused;
    }
  }
  return refused(err, why);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string dir = ".";
  int32_t key = ScramblerKey();
  size_t i = 0;
  // Options end at the first word without a leading '-', and a lone "-" counts as a command word.
  // For "--dir x list" the body moves i onto x and the loop step moves it onto list.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return kExitOk;
    }
    if (a != "--dir" && a != "--key") return usage(err, "unknown option " + a);
    if (i + 1 >= args.size()) return usage(err, a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--dir") dir = v;
    else if (!ParseScramblerKey(v.c_str(), &key))
      return usage(err, "--key takes four decimal digits not starting with 0, not \"" + v + "\"");
  }
  if (i >= args.size()) return usage(err, "no command given");
  const std::string cmd = args[i];
  std::vector<std::string> a(args.begin() + static_cast<long>(i) + 1, args.end());
  const Command* c = nullptr;
  for (const Command& k : kCommands)
    if (cmd == k.name) c = &k;
  if (!c) return usage(err, "unknown command " + cmd);
  if (a.size() < c->minArgs || a.size() > c->maxArgs)
    return usage(err, "wrong number of arguments for " + cmd);

  UserDb db(dir);
  std::string error;
  // Filled only after a successful add or load, so the notes at the end speak of entries that were
  // really entered.
  std::vector<Entry> added;
  bool ok = false;
  if (cmd == "create") {
    ok = db.Create(&error);
  } else if (cmd == "add-group" || cmd == "add-user") {
    Entry e;
    e.isGroup = cmd == "add-group";
    ok = e.isGroup ? MakeGroup(a[0], a[1], &e.group, &error)
                   : MakeUser(a[0], a[1], a[2], std::vector<std::string>(a.begin() + 3, a.end()),
                              key, &e.user, &error);
    // Only input refused before db.Add gets this ending; a refusal by db.Add keeps its own
    // wording.
    if (!ok) error += "; nothing was changed";
    ok = ok && db.Add({e}, &error);
    if (ok) added = {e};
  } else if (cmd == "remove-group" || cmd == "remove-user") {
    // g is read only once ParseNumber has set it, because the && chains stop at the first failure.
    // u keeps its 0 for remove-group, which does not use it.
    int32_t g, u = 0;
    bool user = cmd == "remove-user";
    ok = ParseNumber(a[0], 0, kMaxGroupId, "group number", &g, &error) &&
         (!user || ParseNumber(a[1], 0, kMaxUserId, "user number", &u, &error));
    if (!ok) error += "; nothing was changed";
    ok = ok && (user ? db.RemoveUser(g, u, &error) : db.RemoveGroup(g, &error));
  } else if (cmd == "list") {
    ok = db.List(out, &error);
  } else if (cmd == "load") {
    std::ifstream in(a[0], std::ios::binary);
    std::vector<Entry> entries;
    if (!in) error = "cannot open the bulk file " + a[0];
    else if (!ParseBulk(in, key, &entries, &error)) error = a[0] + ": " + error + "; nothing was changed";
    else ok = db.Add(entries, &error, a[0]);
    if (!ok) return refusedAt(err, a[0], error);
    out << entries.size() << " entries added\n";
    added = entries;
  } else if (cmd == "repair") {
    ok = db.Repair(out, &error);
  } else if (cmd == "check") {
    std::vector<std::string> problems;
    ok = db.Check(&problems, &error);
    if (ok) {
      for (const std::string& p : problems) out << p << "\n";
      // The problems themselves go to out as the result of a check that ran; only their count goes
      // to err. A check that could not run leaves through the last line with its error.
      if (!problems.empty()) return refused(err, std::to_string(problems.size()) + " problem(s) found");
      out << "tables are consistent\n";
    }
  }
  // Entered, but not as the program will want them: said, not refused.
  for (const Entry& e : added) {
    std::string note = e.isGroup ? EntryNote(e.group) : EntryNote(e.user);
    if (!note.empty()) err << "tolmix-userdb: note: " << note << "\n";
  }
  return ok ? kExitOk : refused(err, error);
}

}  // namespace userdb
