// The few registry values the program reads, as a small read-only table.
//
// The table names the programs that open a mail to an address and a web
// page: mail through xdg-email, web pages through xdg-open, both written
// as commands with a "%1" placeholder the way the program expects them.
// There is no system-information program, so its path is absent.
//
// The table can be replaced by a file (for tests, or a site that wants
// other programs): the file named by the environment variable
// TOLMIX_REGISTRY is read at the first query, and LoadRegistryFile reads
// one at any time. File format, one item a line:
//   ; comment             (also "#"; empty lines are skipped)
//   [HKEY_CLASSES_ROOT\mailto\shell\open\command]    a key
//   @="xdg-email" %1      the key's default value (the rest of the line)
//   Path=/opt/info        a named value
// Roots: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE. Key and
// value names are matched without regard to case; a leading "\" of a key
// is ignored.
#pragma once

#include <string>

namespace plat {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine };

// Whether the key exists.
bool RegKeyExists(RegRoot root, const std::string& key);
// The value `name` of the key ("" for its default value) into *value.
// False when the key or the value does not exist (*value is then empty).
bool RegQueryString(RegRoot root, const std::string& key, const std::string& name,
                    std::string* value);

// Replaces the table by the one in the file at a host path. On an
// unreadable or malformed file returns false, keeps the table in use and
// says why in *error ("<file>:<line>: error: <reason>").
bool LoadRegistryFile(const std::string& hostPath, std::string* error);
// Back to the built-in table (TOLMIX_REGISTRY is not read again).
void ResetRegistry();

}  // namespace plat
