// Slot transfers of the data file.
#include "isam/file/isdata.h"

#include "isam/btree/isbe.h"
#include "isam/file/ischange.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/issystem.h"

#include <cstring>

namespace {

// Moves whole slots between the data file and the handle's record buffer, and reads or sets a
// slot's marker byte alone. Slots count from 1, and the marker follows the reclen record bytes.
// Reads check the change counter before using what they fetched.
constexpr uint8_t kLive = 0x0A;
constexpr uint8_t kDeleted = 0x00;

void checkSlot(isfile* f, int32_t n) {
  if (f->datfd < 0 || f->reclen == 0) isentry_raise(f, ISEBADARG, 0);
  if (n < 1 || n > f->slotfree.highestnum) isentry_raise(f, ISENOCURR, 0);
  if (f->recbuf.size() != static_cast<size_t>(f->slotlen))
    f->recbuf.assign(static_cast<size_t>(f->slotlen), 0);
}

// Widened before multiplying, so large offsets don't overflow 32 bits; with slotlen 100, slot 3
// starts at 200.
int64_t slotOffset(const isfile* f, int32_t n) { return int64_t(n - 1) * f->slotlen; }

}  // namespace

void isdata_read(isfile* f, char* record, int32_t n) {
  checkSlot(f, n);
  issystem_read(f, ISK_DAT, f->recbuf.data(), f->recbuf.size(), slotOffset(f, n));
  // Throws before the copy: the caller's record stays untouched, though recbuf is already
  // overwritten.
  ischange_check(f);
  if (record) std::memcpy(record, f->recbuf.data(), static_cast<size_t>(f->reclen));
}

void isdata_write(isfile* f, const char* record, int32_t n) {
  checkSlot(f, n);
  uint8_t* s = f->recbuf.data();
  // With a null record, the bytes already in recbuf are written.
  if (record) std::memcpy(s, record, static_cast<size_t>(f->reclen));
  s[f->reclen] = kLive;
  if (f->masked()) isbe_put4(static_cast<uint32_t>(f->exclmask), s + f->slotlen - 4);
  issystem_write(f, ISK_DAT, s, f->recbuf.size(), slotOffset(f, n));
}

bool isdata_isfree(isfile* f, int32_t n) {
  checkSlot(f, n);
  uint8_t marker;
  issystem_read(f, ISK_DAT, &marker, 1, slotOffset(f, n) + f->reclen);
  ischange_check(f);
  return marker == kDeleted;
}

// Writes the marker only; the record bytes and any stored mask stay in the slot.
void isdata_clear(isfile* f, int32_t n) {
  checkSlot(f, n);
  const uint8_t marker = kDeleted;
  issystem_write(f, ISK_DAT, &marker, 1, slotOffset(f, n) + f->reclen);
}
