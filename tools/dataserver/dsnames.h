// Which file of the server's directory a request's name stands for.
//
// A client names files by its own paths: a bare name ("USERS.dat") or a
// path under the placeholder drive "?:" ("?:\C:\DATA\P\FR\SCO001.002"). Only
// the last component selects the file; the rest is the client's view and is
// ignored, but a ".." anywhere, a host or drive-rooted path, or a name
// outside the short list below is refused. Tables are GROUP and USERS with
// their index and data files (never their lock or link files); the score
// and history files are those of the identified learner only.
#pragma once

#include <cstdint>
#include <string>

namespace ds {

enum class NameKind {
  Refused,
  Table,        // "GROUP" or "USERS": the table itself (open)
  TableFile,    // its .idx or .dat file (download)
  LearnerFile,  // SCOuuu.ggg or HSTuuu.ggg of the identified learner
};

struct Learner {
  int32_t groupId = -1;
  int32_t userId = -1;
};

struct ResolvedName {
  NameKind kind = NameKind::Refused;
  std::string table;   // "GROUP" or "USERS" for tables and their files
  std::string file;    // the file's name in the server's directory
};

// `who` is null before an identification.
ResolvedName ResolveName(const std::string& name, const Learner* who);

// Whether a stored group or learner name (a text field of `size` bytes)
// is the one an identification gives. An identification field holds 20
// characters: a name given with all 20 also matches a longer stored name
// that begins with them (the caller then makes sure only one does).
bool IdentNameMatches(const char* field, size_t size, const std::string& name);

// The names of a learner's score and history files.
std::string ScoreFileName(const Learner& who);
std::string HistoryFileName(const Learner& who);

}  // namespace ds
