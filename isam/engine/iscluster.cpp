// Whole-table copies: an empty table with the indexes of another
// (isbuildlike), the records of one table copied into another in the order
// of an index (iscopyrecs), and clustering, which rebuilds a table in the
// order of an index through a temporary table (iscluster).
//
// A copy is built under a temporary name and takes its own name only when
// complete, so that a copy cut short is never found under that name; a
// temporary table already there (left by a crash) is neither built over
// (building never replaces a file) nor taken for the copy. iscopyrecs
// writes each record as iswrite does (isam/engine/iswrite.h), all of them
// in one change of the target: failed or cut short, the target is left as
// it was (isam/file/isjournal.h). A cluster loads its
// temporary table in one change (isam/engine/isload.h) and swaps it in
// (isadmin_swap).
#include "isam/btree/iskey.h"
#include "isam/engine/isapi.h"
#include "isam/engine/iskd.h"
#include "isam/engine/isload.h"
#include "isam/engine/isrw.h"
#include "isam/engine/isseek.h"
#include "isam/engine/iswrite.h"
#include "isam/file/isdata.h"
#include "isam/file/islock.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What an empty copy of a table needs: its record length, its mode and its
// indexes in order (the first one none for a table without primary key
// and without indexes).
struct shape {
  int reclen = 0;
  int32_t mode = 0;
  std::vector<isamKey> keys;
};

void takeShape(isfile* f, shape* out) {
  // Variable-length tables cannot be opened again under the copy's name.
  if (f->maxlen != 0 || (f->openmode & ISVARLEN)) isentry_raise(f, ISEBADARG, 0);
  islock_hdrshared(f);
  isentry_refresh(f);
  out->reclen = f->reclen;
  out->mode = f->openmode & ~(ISVARLEN | ISVARFLAG);
  out->keys.clear();
  for (int i = 0; i < f->nindexes; ++i) out->keys.push_back(*f->cursors[i]->key);
  if (out->keys.empty()) out->keys.push_back(isamKey{});
  islock_hdrrelease(f);
}

int nameFailure(int err, int io) {
  iserror = err;
  isioerror = io;
  return -1;
}

// Closes a structure (none: already closed) and erases its table, keeping
// errno and isadmin_failio.
void dropTable(isfile* f, const std::string& name) {
  const int err = errno, io = isadmin_failio;
  if (f) isadmin_close(f);
  if (isadmin_erase(name.c_str())) isadmin_droplock(name);
  errno = err;
  isadmin_failio = io;
}

// Builds an empty table of the shape under name, held alone while its
// further indexes are added; the open structure, or none with errno (and
// isadmin_failio) set and nothing left under name.
isfile* buildShape(const shape& s, const std::string& name) {
  const int32_t mode = ISINOUT | ISEXCLLOCK | (s.mode & (ISMASKED | ISNOLOCK));
  isfile* f = isadmin_build(name.c_str(), s.reclen, 0, &s.keys[0], mode);
  if (!f) return nullptr;
  for (size_t i = 1; i < s.keys.size(); ++i) {
    if (isaddindex(f->handleslot - 1, &s.keys[i]) == 0) continue;
    errno = iserror;
    isadmin_failio = isioerror;
    dropTable(f, name);
    return nullptr;
  }
  return f;
}

// ------------------------------------------------------------ copying
// The records of a source table in the order of its current index (or of
// the index key describes, which becomes current; physical order for a
// description without parts), each with its mask.
// REQUIRES: inside a read frame, header lock held.
class sourceOrder {
 public:
  sourceOrder(isfile* s, const isamKey* key) : s_(s) {
    if (!isrw_hasdata(s)) isentry_raise(s, ISEBADARG, 0);
    if (key) {
      const int i = iskd_find(s, key);
      if (i < 0) isentry_raise(s, ISEBADKEY, 0);
      s->curindex = i;
    }
    physical_ = isrw_cursor(s) == nullptr;
  }
  bool next(const char** record, int32_t* mask) {
    if (!isseek(s_, nullptr, started_ ? ISNEXT : ISFIRST)) return false;
    started_ = true;
    if (!physical_) isdata_read(s_, nullptr, isrw_current(s_));
    *record = reinterpret_cast<const char*>(s_->recbuf.data());
    *mask = s_->masked() ? isrw_slotmask(s_) : 0;
    return true;
  }

 private:
  isfile* s_;
  bool physical_ = false;
  bool started_ = false;
};

// Runs body in a read frame on s and, inside it, a write frame on t, with
// both header locks held (shared on s, exclusive on t) and both headers
// up to date. False when either failed; *failed is the table that did.
template <class Body>
bool inBothFrames(isfile* t, isfile* s, isfile** failed, Body&& body) {
  bool tok = true;
  const bool sok = isentry_run(s, ISC_READ, [&] {
    // Onto itself a copy would read what it writes.
    if (isadmin_shared(s) == isadmin_shared(t)) isentry_raise(s, ISEBADARG, 0);
    tok = isentry_run(t, ISC_WRITE, [&] {
      if (!isrw_hasdata(t) || t->reclen != s->reclen) isentry_raise(t, ISEBADARG, 0);
      islock_hdrshared(s);
      isentry_refresh(s);
      islock_hdrexcl(t);
      isentry_refresh(t);
      body();
      islock_hdrrelease(t);
      islock_hdrrelease(s);
    });
  });
  const bool sourceFailed = !sok || s->errnum != 0;
  *failed = sourceFailed ? s : !tok ? t : nullptr;
  return *failed == nullptr;
}

}  // namespace

int iscopyrecs(int target, int source, const isamKey* key) noexcept {
  return isguard([&] {
    isfile* t = isfromhandle(target);
    isfile* s = t ? isfromhandle(source) : nullptr;
    if (!t || !s) return -1;
    isfile* failed = nullptr;
    // The target's own mask, the one its caller set, outlasts the copy.
    const int32_t ownMask = t->exclmask;
    const bool ok = inBothFrames(t, s, &failed, [&] {
      sourceOrder order(s, key);
      const char* record = nullptr;
      int32_t mask = 0;
      try {
        while (order.next(&record, &mask)) {
          // The source's mask says which of the target's indexes take the
          // record when the target has masks to store it in; a target
          // without them files every record in every index.
          if (s->masked() && t->masked()) t->exclmask = mask;
          iswrite_data(t, record);
        }
      } catch (const israise& r) {
        // A source that fails part of the way takes back what the copy
        // wrote so far, as a failing target does.
        if (r.file != s) throw;
        isentry_abandon(t, s->errnum, s->ioerr);
        throw;
      }
    });
    t->exclmask = ownMask;
    return isfinish(ok ? s : failed, ok);
  });
}

namespace {

// Loads the empty table t with the records of s in the order of key (none:
// s's current index); false with the failing table's status.
bool loadCopy(isfile* t, isfile* s, const isamKey* key) {
  isfile* failed = nullptr;
  if (inBothFrames(t, s, &failed, [&] {
        sourceOrder order(s, key);
        isload_records(t, [&](const char** record, int32_t* mask) { return order.next(record, mask); });
      }))
    return true;
  iserror = failed->errnum;
  isioerror = failed->ioerr;
  return false;
}

}  // namespace

// ------------------------------------------------------------ building
int isbuildlike(int h, const char* newname) noexcept {
  return isguard([&] {
    isfile* f = isfromhandle(h);
    if (!f) return -1;
    shape s;
    if (!isentry_run(f, ISC_SETTING, [&] {
          if (!newname || !*newname) isentry_raise(f, ISEBADARG, 0);
          takeShape(f, &s);
        }))
      return isfinish(f, false);
    const std::string name = newname;
    const std::string temp = isadmin_tempname(name, "isb");
    isfile* copy = buildShape(s, temp);
    if (!copy) return nameFailure(errno, isadmin_failio);
    if (!isadmin_close(copy)) {
      dropTable(nullptr, temp);
      return nameFailure(errno, isadmin_failio);
    }
    if (!isadmin_rename(temp.c_str(), name.c_str())) {
      dropTable(nullptr, temp);
      return nameFailure(errno, isadmin_failio);
    }
    isadmin_droplock(temp);
    copy = isadmin_open(name.c_str(), s.mode);
    if (!copy) return nameFailure(errno, isadmin_failio);
    isrecord = copy->recnum;
    islength = copy->reclenstat;
    iserror = isioerror = 0;
    return copy->handleslot - 1;
  });
}

// ------------------------------------------------------------ clustering
int iscluster(int h, const isamKey* key) noexcept {
  return isguard([&] {
    isfile* f = isfromhandle(h);
    if (!f) return -1;
    // Refusals leave the handle as it is.
    if (!isrw_hasdata(f) || !f->exclusive()) {
      errno = isrw_hasdata(f) ? ISENOTEXCL : ISEBADARG;
      return nameFailure(errno, 0);
    }
    shape s;
    if (!isentry_run(f, ISC_SETTING, [&] { takeShape(f, &s); })) return isfinish(f, false);
    const std::string name = f->tablename;
    const std::string temp = isadmin_tempname(name, "ist");
    isfile* copy = buildShape(s, temp);
    if (!copy) return nameFailure(errno, isadmin_failio);
    if (!loadCopy(copy, f, key)) {
      const int err = iserror, io = isioerror;
      dropTable(copy, temp);
      return nameFailure(err, io);
    }
    if (!isadmin_close(copy)) {
      dropTable(nullptr, temp);
      return nameFailure(errno, isadmin_failio);
    }
    if (!isadmin_close(f)) {
      const int err = errno, io = isadmin_failio;
      dropTable(nullptr, temp);
      return nameFailure(err, io);
    }
    bool swapped = false;
    isfile* n = isadmin_swap(name, temp, s.mode, &swapped);
    if (!swapped) {
      const int err = errno, io = isadmin_failio;
      dropTable(nullptr, temp);
      // The original, open again, keeps the caller's handle.
      if (n) isadmin_moveto(n, h);
      return nameFailure(err, io);
    }
    isadmin_droplock(temp);
    if (!n) return nameFailure(errno, isadmin_failio);
    isrecord = n->recnum;
    islength = n->reclenstat;
    iserror = isioerror = 0;
    return n->handleslot - 1;
  });
}
