// Public path of isam/file/issystem.h: the OS names of a table's files
// (issystem_path) and the fault seam of test builds.
#pragma once

#include "isam/file/issystem.h"
