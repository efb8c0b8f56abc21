// The rollback journal: staged writes, the journal record, commit,
// rollback and recovery (isam/file/isjournal.h; the format is in
// isam/README.md).
#include "isam/file/isjournal.h"

#include "isam/btree/isbe.h"
#include "isam/file/ischange.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"
#include "isam/file/ismap.h"
#include "isam/file/issystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kMagic[4] = {'T', 'J', 'N', 'L'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderLen = 64;   // the journal header
constexpr size_t kImageHead = 16;   // kind, 3 unused, length, offset
constexpr size_t kMapLen = 4096;
// The part of the journal a record is written to through a mapping.
constexpr size_t kRecordMapLen = 64 * 1024;
// The header's generation (4 bytes at byte 41 of the index file): every
// change writes the header with a new one.
constexpr size_t kGenerationAt = 41;
// Journal header flag: the change is done once the index file's header no
// longer holds the generation it had before (bytes 36-39).
constexpr uint32_t kDoneByGeneration = 1;

bool syncOn = false;

// I/O errors of the journal are reported as the index file's: the journal
// is the index side's companion, and the error codes name only the table's
// own file kinds.
constexpr int kJournalKind = ISK_IDX;

// One staged region: a node of the index file (nodesize bytes) or a slot of
// the data file (slotlen bytes), as the change leaves it, with the bytes it
// held before (only those the file had) and the part the change wrote.
struct Page {
  std::vector<uint8_t> after;
  std::vector<uint8_t> before;
  uint32_t lo = 0, hi = 0;   // written part: [lo, hi)
};

int slotOf(int kind) { return kind == ISK_IDX ? 0 : 1; }

// (kind, offset) of a node or slot.
struct PlaceHash {
  size_t operator()(const std::pair<int, int64_t>& k) const {
    return std::hash<int64_t>()(k.second * 4 + k.first);
  }
};

}  // namespace

struct isjournal {
  int fd = -1;
  const uint8_t* map = nullptr;
  const uint8_t* idxmap = nullptr;   // the index file's header, mapped
  // The journal's first kRecordMapLen bytes, mapped writable once the file
  // holds them: a record that fits goes there without a system call.
  uint8_t* wmap = nullptr;
  bool wmapTried = false;
  // What the files hold, as last read or written by this process: whole
  // nodes and slots, and the file sizes. It stands in for the reads of
  // before-images only while the header read under the lock held for the
  // change matched its own copy of the header (validated), or the table is
  // held alone: every change of anyone writes the header.
  std::unordered_map<std::pair<int, int64_t>, std::vector<uint8_t>, PlaceHash> known;
  std::vector<std::vector<uint8_t>> spare;   // buffers to use again
  std::vector<uint8_t> recordbuf, runbuf;    // a commit's record and writes
  int64_t knownSize[2] = {-1, -1};
  bool validated = false;
  // Pages of the file are read through its mapping: only the header is
  // noted after a change.
  bool viewed[2] = {false, false};
  std::map<std::pair<int, int64_t>, Page> pages;   // by (kind, page offset)
  int64_t size[2] = {-1, -1};    // file sizes before the change, where known
  int64_t end[2] = {-1, -1};     // end of the staged writes per file
  uint32_t unit[2] = {0, 0};

  ~isjournal() {
    if (map) ::munmap(const_cast<uint8_t*>(map), kMapLen);
    if (idxmap) ::munmap(const_cast<uint8_t*>(idxmap), kMapLen);
    if (wmap) ::munmap(wmap, kRecordMapLen);
    if (fd >= 0) ::close(fd);
  }
  void forget() {
    known.clear();
    knownSize[0] = knownSize[1] = -1;
    validated = false;
  }
  // A buffer of n bytes, one used before where there is one.
  std::vector<uint8_t> take(size_t n) {
    std::vector<uint8_t> v;
    if (!spare.empty()) {
      size_t i = spare.size() - 1;
      for (size_t k = spare.size(); k-- > 0;)
        if (spare[k].size() == n) {
          i = k;
          break;
        }
      v = std::move(spare[i]);
      spare[i] = std::move(spare.back());
      spare.pop_back();
    }
    v.resize(n);
    return v;
  }
  void give(std::vector<uint8_t>&& v) {
    if (spare.size() < 64 && v.capacity() > 0) spare.push_back(std::move(v));
  }
  void clear() {
    for (auto& [key, p] : pages) {
      give(std::move(p.after));
      give(std::move(p.before));
    }
    pages.clear();
    size[0] = size[1] = -1;
    end[0] = end[1] = -1;
    unit[0] = unit[1] = 0;
  }
};

namespace {

int fdOf(isfile* f, int kind) { return kind == ISK_IDX ? f->idxfd : f->datfd; }

constexpr size_t kKnownMax = 4096;   // nodes and slots kept

bool knownUsable(const isfile* f, const isjournal& j) {
  return j.validated || (f->heldlocks & ISH_OPENEXCL) != 0;
}

void remember(isjournal& j, int kind, int64_t at, const uint8_t* bytes, size_t n) {
  if (j.known.size() >= kKnownMax) {
    // Kept small: the header stays, the rest starts again.
    auto header = j.known.find({ISK_IDX, 0});
    std::vector<uint8_t> h;
    if (header != j.known.end()) h = std::move(header->second);
    j.known.clear();
    if (!h.empty()) j.known[{ISK_IDX, 0}] = std::move(h);
  }
  j.known[{kind, at}].assign(bytes, bytes + n);
}

// The same, taking the bytes over.
void remember(isjournal& j, int kind, int64_t at, std::vector<uint8_t>&& bytes) {
  if (j.known.size() >= kKnownMax) {
    remember(j, kind, at, bytes.data(), bytes.size());
    return;
  }
  std::vector<uint8_t>& slot = j.known[{kind, at}];
  j.give(std::move(slot));
  slot = std::move(bytes);
}

uint64_t checksum(const uint8_t* p, size_t n, uint64_t h = 0x9E3779B97F4A7C15ull) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h ^ (h >> 32);
}

void put8(uint8_t* p, int64_t v) {
  isbe_put4(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32), p);
  isbe_put4(static_cast<uint32_t>(static_cast<uint64_t>(v)), p + 4);
}
uint32_t get4(const uint8_t* p) { return static_cast<uint32_t>(isbe_get4(p)); }
int64_t get8(const uint8_t* p) {
  return static_cast<int64_t>((static_cast<uint64_t>(get4(p)) << 32) | get4(p + 4));
}

bool sync(int fd) { return !syncOn || fd < 0 || ::fdatasync(fd) == 0; }

// The size of an OS file; -1 with errno set.
int64_t sizeOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

// The staged page at page offset at of a file, read in first.
Page& pageAt(isfile* f, isjournal& j, int kind, int64_t at) {
  auto key = std::make_pair(kind, at);
  auto it = j.pages.find(key);
  if (it != j.pages.end()) return it->second;
  const int s = slotOf(kind);
  Page p;
  p.after = j.take(j.unit[s]);
  p.lo = j.unit[s];
  long have = 0;
  const bool usable = knownUsable(f, j);
  if (j.size[s] < 0 && usable && j.knownSize[s] >= 0) j.size[s] = j.knownSize[s];
  auto k = usable ? j.known.find(key) : j.known.end();
  if (const uint8_t* view = (j.size[s] < 0 || at < j.size[s]) && !issystem_readarmed()
                                ? ismap_view(fdOf(f, kind), at, p.after.size())
                                : nullptr) {
    // The whole page, read through the file's mapping: what is known of
    // the file's pages is no longer needed.
    std::memcpy(p.after.data(), view, p.after.size());
    have = static_cast<long>(p.after.size());
    j.viewed[s] = true;
  } else if (k != j.known.end() && k->second.size() == p.after.size()) {
    std::memcpy(p.after.data(), k->second.data(), p.after.size());
    have = static_cast<long>(p.after.size());
  } else if (j.size[s] < 0 || at < j.size[s]) {
    have = issystem_readsome(fdOf(f, kind), p.after.data(), p.after.size(), at);
    if (have < 0) isentry_raise(f, errno, kind + ISO_READ);
    if (static_cast<size_t>(have) < p.after.size() && j.size[s] < 0) {
      j.size[s] = sizeOf(fdOf(f, kind));
      if (j.size[s] < 0) isentry_raise(f, errno, kind + ISO_SEEK);
      j.knownSize[s] = j.size[s];
    }
  }
  if (static_cast<size_t>(have) < p.after.size()) std::memset(p.after.data() + have, 0, p.after.size() - have);
  p.before = j.take(static_cast<size_t>(have));
  if (have > 0) std::memcpy(p.before.data(), p.after.data(), static_cast<size_t>(have));
  return j.pages.emplace(key, std::move(p)).first->second;
}

uint32_t unitOf(isfile* f, isjournal& j, int kind) {
  uint32_t& u = j.unit[slotOf(kind)];
  if (u == 0) {
    int n = kind == ISK_IDX ? f->nodesize : f->slotlen;
    u = static_cast<uint32_t>(n > 0 ? n : IS_NODESIZE);
  }
  return u;
}

// The journal record of the staged change: header and before-images of the
// written parts of every page the file held.
void record(const isjournal& j, uint32_t flags, uint32_t generation, std::vector<uint8_t>& r) {
  size_t total = kHeaderLen;
  for (const auto& [key, p] : j.pages) {
    const uint32_t hi = std::min<uint32_t>(p.hi, static_cast<uint32_t>(p.before.size()));
    if (p.lo < hi) total += kImageHead + (hi - p.lo);
  }
  r.clear();
  r.reserve(total);
  r.resize(kHeaderLen);
  uint32_t count = 0;
  for (const auto& [key, p] : j.pages) {
    const uint32_t hi = std::min<uint32_t>(p.hi, static_cast<uint32_t>(p.before.size()));
    if (p.lo >= hi) continue;
    const size_t at = r.size();
    r.resize(at + kImageHead + (hi - p.lo));
    uint8_t* img = r.data() + at;
    img[0] = static_cast<uint8_t>(key.first);
    isbe_put4(hi - p.lo, img + 4);
    put8(img + 8, key.second + p.lo);
    std::memcpy(img + kImageHead, p.before.data() + p.lo, hi - p.lo);
    ++count;
  }
  uint8_t* h = r.data();
  isbe_put4(kVersion, h + 4);
  isbe_put4(count, h + 8);
  isbe_put4(static_cast<uint32_t>(r.size() - kHeaderLen), h + 12);
  // A file that may grow is cut back to its size; -1: left as it is.
  for (int s : {0, 1}) put8(h + 16 + 8 * s, j.size[s] >= 0 && j.end[s] > j.size[s] ? j.size[s] : -1);
  isbe_put4(flags, h + 32);
  isbe_put4(generation, h + 36);
  put8(h + 40, static_cast<int64_t>(checksum(h + 4, 36, checksum(r.data() + kHeaderLen, r.size() - kHeaderLen))));
  std::memcpy(h, kMagic, 4);
}

// A journal record whose bytes check out (header and body as written).
bool valid(const std::vector<uint8_t>& r) {
  if (r.size() < kHeaderLen || std::memcmp(r.data(), kMagic, 4) != 0) return false;
  const uint8_t* h = r.data();
  if (get4(h + 4) != kVersion || get4(h + 12) != r.size() - kHeaderLen) return false;
  const uint64_t sum = checksum(h + 4, 36, checksum(r.data() + kHeaderLen, r.size() - kHeaderLen));
  if (static_cast<uint64_t>(get8(h + 40)) != sum) return false;
  // Every image inside the body.
  size_t at = kHeaderLen;
  for (uint32_t i = 0, n = get4(h + 8); i < n; ++i) {
    if (at + kImageHead > r.size()) return false;
    const uint32_t len = get4(r.data() + at + 4);
    const int kind = r[at];
    if ((kind != ISK_IDX && kind != ISK_DAT) || get8(r.data() + at + 8) < 0 ||
        len > r.size() - at - kImageHead)
      return false;
    at += kImageHead + len;
  }
  return at == r.size();
}

// A journal header marks a change not done: marked, and not one whose
// index header has moved on from the generation it had before.
bool pending(isfile* f, const isjournal& j, const uint8_t* h) {
  if (std::memcmp(h, kMagic, 4) != 0) return false;
  if (!(get4(h + 32) & kDoneByGeneration)) return true;
  uint8_t gen[4];
  if (j.idxmap)
    std::memcpy(gen, j.idxmap + kGenerationAt, 4);
  else if (::pread(f->idxfd, gen, 4, kGenerationAt) != 4)
    return false;   // an index header that cannot be read: every read fails anyway
  return get4(gen) == get4(h + 36);
}

// Marks the journal done. False with errno set.
bool markDone(isjournal& j) {
  static const uint8_t zero[4] = {};
  if (j.wmap && !syncOn) return issystem_writemapped(j.wmap, zero, 4);
  return issystem_writeall(j.fd, zero, 4, 0) && sync(j.fd);
}

// The size of a file before the change under way: noted for the change,
// known from this process's own last change while that still holds, or
// looked at (and then noted). Raises on a failed look.
int64_t sizeBefore(isfile* f, isjournal& j, int kind) {
  const int s = slotOf(kind);
  if (j.size[s] >= 0) return j.size[s];
  if (knownUsable(f, j) && j.knownSize[s] >= 0) return j.size[s] = j.knownSize[s];
  j.size[s] = sizeOf(fdOf(f, kind));
  if (j.size[s] < 0) isentry_raise(f, errno, kind + ISO_SEEK);
  return j.knownSize[s] = j.size[s];
}

// The writable mapping of the journal's first kRecordMapLen bytes, made
// once (the file made that long first; journals are never shortened).
// None with sync on (every journal write is flushed, through the file) or
// when it cannot be had: the record is written with a system call.
uint8_t* recordMap(isjournal& j) {
  if (syncOn) return nullptr;
  if (j.wmap || j.wmapTried) return j.wmap;
  j.wmapTried = true;
  const int saved = errno;
  const int64_t size = sizeOf(j.fd);
  // The missing part written out, not left a hole: a copy into a mapped
  // hole needs room the file system may not have, and would end the
  // process instead of failing.
  bool held = size >= static_cast<int64_t>(kRecordMapLen);
  if (size >= 0 && !held) {
    const std::vector<uint8_t> zero(kRecordMapLen - static_cast<size_t>(size), 0);
    held = ::pwrite(j.fd, zero.data(), zero.size(), size) == static_cast<ssize_t>(zero.size());
  }
  if (held) {
    void* m = ::mmap(nullptr, kRecordMapLen, PROT_READ | PROT_WRITE, MAP_SHARED, j.fd, 0);
    if (m != MAP_FAILED) j.wmap = static_cast<uint8_t*>(m);
  }
  errno = saved;
  return j.wmap;
}

// Writes the journal record at the journal's start: through the mapping
// when it fits, its first four bytes (the mark) last, so that a record cut
// short is either unmarked or fails its checksum. False with errno set.
bool writeRecord(isjournal& j, const std::vector<uint8_t>& r) {
  uint8_t* m = r.size() <= kRecordMapLen ? recordMap(j) : nullptr;
  if (!m) return issystem_writeall(j.fd, r.data(), r.size(), 0) && sync(j.fd);
  if (!issystem_writemapped(m + 4, r.data() + 4, r.size() - 4)) return false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(m, r.data(), 4);
  return true;
}

// Writes bytes of a file that it already holds (below sizeBefore) through
// its writable mapping when there is one, else with a system call. False
// with errno set.
bool writeFile(isfile* f, isjournal& j, int kind, const uint8_t* bytes, size_t n, int64_t at) {
  const int fd = fdOf(f, kind);
  uint8_t* view = syncOn ? nullptr : ismap_writeview(fd, at, n, sizeBefore(f, j, kind));
  if (view) return issystem_writemapped(view, bytes, n);
  return issystem_writeall(fd, bytes, n, at);
}

// Puts a valid record's before-images back and cuts the files to their
// sizes, then marks the journal done. False (errno set, the failing kind in
// *kind) when a transfer fails: the journal stays hot.
bool putBack(isfile* f, isjournal& j, const std::vector<uint8_t>& r, int* kind) {
  const uint8_t* h = r.data();
  size_t at = kHeaderLen;
  for (uint32_t i = 0, n = get4(h + 8); i < n; ++i) {
    *kind = r[at];
    const uint32_t len = get4(r.data() + at + 4);
    const int fd = fdOf(f, *kind);
    if (fd < 0) {
      errno = EBADF;
      return false;
    }
    if (!issystem_writeall(fd, r.data() + at + kImageHead, len, get8(r.data() + at + 8))) return false;
    at += kImageHead + len;
  }
  for (int k : {ISK_IDX, ISK_DAT}) {
    *kind = k;
    const int64_t size = get8(h + 16 + 8 * slotOf(k));
    const int fd = fdOf(f, k);
    if (fd < 0) continue;
    if (size >= 0 && ::ftruncate(fd, size) != 0) return false;
    if (!sync(fd)) return false;
  }
  *kind = kJournalKind;
  return markDone(j);
}

}  // namespace

bool isjournal_sync() { return syncOn; }

int issetsync(int on) noexcept {
  const int was = syncOn ? 1 : 0;
  if (on >= 0) syncOn = on != 0;
  return was;
}

namespace {

// Opens and maps the journal file, creating it when create; false when
// there is none (yet) to look at. Only a creating call raises.
bool attachFile(isfile* f, isjournal& j, bool create) {
  if (j.map) return true;
  const int fd = issystem_openjournal(f->tablename, create);
  if (fd < 0) {
    if (!create) return false;
    isentry_raise(f, errno, kJournalKind + ISO_CREATE);
  }
  // The journal is never shorter than its header once made, so the mapped
  // header page can always be looked at; one just being made is not there
  // yet for a handle that only looks.
  const int64_t size = sizeOf(fd);
  if (size < static_cast<int64_t>(kHeaderLen)) {
    bool ok = create && size >= 0;
    if (ok) {
      // Bytes another process may just be writing stay as they are: only
      // the missing end is added.
      std::vector<uint8_t> zero(kHeaderLen - static_cast<size_t>(size), 0);
      ok = ::pwrite(fd, zero.data(), zero.size(), size) == static_cast<ssize_t>(zero.size());
    }
    if (!ok) {
      const int err = errno ? errno : EIO;
      ::close(fd);
      if (!create) return false;
      isentry_raise(f, err, kJournalKind + ISO_WRITE);
    }
  }
  void* m = ::mmap(nullptr, kMapLen, PROT_READ, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    const int err = errno;
    ::close(fd);
    if (!create) return false;
    isentry_raise(f, err, kJournalKind + ISO_OPEN);
  }
  j.fd = fd;
  j.map = static_cast<const uint8_t*>(m);
  return true;
}

}  // namespace

void isjournal_open(isfile* f) {
  if (f->nolockfile() || f->journal) return;
  // The file itself is made by the first change that needs it.
  f->journal = std::make_shared<isjournal>();
  if (f->idxfd >= 0) {
    void* m = ::mmap(nullptr, kMapLen, PROT_READ, MAP_SHARED, f->idxfd, 0);
    if (m != MAP_FAILED) f->journal->idxmap = static_cast<const uint8_t*>(m);
  }
  attachFile(f, *f->journal, false);
}

void isjournal_close(isfile* f) { f->journal.reset(); }

bool isjournal_staging(const isfile* f) {
  return f && f->journal && f->opclass != 0 &&
         (f->heldlocks & (ISH_OPENEXCL | ISH_HDREXCL)) != 0;
}

void isjournal_stage(isfile* f, int kind, const void* buffer, size_t count, int64_t offset) {
  isjournal& j = *f->journal;
  const uint32_t unit = unitOf(f, j, kind);
  const uint8_t* src = static_cast<const uint8_t*>(buffer);
  const int s = slotOf(kind);
  while (count > 0) {
    const int64_t at = offset - offset % unit;
    const uint32_t from = static_cast<uint32_t>(offset - at);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, unit - from));
    Page& p = pageAt(f, j, kind, at);
    std::memcpy(p.after.data() + from, src, n);
    p.lo = std::min(p.lo, from);
    p.hi = std::max(p.hi, from + n);
    j.end[s] = std::max(j.end[s], at + p.hi);
    offset += n;
    src += n;
    count -= n;
  }
}

bool isjournal_read(isfile* f, int kind, void* buffer, size_t count, int64_t offset) {
  isjournal& j = *f->journal;
  if (j.pages.empty() || j.end[slotOf(kind)] < 0) return false;
  const uint32_t unit = unitOf(f, j, kind);
  const int64_t first = offset - offset % unit;
  const int64_t last = offset + static_cast<int64_t>(count);
  bool any = false;
  for (int64_t at = first; at < last && !any; at += unit) any = j.pages.count({kind, at}) != 0;
  if (!any) return false;
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t at = offset - offset % unit;
    const uint32_t from = static_cast<uint32_t>(offset - at);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, unit - from));
    auto it = j.pages.find({kind, at});
    if (it != j.pages.end()) {
      std::memcpy(dst, it->second.after.data() + from, n);
    } else {
      long got = issystem_readsome(fdOf(f, kind), dst, n, offset);
      if (got < 0) isentry_raise(f, errno, kind + ISO_READ);
      if (static_cast<uint32_t>(got) != n) isentry_raise(f, EIO, kind + ISO_READ);
    }
    offset += n;
    dst += n;
    count -= n;
  }
  return true;
}

int64_t isjournal_size(isfile* f, int kind) {
  isjournal& j = *f->journal;
  return std::max(sizeBefore(f, j, kind), j.end[slotOf(kind)]);
}

namespace {

// The two points of every commit that writes the table's files: the files
// start being written (after the journal record, when there is one), and
// the change is complete (written whole, or put back after a failure).
// Whatever must bracket the writes as other processes see them goes here:
// the change counter that readers without the header lock check becomes
// odd at the first and even at the second, unless the files could not be
// made whole (a put-back that failed leaves it odd, so that readers take
// the header lock and meet the recovery).
void filesWriting(isfile* f) { ischange_begin(f); }
void filesComplete(isfile* f, bool whole) {
  if (whole) ischange_end(f);
}

// Narrows a page's written part to the bytes that differ from what the
// file holds there (a node or header rewritten whole changes a few of
// them); a part beyond what the file holds stays written.
void narrow(Page& p) {
  const uint32_t held = static_cast<uint32_t>(p.before.size());
  const uint8_t* a = p.after.data();
  const uint8_t* b = p.before.data();
  uint32_t lo = p.lo;
  const uint32_t end = std::min(p.hi, held);
  while (lo + 8 <= end && std::memcmp(a + lo, b + lo, 8) == 0) lo += 8;
  while (lo < end && a[lo] == b[lo]) ++lo;
  if (p.hi > held) {
    p.lo = lo;
    return;
  }
  uint32_t hi = p.hi;
  while (hi >= lo + 8 && std::memcmp(a + hi - 8, b + hi - 8, 8) == 0) hi -= 8;
  while (hi > lo && a[hi - 1] == b[hi - 1]) --hi;
  p.lo = lo;
  p.hi = hi;
}

}  // namespace

void isjournal_commit(isfile* f) {
  if (!f->journal || f->journal->pages.empty()) return;
  isjournal& j = *f->journal;
  // Parts written over with the bytes they held are left out.
  for (auto it = j.pages.begin(); it != j.pages.end();) {
    Page& p = it->second;
    narrow(p);
    if (it->first == std::make_pair(int(ISK_IDX), int64_t(0)) && p.lo < kGenerationAt + 4 &&
        p.hi > kGenerationAt) {
      // A new generation is written whole (it marks the change done).
      p.lo = std::min<uint32_t>(p.lo, kGenerationAt);
      p.hi = std::max<uint32_t>(p.hi, kGenerationAt + 4);
    }
    if (p.lo < p.hi) {
      ++it;
      continue;
    }
    // Unchanged: what is known of it still holds.
    it = j.pages.erase(it);
  }
  if (j.pages.empty()) {
    j.clear();
    return;
  }
  if (j.pages.size() == 1 && !syncOn && j.pages.begin()->second.hi <= j.pages.begin()->second.before.size()) {
    // One region that the file already holds, in one write within a node
    // or slot: a kill lets it happen whole or not at all, so it needs no
    // journal. (Across a power loss it might be torn: with sync on every
    // change is journaled.)
    auto it = j.pages.begin();
    const int kind = it->first.first;
    const int64_t at = it->first.second;
    Page p = std::move(it->second);
    j.clear();
    filesWriting(f);
    if (issystem_writeall(fdOf(f, kind), p.after.data() + p.lo, p.hi - p.lo, at + p.lo)) {
      filesComplete(f, true);
      if (p.before.size() == p.after.size()) remember(j, kind, at, p.after.data(), p.after.size());
      return;
    }
    j.forget();
    const int err = errno;
    // Whatever part of it reached the file goes back.
    const bool back = ::pwrite(fdOf(f, kind), p.before.data() + p.lo, p.hi - p.lo, at + p.lo) ==
                      static_cast<ssize_t>(p.hi - p.lo);
    filesComplete(f, back);
    isentry_raise(f, err, kind + ISO_WRITE);
  }
  attachFile(f, j, true);
  // Without sync the header, written last, marks the change done when it
  // carries a new generation: the journal need not be marked done.
  uint32_t flags = 0, before = 0;
  auto header = j.pages.find({ISK_IDX, 0});
  if (!syncOn && j.idxmap && header != j.pages.end() && header->second.before.size() >= kGenerationAt + 4 &&
      header->second.hi >= kGenerationAt + 4 && header->second.lo <= kGenerationAt) {
    before = get4(j.idxmap + kGenerationAt);
    if (get4(header->second.before.data() + kGenerationAt) == before &&
        get4(header->second.after.data() + kGenerationAt) != before)
      flags = kDoneByGeneration;
  }
  std::vector<uint8_t>& r = j.recordbuf;
  record(j, flags, before, r);
  // The files' sizes before the change bound what goes through their
  // mappings (looked at now, before the first write, when not known).
  if (!syncOn) {
    if (j.end[0] >= 0) sizeBefore(f, j, ISK_IDX);
    if (j.end[1] >= 0) sizeBefore(f, j, ISK_DAT);
  }
  std::map<std::pair<int, int64_t>, Page> pages = std::move(j.pages);
  const int64_t held[2] = {j.size[0], j.size[1]};
  j.clear();
  j.size[0] = held[0];
  j.size[1] = held[1];
  // Readers without the header lock go locked from the journal record on,
  // so that one cut short is met by the header lock's recovery at once.
  filesWriting(f);
  if (!writeRecord(j, r)) {
    // Nothing has reached the files: a record half written is marked done
    // (it would not check out anyway).
    const int err = errno;
    markDone(j);
    j.size[0] = j.size[1] = -1;
    isentry_raise(f, err, kJournalKind + ISO_WRITE);
  }
  // ---- From here the index and data files are being written.
  filesWriting(f);
  int kind = ISK_IDX;
  bool ok = true;
  // Runs of adjacent written parts go in one write.
  std::vector<uint8_t>& run = j.runbuf;
  run.clear();
  int64_t runAt = -1;
  int runKind = 0;
  auto flush = [&]() {
    if (run.empty()) return true;
    kind = runKind;
    bool done = writeFile(f, j, runKind, run.data(), run.size(), runAt);
    run.clear();
    return done;
  };
  // The header goes last: it is what marks a change done by generation.
  auto last = pages.find({ISK_IDX, 0});
  for (const auto& [key, p] : pages) {
    if (p.lo >= p.hi || (last != pages.end() && &p == &last->second)) continue;
    const int64_t from = key.second + p.lo;
    if (!run.empty() && (key.first != runKind || from != runAt + static_cast<int64_t>(run.size())))
      if (!(ok = flush())) break;
    if (run.empty()) {
      runAt = from;
      runKind = key.first;
    }
    run.insert(run.end(), p.after.begin() + p.lo, p.after.begin() + p.hi);
  }
  if (ok) ok = flush();
  if (ok && last != pages.end() && last->second.lo < last->second.hi) {
    const Page& p = last->second;
    kind = ISK_IDX;
    uint8_t* view = syncOn ? nullptr : ismap_writeview(f->idxfd, p.lo, p.hi - p.lo, sizeBefore(f, j, ISK_IDX));
    if (!view) {
      ok = issystem_writeall(f->idxfd, p.after.data() + p.lo, p.hi - p.lo, p.lo);
    } else if (p.lo <= kGenerationAt && p.hi >= kGenerationAt + 4) {
      // Through the mapping a kill may stop a copy part-way: the generation,
      // which makes the change done, goes in after the rest of the header.
      uint8_t* base = view - p.lo;
      std::vector<uint8_t>& rest = j.runbuf;
      rest.assign(p.after.begin() + p.lo, p.after.begin() + p.hi);
      std::memcpy(rest.data() + (kGenerationAt - p.lo), base + kGenerationAt, 4);
      ok = issystem_writemapped(view, rest.data(), rest.size());
      if (ok) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        uint32_t gen;
        std::memcpy(&gen, p.after.data() + kGenerationAt, 4);
        std::memcpy(base + kGenerationAt, &gen, 4);
      }
    } else {
      ok = issystem_writemapped(view, p.after.data() + p.lo, p.hi - p.lo);
    }
  }
  for (int k : {ISK_IDX, ISK_DAT}) {
    if (!ok) break;
    kind = k;
    ok = sync(fdOf(f, k));
  }
  if (ok && !(flags & kDoneByGeneration)) {
    kind = kJournalKind;
    ok = markDone(j);
  }
  j.size[0] = j.size[1] = -1;
  if (ok) {
    // ---- Here the change is complete.
    filesComplete(f, true);
    for (auto& [key, p] : pages) {
      const int s = slotOf(key.first);
      if (j.knownSize[s] >= 0) j.knownSize[s] = std::max(j.knownSize[s], key.second + p.hi);
      const bool header = key.first == ISK_IDX && key.second == 0;
      if ((header || !j.viewed[s]) && (p.before.size() == p.after.size() || p.hi == p.after.size()))
        remember(j, key.first, key.second, std::move(p.after));
      else if (!j.known.empty())
        j.known.erase(key);
      j.give(std::move(p.before));
      j.give(std::move(p.after));
    }
    // A large change (a copy of a whole table) leaves no large buffers.
    for (std::vector<uint8_t>* b : {&j.recordbuf, &j.runbuf})
      if (b->capacity() > kRecordMapLen) std::vector<uint8_t>().swap(*b);
    return;
  }
  j.forget();
  const int err = errno;
  int failed = 0;
  // What reached the files goes back; when that fails too the journal
  // stays hot and the next holder of the header lock puts it back.
  const bool back = putBack(f, j, r, &failed);
  // ---- Here the change is complete: put back (or left hot for recovery).
  filesComplete(f, back);
  isentry_raise(f, err, kind + ISO_WRITE);
}

void isjournal_rollback(isfile* f) noexcept {
  if (f && f->journal) f->journal->clear();
}

void isjournal_noteread(isfile* f, int kind, const void* buffer, size_t count, int64_t offset) {
  if (!f || !f->journal || (kind != ISK_IDX && kind != ISK_DAT)) return;
  isjournal& j = *f->journal;
  const int n = kind == ISK_IDX ? f->nodesize : f->slotlen;
  if (n <= 0 || count != static_cast<size_t>(n) || offset % n != 0) return;
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  if (kind == ISK_IDX && offset == 0) {
    auto h = j.known.find({ISK_IDX, 0});
    // Another process changed the table since: nothing known holds.
    if (h == j.known.end() || h->second.size() != count || std::memcmp(h->second.data(), b, count) != 0) {
      j.forget();
      remember(j, kind, offset, b, count);
    }
    if (f->heldlocks & (ISH_OPENEXCL | ISH_HDREXCL)) j.validated = true;
    return;
  }
  // Only changes note what they read: reads stay as cheap as before.
  if (f->opclass == ISC_WRITE) remember(j, kind, offset, b, count);
}

void isjournal_released(isfile* f) {
  if (f && f->journal) f->journal->validated = false;
}

void isjournal_unstaged(isfile* f) {
  if (f && f->journal) f->journal->knownSize[0] = f->journal->knownSize[1] = -1;
}

bool isjournal_hot(isfile* f) {
  if (!f || !f->journal) return false;
  isjournal& j = *f->journal;
  // Another process may have made the journal since this one looked.
  if (!j.map && !attachFile(f, j, false)) return false;
  return pending(f, j, j.map);
}

void isjournal_recover(isfile* f) {
  if (!isjournal_hot(f)) return;
  isjournal& j = *f->journal;
  j.clear();
  j.forget();
  std::vector<uint8_t> r(kHeaderLen);
  long got = issystem_readsome(j.fd, r.data(), kHeaderLen, 0);
  if (got < 0) isentry_raise(f, errno, kJournalKind + ISO_READ);
  bool ok = static_cast<size_t>(got) == kHeaderLen;
  if (ok) {
    const uint32_t body = get4(r.data() + 12);
    const int64_t size = sizeOf(j.fd);
    ok = size >= 0 && static_cast<uint64_t>(body) <= static_cast<uint64_t>(size) - kHeaderLen;
    if (ok) {
      r.resize(kHeaderLen + body);
      got = issystem_readsome(j.fd, r.data() + kHeaderLen, body, kHeaderLen);
      if (got < 0) isentry_raise(f, errno, kJournalKind + ISO_READ);
      ok = static_cast<uint32_t>(got) == body;
    }
  }
  if (ok && valid(r) && !pending(f, j, r.data())) {
    // Its change completed: the header has moved on.
    if (!markDone(j)) isentry_raise(f, errno, kJournalKind + ISO_WRITE);
    return;
  }
  if (!ok || !valid(r)) {
    // Written only in part: the change it belongs to never reached the files.
    if (!markDone(j)) isentry_raise(f, errno, kJournalKind + ISO_WRITE);
    return;
  }
  int kind = 0;
  // Putting back writes the files as a change does.
  filesWriting(f);
  const bool back = putBack(f, j, r, &kind);
  const int err = errno;
  filesComplete(f, back);
  if (!back) isentry_raise(f, err, kind + ISO_WRITE);
}
