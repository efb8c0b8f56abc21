// Public path of isam/file/issystem.h: the OS names of a table's files
// (issystem_path), the opener that confines the engine to a directory
// (issystem_setopener) and the fault seam of test builds.
#pragma once

#include "isam/file/issystem.h"
