// Names that content and configuration put into paths.
#pragma once

#include <string>

// Whether a name can be one component of a path as it stands: not empty,
// not "." or "..", and without a path separator, a drive colon or a
// control character.
bool IsPlainName(const std::string& name);
