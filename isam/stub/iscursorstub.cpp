// Stand-in for freeing the cursors while the key unit is absent.
#include "isam/isinternal.h"

void iscursor_drop(isfile* f, int) { f->nindexes = 0; }
