// Stand-in for the key-description check while the key unit is absent.
#include "isam/stub/iskeystub.h"

#include "isam/isinternal.h"

bool iskd_check(int32_t reclen, const isamKey* key) {
  if (key->nparts == 0) return true;
  if (key->nparts < 0 || key->nparts > ISKEY_MAXPARTS || key->flags < 0 || key->flags >= 0x40)
    return false;
  int total = 0;
  for (int i = 0; i < key->nparts; ++i) {
    const iskeypart& p = key->parts[i];
    if (p.start < 0 || p.length < 0 || (reclen && p.start + p.length > reclen)) return false;
    total += p.length;
  }
  return total <= 256;
}
