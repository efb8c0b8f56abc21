// Public path of isam/engine/ischeck.h.
#pragma once

#include "isam/engine/ischeck.h"
