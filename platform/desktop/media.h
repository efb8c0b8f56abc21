// The medium a path lies on: whether the program runs from a CD-ROM.
//
// A CD-ROM is a mount of type iso9660 or udf. The mount that holds a path
// is the one with the longest mount point that is a leading part of the
// path's real location (a later mount over the same point hides an earlier
// one).
#pragma once

#include <optional>
#include <string>

namespace plat {

// The file-system type of the mount holding the absolute host path, from
// the text of a mountinfo file; empty when no line matches.
std::string MountFsType(const std::string& mountinfo, const std::string& hostPath);
bool IsCdromFsType(const std::string& fsType);

// Whether the DOS-form path lies on a CD-ROM (this process's mount table).
// An answer set with SetCdromAnswer replaces the look-up.
bool IsOnCdrom(const std::string& dosPath);
// std::nullopt: back to the mount table.
void SetCdromAnswer(std::optional<bool> answer);

}  // namespace plat
