// Stand-in for the node caches while the B-tree unit is absent.
#include "isam/isinternal.h"

void ispath_drop(isfile*, int) {}
void ispath_flush(isfile*, int) {}
