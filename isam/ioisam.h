// Public path of isam/table/ioisam.h.
#pragma once

#include "isam/table/ioisam.h"
