// DOS-form paths inside the program, host paths at the file system.
//
// The program keeps every path as a DOS-form string: '\' separators, an
// optional drive letter, any letter case. Such a string is turned into a
// host path only where a file is touched (opened, tested, created, removed):
//   1. '/' is read as '\', and '.' and '..' components are folded as text,
//      so "MSG\FR\COMMON.MSG\..\EN\COMMON.MSG" names "MSG\EN\COMMON.MSG";
//   2. the drive letter is looked up in the drive table (a rooted path
//      without a drive uses the default drive); a relative path stays
//      relative to the working directory;
//   3. each component that exists on disk is matched without regard to
//      case; a component that does not exist keeps the case it was given.
#pragma once

#include <string>

namespace plat {

// Step 1 alone: separators folded to '\', '.' and '..' resolved as text.
// A '..' above the root of a rooted path is dropped; in a relative path it
// is kept. The drive prefix ("C:") is kept as given.
std::string NormalizeDos(const std::string& dosPath);

// The host path for a DOS-form path (steps 1 to 3). A path that exists as
// given costs one look at the file system.
std::string HostPath(const std::string& dosPath);

// Opens the file of a DOS-form path (open(2) flags and mode), as
// open(HostPath(dosPath)) would: the path as given is tried first, so a
// file that exists under its given name costs one call. -1 with errno set.
int OpenHost(const std::string& dosPath, int flags, unsigned mode = 0666);

// While one lives on a thread, HostPath on that thread reads each
// directory's listing at most once and looks at each directory it passes
// only once: for a call that maps several names in one directory (a table's
// files and the link files looked for beside them). Scopes nest. A file
// made or renamed meanwhile in such a directory may be missed by a
// case-blind match; an exact name is always found.
class HostPathScope {
 public:
  HostPathScope();
  ~HostPathScope();
  HostPathScope(const HostPathScope&) = delete;
  HostPathScope& operator=(const HostPathScope&) = delete;
};

// The DOS-form path of a host path: an absolute host path is shown on the
// drive whose root is its longest prefix; a relative one keeps its form
// with '\' separators.
std::string DosPath(const std::string& hostPath);

// The parts of a DOS-form path, as the C run-time's path splitting gives
// them: drive ("C:" or empty), directory with its trailing separator
// ("\A\B\" or empty), file name, and extension from the last '.' of the
// file name, dot included (empty when the name has none). '/' counts as a
// separator too. Concatenated, the parts give the path back.
struct DosParts {
  std::string drive, dir, name, ext;
};
DosParts SplitDos(const std::string& dosPath);

// The drive table. By default it holds one drive, C:, rooted at "/".
void SetDrive(char letter, const std::string& hostRoot);
void RemoveDrive(char letter);
void ResetDrives();                 // back to the default table
char DefaultDrive();                // the drive a rooted path without letter uses

// The running program's own path in DOS form (for example
// "C:\OPT\TOLMIX\TOLMIX"). Read from /proc/self/exe unless a test set it.
std::string ProgramPath();
void SetProgramPath(const std::string& dosPath);   // empty: back to /proc/self/exe

}  // namespace plat
