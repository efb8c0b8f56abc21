// Public path of isam/client/rmisam.h.
#pragma once

#include "isam/client/rmisam.h"
