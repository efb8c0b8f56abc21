// Public path of isam/btree/iskey.h.
#pragma once

#include "isam/btree/iskey.h"
