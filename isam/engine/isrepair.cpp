// Rebuilding a table from its data slots: the damaged table is read as
// files (its header's layout, its key descriptions, its slots), never
// through its trees or free lists; a fresh table built under a temporary
// name takes every live record and then the table's name.
#include "isam/engine/isrepair.h"

#include "isam/engine/isapi.h"
#include "isam/engine/isheader.h"
#include "isam/engine/iskd.h"
#include "isam/engine/isload.h"
#include "isam/engine/isrw.h"
#include "isam/file/issystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace {

// What the rebuild takes from the damaged table.
struct source {
  int reclen = 0;
  int slotlen = 0;
  bool masked = false;
  int32_t uniqueid = 0;
  uint8_t userarea[10] = {};
  std::vector<isamKey> keys;
};

int failure(int err, int io) {
  iserror = err;
  isioerror = io;
  return -1;
}

// Opens the table alone as files and reads its layout; none with errno set.
isfile* openDamaged(const char* name, source* out) {
  isfile* f = isadmin_openbare(name);
  if (!f) return nullptr;
  // The bare open closed the files again; they are opened here for reading.
  bool ok = isentry_run(f, ISC_ADMIN, [&] {
    issystem_open(f, ISK_IDX, f->tablename);
    isheader_readlayout(f);
    // Variable-length tables are not opened by the engine; an index-only
    // table has no slots to rebuild from.
    if (f->maxlen != 0 || f->reclen == 0) isentry_raise(f, ISEBADARG, 0);
    issystem_open(f, ISK_DAT, f->tablename);
    iskd_list(f, &out->keys);
    if (out->keys.empty()) isentry_raise(f, ISEBADFILE, 0);
    for (size_t i = 1; i < out->keys.size(); ++i)
      if (out->keys[i].nparts == 0) isentry_raise(f, ISEBADFILE, 0);
    out->reclen = f->reclen;
    out->masked = f->masked();
    out->slotlen = f->reclen + 1 + (out->masked ? 4 : 0);
    out->uniqueid = f->uniqueid;
    std::memcpy(out->userarea, f->hdrbuf.data() + f->nodesize - 16, 10);
  });
  if (ok) return f;
  errno = f->errnum;
  isadmin_failio = f->ioerr;
  isadmin_closebare(f);
  return nullptr;
}

// True when the record's key in an index without duplicates that takes it
// is one an earlier record holds; else the record's keys are noted.
bool repeats(isfile* t, const uint8_t* record, int32_t mask, std::vector<std::set<std::string>>* seen) {
  uint8_t key[ISKEY_MAXLEN];
  std::vector<std::pair<size_t, std::string>> keys;
  for (int i = 0; i < t->nindexes; ++i) {
    iscursor* c = t->cursors[i];
    if ((c->key->flags & ISKEY_DUPS) || (i < 32 && ((mask >> i) & 1))) continue;
    c->comparelen = c->key->keylen;
    iskey_build(c, key, record);
    if (iskey_isnull(c, key)) continue;
    std::string k(reinterpret_cast<const char*>(key), static_cast<size_t>(c->key->keylen));
    if ((*seen)[static_cast<size_t>(i)].count(k)) return true;
    keys.emplace_back(static_cast<size_t>(i), std::move(k));
  }
  for (auto& k : keys) (*seen)[k.first].insert(std::move(k.second));
  return false;
}

// Loads every live slot of f into the fresh table t; false with the
// failure in errno and isadmin_failio. A record whose key an earlier one
// already holds in an index without duplicates is left out.
bool copySlots(isfile* f, const source& s, isfile* t, isrepairreport* r) {
  std::vector<uint8_t> slot(static_cast<size_t>(s.slotlen));
  std::vector<std::set<std::string>> seen(static_cast<size_t>(t->nindexes));
  bool tok = true;
  const bool fok = isentry_run(f, ISC_ADMIN, [&] {
    // A data file of part of a slot more tells of a record length or
    // flags the header no longer gives right.
    const int64_t size = issystem_size(f, ISK_DAT);
    if (size % s.slotlen != 0) isentry_raise(f, ISEBADFILE, 0);
    const int64_t slots = size / s.slotlen;
    r->slots = static_cast<int32_t>(slots < INT32_MAX ? slots : INT32_MAX);
    int32_t n = 0;
    tok = isentry_run(t, ISC_WRITE, [&] {
      isload_records(t, [&](const char** record, int32_t* mask) {
        while (n < r->slots) {
          ++n;
          issystem_read(f, ISK_DAT, slot.data(), slot.size(), static_cast<int64_t>(n - 1) * s.slotlen);
          if (slot[static_cast<size_t>(s.reclen)] != ISSLOT_LIVE) continue;
          ++r->live;
          *mask = s.masked ? static_cast<int32_t>(isbe_get4(slot.data() + s.slotlen - 4)) : 0;
          if (repeats(t, slot.data(), *mask, &seen)) {
            char line[96];
            std::snprintf(line, sizeof line, "slot %d: its key repeats in an index without duplicates",
                          static_cast<int>(n));
            r->dropped.push_back(line);
            continue;
          }
          ++r->kept;
          *record = reinterpret_cast<const char*>(slot.data());
          return true;
        }
        return false;
      });
    });
  });
  if (fok && tok && f->errnum == 0) return true;
  isfile* failed = !fok || f->errnum != 0 ? f : t;
  errno = failed->errnum;
  isadmin_failio = failed->ioerr;
  return false;
}

// Builds the fresh table under temp; its handle, or -1 with errno set and
// nothing left under temp (a table already there is not touched).
int buildFresh(const source& s, const std::string& temp) {
  const int32_t mode = ISINOUT | ISEXCLLOCK | (s.masked ? ISMASKED : 0);
  isfile* t = isadmin_build(temp.c_str(), s.reclen, 0, &s.keys[0], mode);
  if (!t) return -1;
  const int h = t->handleslot - 1;
  bool ok = true;
  for (size_t i = 1; ok && i < s.keys.size(); ++i) ok = isaddindex(h, &s.keys[i]) == 0;
  uint8_t area[10];
  std::memcpy(area, s.userarea, sizeof area);
  if (ok) ok = issetunique(h, s.uniqueid) == 0;
  if (ok && !isheader_userarea(t, 1, area)) {
    ok = false;
    iserror = t->errnum;
    isioerror = t->ioerr;
  }
  if (ok) return h;
  const int err = iserror, io = isioerror;
  isclose(h);
  if (iserase(temp.c_str()) == 0) isadmin_droplock(temp);
  errno = err;
  isadmin_failio = io;
  return -1;
}

}  // namespace

int isrepair(const char* name, isrepairreport* report) noexcept {
  isrepairreport local;
  isrepairreport* r = report ? report : &local;
  *r = isrepairreport{};
  return isguard([&] {
    source s;
    isfile* f = openDamaged(name, &s);
    if (!f) return failure(errno, isadmin_failio);
    const std::string table = f->tablename;
    const std::string temp = isadmin_tempname(table, "isr");
    const int h = buildFresh(s, temp);
    bool ok = h >= 0 && copySlots(f, s, ishandlefile(h), r);
    if (ok && isclose(h) != 0) {
      ok = false;
      errno = iserror;
      isadmin_failio = isioerror;
    }
    const int err = errno, io = isadmin_failio;
    isadmin_closebare(f);
    if (!ok) {
      // The table stays as it was; the fresh one goes.
      if (h >= 0) {
        isclose(h);
        if (iserase(temp.c_str()) == 0) isadmin_droplock(temp);
      }
      return failure(err, io);
    }
    r->indexes = static_cast<int32_t>(s.keys.size()) - (s.keys[0].nparts == 0 ? 1 : 0);
    bool swapped = false;
    isfile* n = isadmin_swap(table, temp, ISINOUT | ISEXCLLOCK, &swapped);
    const int serr = errno, sio = isadmin_failio;
    if (n) isadmin_close(n);
    if (!swapped) {
      if (iserase(temp.c_str()) == 0) isadmin_droplock(temp);
      return failure(serr, sio);
    }
    isadmin_droplock(temp);
    iserror = isioerror = 0;
    return 0;
  });
}
