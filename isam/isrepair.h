// Public path of isam/engine/isrepair.h.
#pragma once

#include "isam/engine/isrepair.h"
