// Node transfers of the index file.
#include "isam/file/isidxio.h"

#include "isam/file/ischange.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/issystem.h"

namespace {

void checkNode(isfile* f, int32_t n) {
  // Node numbers come from the file (links, roots, list entries).
  if (n < 1 || n > f->nodefree.highestnum) isentry_corrupt(f, "ISIDXIO", 220);
}

// Widened before the multiplication, so offsets past 2 GB do not overflow; with 1024-byte nodes,
// node 3 lies at 2048.
int64_t nodeOffset(const isfile* f, int32_t n) { return int64_t(n - 1) * f->nodesize; }

}  // namespace

void isidxio_read(isfile* f, uint8_t* buffer, int32_t n) {
  checkNode(f, n);
  issystem_read(f, ISK_IDX, buffer, static_cast<size_t>(f->nodesize), nodeOffset(f, n));
  ischange_check(f);
}

void isidxio_write(isfile* f, const uint8_t* buffer, int32_t n) {
  // A node added at the end must be counted in nodefree.highestnum before it is written, or this
  // raises 105.
  checkNode(f, n);
  issystem_write(f, ISK_IDX, buffer, static_cast<size_t>(f->nodesize), nodeOffset(f, n));
}

// Changes only the buffer; with 1024-byte nodes it sets bytes 1021 and 1022 and leaves the last
// byte, 1023, alone.
void isidxio_mark(isfile* f, uint8_t* buffer, uint8_t first, uint8_t second) {
  buffer[f->nodesize - 3] = first;
  buffer[f->nodesize - 2] = second;
}
