// Public path of isam/client/rmrequest.h.
#pragma once

#include "isam/client/rmrequest.h"
