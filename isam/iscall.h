// Public path of isam/table/iscall.h.
#pragma once

#include "isam/table/iscall.h"
