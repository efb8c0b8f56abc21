/*
 * Converts a node between its bytes and its decoded entries, and steps and searches inside one
 * node. isnode_parse decodes bytes that were read, while isnode_setentries encodes a complete new
 * entry list and swaps it in only when it fits. The current entry is a set of copied fields plus a
 * key pointer into the decoded keys, so code that replaces the entries must reset it through
 * isnode_setcur. Steps and searches work on the cursor's path node.
 */
#include "isam/btree/isnode.h"

#include "isam/btree/iscomp.h"

#include <cstring>

namespace {

// A width of 0 reads nothing and gives 0, which is how entries of an index without duplicates get
// serial 0.
uint32_t get_be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++)
    v = (v << 8) | p[i];
  return v;
}

void put_be(uint8_t* p, int n, uint32_t v) {
  for (int i = n - 1; i >= 0; i--) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

int keylen_of(const iscursor* c) { return c->key->keylen; }

} // namespace

// Puts the new entry before entry i; i equal to count appends. key must not point into this
// object's own keys, since vector::insert does not allow a source range inside the vector. The
// insertion can also move the keys, which leaves an isnode's key pointer stale until isnode_setcur
// runs.
void isentries::insert(int keylen, int i, const uint8_t* key, uint32_t serial, int32_t pointer) {
  keys.insert(keys.begin() + static_cast<size_t>(i) * keylen, key, key + keylen);
  serials.insert(serials.begin() + i, serial);
  pointers.insert(pointers.begin() + i, pointer);
  count++;
}

void isentries::remove(int keylen, int i) {
  auto k = keys.begin() + static_cast<size_t>(i) * keylen;
  keys.erase(k, k + keylen);
  serials.erase(serials.begin() + i);
  pointers.erase(pointers.begin() + i);
  count--;
}

// Takes entries first up to but not including last. from must be a different object, because
// assign may not read from the vector it overwrites.
void isentries::assign_range(int keylen, const isentries& from, int first, int last) {
  count = last - first;
  keys.assign(from.keys.begin() + static_cast<size_t>(first) * keylen,
              from.keys.begin() + static_cast<size_t>(last) * keylen);
  serials.assign(from.serials.begin() + first, from.serials.begin() + last);
  pointers.assign(from.pointers.begin() + first, from.pointers.begin() + last);
}

bool isnode_compressed(const iscursor* c) { return (c->key->flags & ISKEY_COMPRESSED) != 0; }

isnode* isnode_alloc(isnodestore& st, const iscursor* c) {
  (void)c;
  isnode* n = new isnode;
  n->bytes.assign(st.nodesize(), 0);
  // An empty node still has one offset, its used length of 2. The zeroed bytes are not a valid
  // node yet: their used length reads as 0, which isnode_parse rejects.
  n->offsets.assign(1, 2);
  return n;
}

void isnode_free(isnode* n) { delete n; }

// Decodes into local vectors and moves them into the node at the end, so a raise half way leaves
// the node's previous entries and current entry in place.
void isnode_parse(isnodestore& st, const iscursor* c, isnode* n) {
  const int32_t size = static_cast<int32_t>(n->bytes.size());
  const uint8_t* b = n->bytes.data();
  const int keylen = keylen_of(c);
  const int sw = c->serialwidth;
  int32_t used = static_cast<int32_t>(get_be(b, 2));
  int32_t level = static_cast<int8_t>(b[size - 2]);
  if (used < 2 || used > size - 3 || level < 0 || level > ISNODE_MAXLEVEL)
    st.raise(ISERR_CORRUPT);
  isentries e;
  std::vector<int32_t> offs;
  if (!isnode_compressed(c)) {
    const int32_t es = c->entrysize;
    if ((used - 2) % es != 0)
      st.raise(ISERR_CORRUPT);
    // With 14-byte entries, a used length of 30 gives (30 - 2) / 14 = 2 entries at offsets 2 and
    // 16.
    e.count = (used - 2) / es;
    e.keys.resize(static_cast<size_t>(e.count) * keylen);
    e.serials.resize(e.count);
    e.pointers.resize(e.count);
    offs.resize(e.count + 1);
    for (int i = 0; i < e.count; i++) {
      const uint8_t* p = b + 2 + i * es;
      offs[i] = 2 + i * es;
      iskey_copy(e.keys.data() + static_cast<size_t>(i) * keylen, p, keylen);
      e.serials[i] = get_be(p + keylen, sw);
      e.pointers[i] = static_cast<int32_t>(get_be(p + keylen + sw, 4) & 0x7FFFFFFF);
    }
    offs[e.count] = used;
  } else {
    // Lives across the loop because an entry may leave out bytes it shares with the key before it.
    // The minimum of one byte gives an empty key a real buffer too.
    std::vector<uint8_t> key(keylen > 0 ? keylen : 1, 0);
    int32_t off = 2;
    bool flag = false;
    while (off < used) {
      offs.push_back(off);
      if (off == 2 && (c->key->flags & ISKEY_LEADCOMP) && keylen > 0 && b[2] != 0)
        st.raise(ISERR_CORRUPT); // the first entry is packed without a previous key
      int32_t end = iscomp_unpack(b, used, off, !flag, c->key->flags, keylen, sw, key.data(), &flag);
      if (end < 0)
        st.raise(ISERR_CORRUPT);
      e.keys.insert(e.keys.end(), key.begin(), key.begin() + keylen);
      // Serial and pointer are located from the entry's end, because the packed key before them
      // varies in length.
      e.serials.push_back(get_be(b + end - 4 - sw, sw));
      e.pointers.push_back(static_cast<int32_t>(get_be(b + end - 4, 4) & 0x7FFFFFFF));
      e.count++;
      off = end;
    }
    offs.push_back(used);
  }
  n->used = used;
  n->level = level;
  n->ents = std::move(e);
  n->offsets = std::move(offs);
  isnode_setcur(c, n, -1);
}

int32_t isnode_encode(const iscursor* c, const isentries& e, int32_t level, int32_t nodesize,
                      std::vector<uint8_t>& out, std::vector<int32_t>* offsets) {
  const int keylen = keylen_of(c);
  const int sw = c->serialwidth;
  const int flags = c->key->flags;
  const bool comp = isnode_compressed(c);
  // With 1024-byte nodes the limit is 1020, and an entry that would end at 1020 is refused, so the
  // used length reaches 1019 at most.
  const int32_t limit = nodesize - 4; // the used length stays below it
  out.assign(nodesize, 0);
  if (offsets)
    offsets->clear();
  int32_t off = 2;
  uint8_t* flagbyte = nullptr; // pointer byte of the previous entry
  for (int i = 0; i < e.count; i++) {
    if (offsets)
      offsets->push_back(off);
    const uint8_t* key = e.keyat(keylen, i);
    const uint8_t* prev = i > 0 ? e.keyat(keylen, i - 1) : nullptr;
    if (comp) {
      uint8_t part[ISKEY_MAXLEN + 2];
      int n = iscomp_pack(part, prev, key, flags, keylen);
      // flagbyte is the high byte of the previous pointer, so 0x80 sets its top bit. The test of
      // prev also covers the first entry, when flagbyte is still null.
      if (n == 0 && prev)
        *flagbyte |= 0x80; // the previous entry announces a repeat
      if (off + n + sw + 4 >= limit)
        return -1;
      iskey_copy(out.data() + off, part, n);
      off += n;
    } else {
      if (off + keylen + sw + 4 >= limit)
        return -1;
      iskey_copy(out.data() + off, key, keylen);
      off += keylen;
    }
    put_be(out.data() + off, sw, e.serials[i]);
    off += sw;
    put_be(out.data() + off, 4, static_cast<uint32_t>(e.pointers[i]) & 0x7FFFFFFF);
    flagbyte = out.data() + off;
    off += 4;
  }
  if (offsets)
    offsets->push_back(off);
  put_be(out.data(), 2, static_cast<uint32_t>(off));
  out[nodesize - 2] = static_cast<uint8_t>(level);
  return off;
}

// On failure e has not been moved from, so the caller still holds the entries. Only the scratch
// buffers then contain a partial encoding.
bool isnode_setentries(const iscursor* c, isnode* n, isentries&& e, int32_t level) {
  // The node's old buffers are the next encoding's: no allocation per change.
  static thread_local std::vector<uint8_t> out;
  static thread_local std::vector<int32_t> offs;
  int32_t used = isnode_encode(c, e, level, static_cast<int32_t>(n->bytes.size()), out, &offs);
  if (used < 0)
    return false;
  n->bytes.swap(out);
  n->offsets.swap(offs);
  n->ents = std::move(e);
  n->used = used;
  n->level = level;
  n->state = ISNODE_MODIFIED;
  isnode_setcur(c, n, -1);
  return true;
}

// An index out of range, such as -1, clears the current entry. Reading offsets[i + 1] is valid for
// the last entry too, because offsets ends with the used length.
void isnode_setcur(const iscursor* c, isnode* n, int i) {
  if (i < 0 || i >= n->ents.count) {
    n->cur = -1;
    n->current = n->next = 0;
    n->pointer = 0;
    n->serial = 0;
    n->key = nullptr;
    return;
  }
  n->cur = i;
  n->current = n->offsets[i];
  n->next = n->offsets[i + 1];
  n->pointer = n->ents.pointers[i];
  n->serial = n->ents.serials[i];
  n->key = n->ents.keyat(keylen_of(c), i);
}

bool isnode_step(iscursor* c, int how) {
  isnode* n = c->path;
  const int count = n->ents.count;
  int i;
  switch (how) {
  case 0: i = 0; break;
  case 1: i = count - 1; break;
  // Without a current entry, next means the first entry, while previous finds none. A failed step
  // leaves the current entry as it was.
  case 2: i = n->cur < 0 ? 0 : n->cur + 1; break;
  default: i = n->cur < 0 ? -1 : n->cur - 1; break;
  }
  if (i < 0 || i >= count)
    return false;
  isnode_setcur(c, n, i);
  return true;
}

namespace {

// Index of the first entry for which pred(entry) holds, count when none.
template <typename Pred> int lower(const iscursor* c, const isnode* n, Pred pred) {
  // Entries before lo fail pred and entries from hi on satisfy it, which requires that pred never
  // turns false again in key order. With 5 entries and the answer 3, mid is 2 (fails), 4 (holds),
  // then 3 (holds), and lo stays at 3.
  int lo = 0, hi = n->ents.count;
  const int keylen = keylen_of(c);
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (pred(n->ents.keyat(keylen, mid)))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

bool find(iscursor* c, const uint8_t* key, bool greater) {
  isnode* n = c->path;
  if (n->ents.count == 0) {
    isnode_setcur(c, n, -1);
    return false;
  }
  int i = lower(c, n, [&](const uint8_t* e) {
    int r = iskey_compare(c, e, key);
    return greater ? r > 0 : r >= 0;
  });
  if (i == n->ents.count) {
    // The last entry becomes current although nothing matched, because a descent follows the
    // current pointer whatever the result and so ends in the last child.
    isnode_setcur(c, n, i - 1);
    return false;
  }
  isnode_setcur(c, n, i);
  return true;
}

} // namespace

bool isnode_findge(iscursor* c, const uint8_t* key) { return find(c, key, false); }
bool isnode_findgt(iscursor* c, const uint8_t* key) { return find(c, key, true); }
