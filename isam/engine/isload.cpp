// Loading a fresh table: keys into the trees' node buffers and slots into
// a buffer of the data file, both written at the end.
#include "isam/engine/isload.h"

#include "isam/btree/isbe.h"
#include "isam/engine/isfree.h"
#include "isam/engine/ispath.h"
#include "isam/engine/isrw.h"
#include "isam/file/isframe.h"
#include "isam/file/issystem.h"

#include <cstring>
#include <vector>

namespace {

// Slots gathered before a transfer of the data file.
constexpr size_t kBlockBytes = 256 * 1024;

}  // namespace

// Requires a table with no slots yet, used or free, because the slots are written from offset 0 in
// the order next supplies the records.
void isload_records(isfile* f, const isloadnext& next) {
  if (f->slotfree.highestnum != 0 || f->slotfree.headnode != 0 || !isrw_hasdata(f))
    isentry_fail(f, "ISLOAD", 10);
  isfilestore st(f);
  const size_t slotlen = static_cast<size_t>(f->slotlen);
  std::vector<std::vector<uint8_t>> blocks(1);
  uint8_t key[ISKEY_MAXLEN];
  const char* record = nullptr;
  int32_t mask = 0;
  while (next(&record, &mask)) {
    const int32_t n = isfree_pop(f, ISF_SLOTS);
    for (int i = 0; i < f->nindexes; ++i) {
      // A set bit i keeps the record out of index i: mask 5 skips indexes 0 and 2. Indexes from 32
      // on have no bit, and the bound also avoids an undefined shift.
      if (i < 32 && ((mask >> i) & 1)) continue;
      iscursor* c = f->cursors[i];
      c->comparelen = c->key->keylen;
      iskey_build(c, key, reinterpret_cast<const uint8_t*>(record));
      if (!iskey_isnull(c, key)) isgrow_insert(st, c, key, n);
    }
    // A slot is never split between blocks: with 100-byte slots a block ends at 262100 bytes. A
    // slot larger than the limit gets a block of its own.
    if (blocks.back().size() + slotlen > kBlockBytes) blocks.emplace_back();
    std::vector<uint8_t>& b = blocks.back();
    const size_t at = b.size();
    b.resize(at + slotlen, 0);
    std::memcpy(b.data() + at, record, static_cast<size_t>(f->reclen));
    b[at + static_cast<size_t>(f->reclen)] = ISSLOT_LIVE;
    if (f->masked()) isbe_put4(static_cast<uint32_t>(mask), b.data() + at + slotlen - 4);
  }
  // The blocks go out back to back before the index flush, so no node flushed below names a slot
  // still missing from the data file.
  int64_t offset = 0;
  for (const std::vector<uint8_t>& b : blocks) {
    if (b.empty()) continue;
    issystem_write(f, ISK_DAT, b.data(), b.size(), offset);
    offset += static_cast<int64_t>(b.size());
  }
  f->recnum = f->slotfree.highestnum;
  isrw_flushindexes(f);
  isrw_flushfree(f);
}
