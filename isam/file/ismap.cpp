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

struct Mapping {
  int fd;
  bool lockpage;
  uint8_t* base;
  int64_t len;      // bytes the file held when last looked at
  int64_t mapped;   // bytes mapped: room to grow into without a new mapping
  bool grown;       // lock page: the file is known to hold it
  int asked;        // calls while not mapped yet
};
std::vector<Mapping> maps;

Mapping* find(int fd, bool lockpage) {
  for (Mapping& m : maps)
    if (m.fd == fd && m.lockpage == lockpage) return &m;
  return nullptr;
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
  Mapping* m = find(fd, false);
  if (m && end <= m->len) return m->base + offset;
  if (!m) {
    maps.push_back({fd, false, nullptr, 0, 0, false, 0});
    m = &maps.back();
  }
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
  // Room for the file to double (at least 16 MB more): pages past its end
  // are never touched, since no view reaches past the size looked at.
  int64_t room = st.st_size + std::max<int64_t>(st.st_size, int64_t(16) << 20);
  room = (room + kPage - 1) / kPage * kPage;
  void* p = ::mmap(nullptr, static_cast<size_t>(room), PROT_READ, MAP_SHARED, fd, 0);
  errno = saved;
  if (p == MAP_FAILED) return nullptr;
  unmap(*m);
  m->base = static_cast<uint8_t*>(p);
  m->len = st.st_size;
  m->mapped = room;
  return m->base + offset;
}

uint32_t* ismap_waiters(int fd, bool now) {
  if (fd < 0) return nullptr;
  Mapping* m = find(fd, true);
  if (!m) {
    maps.push_back({fd, true, nullptr, 0, 0, false, 0});
    m = &maps.back();
  }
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
  Mapping* m = find(fd, true);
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
