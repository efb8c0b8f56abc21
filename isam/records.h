// Public path of isam/table/records.h.
#pragma once

#include "isam/table/records.h"
