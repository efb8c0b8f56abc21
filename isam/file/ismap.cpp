// Shared read-only mappings of index and data files and the lock file's
// first page. Mappings are kept per OS handle in a short list; a view past
// a mapping's end looks at the file's size again and maps it anew.
#include "isam/file/ismap.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

constexpr int64_t kPage = 4096;
constexpr int64_t kWaitersOffset = 64;   // in the lock file
constexpr int kMapAfter = 16;

// What a mapping is of: a file's read-only view, the lock file's page, a
// file's writable view.
enum Use { kView, kLockPage, kWrite };

struct Mapping {
  int fd;
  Use use;
  uint8_t* base;
  int64_t len;      // bytes the file held when last looked at
  int64_t mapped;   // bytes mapped: room to grow into without a new mapping
  bool grown;       // lock page: the file is known to hold it; writable
                    // view: the file cannot be mapped so
  int asked;        // calls while not mapped yet
};
std::vector<Mapping> maps;

Mapping* find(int fd, Use use) {
  for (Mapping& m : maps)
    if (m.fd == fd && m.use == use) return &m;
  return nullptr;
}

Mapping* entry(int fd, Use use) {
  if (Mapping* m = find(fd, use)) return m;
  maps.push_back({fd, use, nullptr, 0, 0, false, 0});
  return &maps.back();
}

// Bytes to map for a file of size bytes: room for it to double (at least
// 16 MB more). Pages past its end are never touched.
int64_t roomFor(int64_t size) {
  int64_t room = size + std::max<int64_t>(size, int64_t(16) << 20);
  return (room + kPage - 1) / kPage * kPage;
}

void unmap(Mapping& m) {
  if (m.base) ::munmap(m.base, static_cast<size_t>(m.mapped));
  m.base = nullptr;
  m.len = m.mapped = 0;
}

}  // namespace

const uint8_t* ismap_view(int fd, int64_t offset, size_t count) {
  if (fd < 0 || offset < 0) return nullptr;
  const int64_t end = offset + static_cast<int64_t>(count);
  Mapping* m = find(fd, kView);
  if (m && end <= m->len) return m->base + offset;
  if (!m) m = entry(fd, kView);
  if (!m->base && ++m->asked < kMapAfter) return nullptr;
  // Past the mapping: the file may have grown since.
  int saved = errno;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < end) {
    errno = saved;
    return nullptr;
  }
  if (m->base && st.st_size <= m->mapped) {
    m->len = st.st_size;
    return m->base + offset;
  }
  // No view reaches past the size looked at.
  const int64_t room = roomFor(st.st_size);
  void* p = ::mmap(nullptr, static_cast<size_t>(room), PROT_READ, MAP_SHARED, fd, 0);
  errno = saved;
  if (p == MAP_FAILED) return nullptr;
  unmap(*m);
  m->base = static_cast<uint8_t*>(p);
  m->len = st.st_size;
  m->mapped = room;
  return m->base + offset;
}

uint8_t* ismap_writeview(int fd, int64_t offset, size_t count, int64_t size) {
  if (fd < 0 || offset < 0 || offset + static_cast<int64_t>(count) > size) return nullptr;
  Mapping* m = entry(fd, kWrite);
  const int64_t end = offset + static_cast<int64_t>(count);
  if (m->base && end <= m->mapped) return m->base + offset;
  if (!m->base && ++m->asked < kMapAfter) return nullptr;
  if (m->grown) return nullptr;   // the file cannot be mapped writable
  int saved = errno;
  const int64_t room = roomFor(size);
  void* p = ::mmap(nullptr, static_cast<size_t>(room), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  errno = saved;
  if (p == MAP_FAILED) {
    m->grown = true;
    return nullptr;
  }
  unmap(*m);
  m->base = static_cast<uint8_t*>(p);
  m->len = size;
  m->mapped = room;
  return m->base + offset;
}

uint32_t* ismap_waiters(int fd, bool now) {
  if (fd < 0) return nullptr;
  Mapping* m = entry(fd, kLockPage);
  if (!m->base) {
    if (!now && ++m->asked < kMapAfter) return nullptr;
    int saved = errno;
    void* p = ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    errno = saved;
    if (p == MAP_FAILED) return nullptr;
    m->base = static_cast<uint8_t*>(p);
    m->len = m->mapped = kPage;
  }
  return reinterpret_cast<uint32_t*>(m->base + kWaitersOffset);
}

bool ismap_growlock(int fd) {
  Mapping* m = find(fd, kLockPage);
  if (m && m->grown) return true;   // files never shrink
  int saved = errno;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_size < kPage) {
    const uint8_t zero = 0;
    ssize_t n;
    do {
      n = ::pwrite(fd, &zero, 1, kPage - 1);
    } while (n < 0 && errno == EINTR);
    ok = n == 1;
  }
  errno = saved;
  if (ok && m) m->grown = true;
  return ok;
}

void ismap_drop(int fd) {
  for (auto it = maps.begin(); it != maps.end();) {
    if (it->fd == fd) {
      unmap(*it);
      it = maps.erase(it);
    } else {
      ++it;
    }
  }
}
