/*
 * Runs a script line by line: a line is split into words, the first word picks a member from a
 * table, and that member calls the engine and usually prints the line with the engine's status.
 * Commands act on a current handle, set by build, open or use, and each handle has a record buffer
 * that keeps its field values from one command to the next. An error from the engine is output,
 * not a failure, so a script can provoke one and test it with expect. Wrong usage or a failed
 * expectation makes the final result 1, but the later lines still run.
 */
#include "tools/isamsh/shell.h"

#include "isam/isam.h"
#include "isam/ischeck.h"
#include "isam/isrepair.h"
#include "isam/iskey.h"
#include "isam/isquery.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <thread>

namespace {

struct modeword {
  const char* name;
  int32_t bits;
};
const modeword kOpenModes[] = {
    {"input", ISINPUT}, {"output", ISOUTPUT},   {"inout", ISINOUT},     {"auto", ISAUTOLOCK},
    {"manual", ISMANULOCK}, {"excl", ISEXCLLOCK}, {"nolock", ISNOLOCK}, {"masked", ISMASKED},
};
const modeword kReadModes[] = {
    {"first", ISFIRST}, {"last", ISLAST},   {"next", ISNEXT},   {"prev", ISPREV},
    {"curr", ISCURR},   {"equal", ISEQUAL}, {"great", ISGREAT}, {"gteq", ISGTEQ},
};
// These are added to a read mode with '+'; they are no modes by themselves.
const modeword kLockBits[] = {{"keep", ISLOCK}, {"wait", ISWAIT}, {"test", 0x200}};

bool lookup(const modeword* table, size_t n, const std::string& word, int32_t* bits) {
  for (size_t i = 0; i < n; ++i)
    if (word == table[i].name) {
      *bits = table[i].bits;
      return true;
    }
  return false;
}

bool openMode(const std::string& word, int32_t* mode) {
  int32_t bits;
  if (!lookup(kOpenModes, std::size(kOpenModes), word, &bits)) return false;
  // Input, output and inout exclude each other and share the low two bits, so a new one replaces
  // the old, including the default the callers start with. The other words add their bits. The
  // test relies on those having values above ISINOUT.
  if (bits <= ISINOUT) *mode = (*mode & ~3) | bits; else *mode |= bits;
  return true;
}

// "next", "next+keep+wait", or a number.
bool readMode(const std::string& word, int* mode) {
  size_t plus = word.find('+');
  std::string base = word.substr(0, plus);
  int32_t bits;
  if (lookup(kReadModes, std::size(kReadModes), base, &bits)) {
    *mode = bits;
  } else {
    char* end = nullptr;
    long v = std::strtol(base.c_str(), &end, 0);
    // Any text left after the number refuses the word. Base 0 above lets a script write a mode in
    // hexadecimal with 0x.
    if (base.empty() || *end) return false;
    *mode = static_cast<int>(v);
  }
  // In "next+keep+wait" the first plus is at 4 and the next at 9, so the bit word is the 4
  // characters from 5, "keep". The second round finds no further plus and takes the rest, "wait".
  while (plus != std::string::npos) {
    size_t next = word.find('+', plus + 1);
    std::string bit = word.substr(plus + 1, next == std::string::npos ? std::string::npos : next - plus - 1);
    if (!lookup(kLockBits, std::size(kLockBits), bit, &bits)) return false;
    *mode |= bits;
    plus = next;
  }
  return true;
}

// True only when the whole text is a number; base 0 takes decimal, 0x and leading-zero octal.
// `out` is written even on failure, so a caller's default doesn't survive a bad word.
bool integer(const std::string& text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && *end == '\0';
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// iscloseall takes no handle: it closes what is open through the engine, not just the current
// table.
isamshell::~isamshell() { iscloseall(); }

int isamshell::run(std::istream& in) {
  std::string text;
  while (std::getline(in, text)) line(text);
  return ok_ ? 0 : 1;
}

bool isamshell::line(const std::string& text) {
  words w = shsplit(text);
  // Blank lines and comments return before echo_ is set and print nothing. A '#' counts only at
  // the start of the first word.
  if (w.empty() || w[0][0] == '#') return true;
  // Trailing carriage returns and spaces are taken off, so a script with Windows line ends gives
  // the same output.
  echo_ = text;
  while (!echo_.empty() && (echo_.back() == '\r' || echo_.back() == ' ')) echo_.pop_back();
  words args(w.begin() + 1, w.end());
  bool good = command(w[0], args);
  // Flushed after each command, so what was printed can be seen while a later sleep or waitfile
  // holds the script up.
  out_.flush();
  if (!good) ok_ = false;
  return good;
}

// Always returns false, so that a command can report and leave with `return fail(...)`. It leaves
// lastrc_ alone: a later "expect result" still tests the last engine call.
bool isamshell::fail(const std::string& message) {
  out_ << echo_ << ": ! " << message << "\n";
  return false;
}

// Turns an error or a missing length into 0. Callers cast the result to size_t for buffer sizes,
// where a negative value would become a huge one.
int isamshell::reclen() const {
  int32_t length = isquery_reclen(handle_);
  return length > 0 ? length : 0;
}

// Prints the engine's global status variables, so call it right after the engine call and before
// any other one that could change them. It also keeps the result for "expect result".
void isamshell::status(int rc, bool withRecord) {
  lastrc_ = rc;
  out_ << echo_ << ": " << rc << " isrecord=" << isrecord << " islength=" << islength
       << " iserror=" << iserror;
  // The range is tested before the subtraction is used as an index, and an entry may be null, in
  // which case the number stands without a text.
  if (iserror >= ISAM_FIRST_ERROR && iserror <= ISAM_LAST_ERROR &&
      isamErrors[iserror - ISAM_FIRST_ERROR])
    out_ << " (" << isamErrors[iserror - ISAM_FIRST_ERROR] << ")";
  out_ << " isioerror=" << isioerror;
  auto it = records_.find(handle_);
  if (withRecord && it != records_.end() && !it->second.empty())
    out_ << " | " << layout_.format(it->second.data(), static_cast<int>(it->second.size()));
  out_ << "\n";
}

// Lays the field words from `from` on over the current handle's buffer. Fields not named keep
// their earlier values, which lets a script read a record, change one field and rewrite it. The
// pointer handed back is into records_ and is good until that entry is erased.
bool isamshell::record(const words& args, size_t from, std::vector<char>** rec) {
  std::vector<char>& r = records_[handle_];
  size_t len = static_cast<size_t>(reclen());
  if (len == 0) {
    // Index-only tables: as long as the fields reach.
    for (const std::string& a : args) {
      // All words are looked at here, also those before `from`; words that name no field add
      // nothing. A field at offset 4 with length 10 asks for 14 bytes.
      const shfield* f = layout_.find(a.substr(0, a.find('=')));
      if (f) len = std::max(len, static_cast<size_t>(f->offset + f->length));
    }
    // Without a fixed length the buffer only grows, so a command that names fewer fields doesn't
    // cut off values set before.
    len = std::max(len, r.size());
  }
  r.resize(len, 0);
  std::string error;
  // The min keeps the start of the range within the words when there are fewer than `from`.
  if (!layout_.parse(words(args.begin() + static_cast<long>(std::min(from, args.size())), args.end()), &r, &error))
    return fail(error);
  *rec = &r;
  return true;
}

// ------------------------------------------------------------ commands
// Every command word, with the member that carries it out. A member that
// serves several words tells them apart by the verb it is given.
const isamshell::shcommand isamshell::kCommands[] = {
    {"field", &isamshell::cmdField},       {"echo", &isamshell::cmdEcho},
    {"sleep", &isamshell::cmdSleep},       {"touch", &isamshell::cmdTouch},
    {"waitfile", &isamshell::cmdWaitFile}, {"use", &isamshell::cmdUse},
    {"clear", &isamshell::cmdClear},       {"setrecord", &isamshell::cmdSetRecord},
    {"expect", &isamshell::cmdExpect},     {"build", &isamshell::cmdBuild},
    {"open", &isamshell::cmdOpen},         {"erase", &isamshell::cmdName},
    {"rename", &isamshell::cmdName},       {"closeall", &isamshell::cmdCloseAll},
    {"close", &isamshell::cmdClose},       {"check", &isamshell::cmdCheck},
    {"repair", &isamshell::cmdRepair},
    {"read", &isamshell::cmdRead},         {"lock", &isamshell::cmdRead},
    {"start", &isamshell::cmdRead},        {"readrec", &isamshell::cmdNumber},
    {"setcurr", &isamshell::cmdNumber},    {"select", &isamshell::cmdNumber},
    {"delrec", &isamshell::cmdNumber},     {"mask", &isamshell::cmdNumber},
    {"setunique", &isamshell::cmdNumber},  {"position", &isamshell::cmdPosition},
    {"unique", &isamshell::cmdUnique},     {"strict", &isamshell::cmdSwitch},
    {"append", &isamshell::cmdSwitch},     {"lockmode", &isamshell::cmdSwitch},
    {"list", &isamshell::cmdList},         {"delcurr", &isamshell::cmdDelCurr},
    {"write", &isamshell::cmdWrite},       {"writelock", &isamshell::cmdWrite},
    {"wrcurr", &isamshell::cmdWrite},      {"rewrite", &isamshell::cmdWrite},
    {"rewcurr", &isamshell::cmdWrite},     {"rewcurrnext", &isamshell::cmdWrite},
    {"rewrec", &isamshell::cmdWrite},      {"delete", &isamshell::cmdWrite},
};

// A new command needs a row in kCommands; nothing else here has to know its word.
bool isamshell::command(const std::string& verb, const words& args) {
  for (const shcommand& c : kCommands)
    if (verb == c.name) return (this->*c.run)(verb, args);
  return fail("unknown command " + verb);
}

// The layout belongs to the shell and not to a handle, so one definition serves every table the
// script opens.
bool isamshell::cmdField(const std::string&, const words& args) {
  long off, len;
  std::string error;
  if (args.size() != 4 || !integer(args[1], &off) || !integer(args[2], &len))
    return fail("usage: field NAME OFFSET LENGTH KIND");
  if (!layout_.define(args[0], static_cast<int>(off), static_cast<int>(len), args[3], &error))
    return fail(error);
  out_ << echo_ << ": ok\n";
  return true;
}

bool isamshell::cmdEcho(const std::string&, const words& args) {
  for (size_t i = 0; i < args.size(); ++i) out_ << (i ? " " : "") << args[i];
  out_ << "\n";
  return true;
}

bool isamshell::cmdSleep(const std::string&, const words& args) {
  long n = 0;
  if (args.size() != 1 || !integer(args[0], &n)) return fail("usage: sleep MS");
  std::this_thread::sleep_for(std::chrono::milliseconds(n));
  return true;
}

bool isamshell::cmdTouch(const std::string&, const words& args) {
  if (args.size() != 1) return fail("usage: touch PATH");
  std::ofstream(args[0]).put('\n');
  return true;
}

// Looks for the file before the clock, so a file that is already there succeeds whatever the
// limit. It waits 10 seconds unless told otherwise and looks again every 5 ms.
bool isamshell::cmdWaitFile(const std::string&, const words& args) {
  long ms = 10000;
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !integer(args[1], &ms)))
    return fail("usage: waitfile PATH [MS]");
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!exists(args[0])) {
    if (std::chrono::steady_clock::now() > until) return fail("timed out waiting for " + args[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Takes only a handle that is open now. The record buffer of the handle left behind stays as it is
// for a later return.
bool isamshell::cmdUse(const std::string&, const words& args) {
  long n = 0;
  if (args.size() != 1 || !integer(args[0], &n) || !ishandlefile(static_cast<int>(n)))
    return fail("usage: use HANDLE (an open handle)");
  handle_ = static_cast<int>(n);
  return true;
}

// With no fixed record length this empties the buffer; the next command that names fields makes it
// long enough again.
bool isamshell::cmdClear(const std::string&, const words&) {
  records_[handle_].assign(static_cast<size_t>(reclen()), 0);
  return true;
}

bool isamshell::cmdSetRecord(const std::string&, const words& args) {
  long n = 0;
  if (args.size() != 1 || !integer(args[0], &n)) return fail("usage: setrecord N");
  isrecord = static_cast<int32_t>(n);
  return true;
}

// "result" is the value kept by the last status line, while the other names read the engine's
// variables as they stand now. The record form compares the named fields and stops at the first
// difference.
bool isamshell::cmdExpect(const std::string&, const words& args) {
  if (args.size() < 2) return fail("usage: expect result|isrecord|islength|iserror|isioerror N, or expect record WORDS");
  if (args[0] == "record") {
    const std::vector<char>& have = records_[handle_];
    for (size_t i = 1; i < args.size(); ++i) {
      const shfield* f = layout_.find(args[i].substr(0, args[i].find('=')));
      // The wanted word is stored into a blank record of the same length and read back like the
      // real one, so both texts have gone through the same field conversion and can be compared as
      // strings.
      std::vector<char> probe(have.size(), 0);
      std::string error;
      if (!f || !layout_.parse({args[i]}, &probe, &error)) return fail("bad field word " + args[i]);
      std::string want = shlayout::value(*f, probe.data());
      std::string got = shlayout::value(*f, have.data());
      if (want != got) return fail("expected " + f->name + "=" + want + ", have " + got);
    }
    out_ << echo_ << ": ok\n";
    return true;
  }
  long want;
  if (!integer(args[1], &want)) return fail("expect takes a number");
  long have;
  if (args[0] == "result") have = lastrc_;
  else if (args[0] == "isrecord") have = isrecord;
  else if (args[0] == "islength") have = islength;
  else if (args[0] == "iserror") have = iserror;
  else if (args[0] == "isioerror") have = isioerror;
  else return fail("unknown status " + args[0]);
  if (have != want) return fail("expected " + args[0] + " " + args[1] + ", have " + std::to_string(have));
  out_ << echo_ << ": ok\n";
  return true;
}

bool isamshell::cmdBuild(const std::string&, const words& args) {
  long len;
  if (args.size() < 3 || !integer(args[1], &len)) return fail("usage: build TABLE RECLEN KEY [FLAG|MODE...]");
  int32_t mode = ISINOUT;
  words flags;
  // Words that are no open mode are collected as key flags, so both kinds may be mixed in any
  // order. A misspelt mode therefore ends up with the key and not in an open mode message.
  for (size_t i = 3; i < args.size(); ++i)
    if (!openMode(args[i], &mode)) flags.push_back(args[i]);
  isamKey key;
  std::string error;
  if (!layout_.key(args[2], flags, &key, &error)) return fail(error);
  int rc = isbuild(args[0].c_str(), static_cast<int>(len), &key, mode);
  if (rc >= 0) handle_ = rc;
  records_[handle_].assign(static_cast<size_t>(reclen()), 0);
  status(rc, false);
  return true;
}

bool isamshell::cmdOpen(const std::string&, const words& args) {
  if (args.empty()) return fail("usage: open TABLE [MODE...]");
  int32_t mode = ISINOUT;
  for (size_t i = 1; i < args.size(); ++i)
    if (!openMode(args[i], &mode)) return fail("unknown open mode " + args[i]);
  int rc = isopen(args[0].c_str(), mode);
  // A failed open leaves the earlier handle current and its record untouched, so the script can go
  // on with that table.
  if (rc >= 0) {
    handle_ = rc;
    records_[handle_].assign(static_cast<size_t>(reclen()), 0);
  }
  status(rc, false);
  return true;
}

bool isamshell::cmdName(const std::string& verb, const words& args) {
  if (args.size() != (verb == "erase" ? 1u : 2u)) return fail("usage: erase TABLE / rename OLD NEW");
  int rc = verb == "erase" ? iserase(args[0].c_str()) : isrename(args[0].c_str(), args[1].c_str());
  status(rc, false);
  return true;
}

bool isamshell::cmdCloseAll(const std::string&, const words&) {
  status(iscloseall(), false);
  records_.clear();
  return true;
}

// The handle number stays current after the close; a script picks another with use, open or build.
bool isamshell::cmdClose(const std::string&, const words&) {
  int rc = isclose(handle_);
  records_.erase(handle_);
  status(rc, false);
  return true;
}

// Faults found are printed, but they don't fail the line. A script that has to fail on them needs
// an expect after it.
bool isamshell::cmdCheck(const std::string&, const words&) {
  ischeckreport report;
  int rc = ischeck(handle_, &report);
  status(rc, false);
  for (const std::string& fault : report.faults) out_ << "  fault: " << fault << "\n";
  for (const std::string& leak : report.leaks) out_ << "  leak: " << leak << "\n";
  out_ << "  " << report.liverecords << " records, " << report.treenodes << " tree nodes, "
       << report.leakednodes << " unused nodes\n";
  return true;
}

bool isamshell::cmdRepair(const std::string&, const words& args) {
  if (args.size() != 1) return fail("usage: repair TABLE");
  isrepairreport report;
  int rc = isrepair(args[0].c_str(), &report);
  status(rc, false);
  // The counts are printed only after a repair that succeeded; the status line above has already
  // told of the error.
  if (rc != 0) return true;
  out_ << "  " << report.slots << " slots, " << report.live << " live records, " << report.kept
       << " kept, " << report.indexes << " indexes rebuilt\n";
  for (const std::string& d : report.dropped) out_ << "  left out: " << d << "\n";
  return true;
}

// Serves read, lock and start. Field words after the mode go into the record before the call,
// which is how the value to search for reaches the engine.
bool isamshell::cmdRead(const std::string& verb, const words& args) {
  size_t at = 0;
  long index = -1, length = 0;
  if (verb == "start") {
    if (args.size() < 2 || !integer(args[0], &index)) return fail("usage: start INDEX MODE [len=N] [FIELD=VALUE...]");
    at = 1;
  }
  int mode;
  if (args.size() <= at || !readMode(args[at], &mode)) return fail("usage: " + verb + " MODE[+keep][+wait][+test] [FIELD=VALUE...]");
  ++at;
  // So "lock next" is the same call as "read next+keep".
  if (verb == "lock") mode |= ISLOCK;
  // Directly after the mode, "len=" is always the key length and never a field of that name.
  if (verb == "start" && at < args.size() && args[at].rfind("len=", 0) == 0) {
    if (!integer(args[at].substr(4), &length)) return fail("bad len=");
    ++at;
  }
  std::vector<char>* rec = nullptr;
  if (!record(args, at, &rec)) return false;
  if (verb == "start") {
    isamKey key{};
    // Script indexes count from 1 and isquery_key from 0, so "start 2" asks for key 1. Index 0 or
    // below skips the query and passes the zeroed key. The upper limit is tested before the cast
    // to int.
    if (index > 0 && (index > 0x7FFF || !isquery_key(handle_, static_cast<int>(index - 1), &key)))
      return fail("no index " + args[0]);
    int rc = isstart(handle_, &key, static_cast<int>(length), rec->data(), mode);
    status(rc, false);
  } else {
    int rc = isread(handle_, rec->data(), mode);
    // The record is also printed when the read ended on a lock, not just on success.
    status(rc, rc == 0 || iserror == ISELOCKED);
  }
  return true;
}

// Serves the commands that take one number. The last branch is setunique, so a new word sent here
// in kCommands without a branch of its own would run issetunique.
bool isamshell::cmdNumber(const std::string& verb, const words& args) {
  long n = 0;
  if (args.empty() || !integer(args[0], &n)) return fail("usage: " + verb + " N");
  int32_t v = static_cast<int32_t>(n);
  if (verb == "readrec") {
    std::vector<char>* rec = nullptr;
    if (!record(args, 1, &rec)) return false;
    int rc = isreadrec(handle_, rec->data(), v);
    status(rc, rc == 0);
  } else if (verb == "setcurr") {
    status(issetcurr(handle_, v), false);
  } else if (verb == "select") {
    status(isselect(handle_, v, 0), false);
  } else if (verb == "delrec") {
    status(isdelrec(handle_, v), false);
  } else if (verb == "mask") {
    status(issetmask(handle_, v), false);
  } else {
    status(issetunique(handle_, v), false);
  }
  return true;
}

// Both values start at 0, so the second line has something defined to print even if the call fails
// without setting them.
bool isamshell::cmdPosition(const std::string&, const words&) {
  int index = 0;
  int32_t recnum = 0;
  int rc = isposition(handle_, &index, &recnum);
  status(rc, false);
  out_ << "  index " << index << " record " << recnum << "\n";
  return true;
}

bool isamshell::cmdUnique(const std::string&, const words&) {
  int32_t v = 0;
  int rc = isuniqueid(handle_, &v);
  status(rc, false);
  out_ << "  unique " << v << "\n";
  return true;
}

bool isamshell::cmdSwitch(const std::string& verb, const words& args) {
  if (args.size() != 1) return fail("usage: " + verb + " on|off (lockmode auto|manual)");
  int rc;
  if (verb == "lockmode") {
    if (args[0] != "auto" && args[0] != "manual") return fail("lockmode auto|manual");
    rc = issetlockmode(handle_, args[0] == "auto" ? ISAUTOLOCK : ISMANULOCK);
  } else {
    if (args[0] != "on" && args[0] != "off") return fail(verb + " on|off");
    int flag = args[0] == "on";
    rc = verb == "strict" ? issetstrict(handle_, flag) : issetappend(handle_, flag);
  }
  status(rc, false);
  return true;
}

// No field word is stored, as parsing starts past the last one. With no fixed record length the
// words still matter: the fields they name make the buffer long enough for the walk.
bool isamshell::cmdList(const std::string&, const words& args) {
  std::vector<char>* rec = nullptr;
  if (!record(args, args.size(), &rec)) return false;
  // A walk reads each record once: a table with a data file holds at most
  // its slots.
  const int32_t bound = reclen() > 0 ? isquery_slots(handle_) : INT32_MAX;
  int count = 0;
  // The walk ends at the first read that doesn't return 0, whether that is the end of the table or
  // another error; iserror tells which. No status line is printed, so "expect result" still sees
  // the command before.
  for (int mode = ISFIRST; isread(handle_, rec->data(), mode) == 0; mode = ISNEXT, ++count) {
    // With 3 slots the fourth successful read arrives with count 3 and fails the line. This stops
    // the walk when the index chain leads back into itself.
    if (count >= bound) return fail("more records than the table's " + std::to_string(bound) + " slots");
    out_ << "  " << isrecord << ": " << layout_.format(rec->data(), static_cast<int>(rec->size())) << "\n";
  }
  out_ << echo_ << ": " << count << " records\n";
  return true;
}

bool isamshell::cmdDelCurr(const std::string&, const words&) {
  status(isdelcurr(handle_), false);
  return true;
}

// Hands the whole buffer to the engine, including fields left from earlier commands. The chain
// ends in isdelete, so a new word sent here without its own branch would delete a record.
bool isamshell::cmdWrite(const std::string& verb, const words& args) {
  long n = 0;
  size_t from = 0;
  // Only rewrec has a record number before the fields; `from` steps over it so that it isn't
  // parsed as a field word.
  if (verb == "rewrec") {
    if (args.empty() || !integer(args[0], &n)) return fail("usage: rewrec N [FIELD=VALUE...]");
    from = 1;
  }
  std::vector<char>* rec = nullptr;
  if (!record(args, from, &rec)) return false;
  const char* r = rec->data();
  int rc;
  if (verb == "write") rc = iswrite(handle_, r);
  else if (verb == "writelock") rc = iswritelock(handle_, r);
  else if (verb == "wrcurr") rc = iswrcurr(handle_, r);
  else if (verb == "rewrite") rc = isrewrite(handle_, r);
  else if (verb == "rewcurr") rc = isrewcurr(handle_, r);
  else if (verb == "rewcurrnext") rc = isrewcurrnext(handle_, r);
  else if (verb == "rewrec") rc = isrewrec(handle_, static_cast<int32_t>(n), r);
  else rc = isdelete(handle_, r);
  status(rc, false);
  return true;
}
