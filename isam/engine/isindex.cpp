// Adding and removing an index of a table in use.
//
// Both hold the table alone (the exclusive open lock) and change it in the
// order of isam/engine/isrw.h, with one write that makes the change the
// table's: the description entering or leaving the chain of key
// descriptions. With the table's journal (isam/file/isjournal.h) each is
// one change: failed or cut short, the files are as they were.
//
// Adding: an empty root is taken, every live record is entered into the
// new tree, the tree is written, and only then is the description
// appended. Without a journal (a handle without a lock file), a failure
// before that write gives back the nodes the new tree took, so the table
// stands as it was and the same index can be added again.
//
// Removing: the nodes of the tree are found first (a damaged tree, or one
// sharing nodes with anything else, gives none), the description leaves the
// chain, and then the nodes go onto the free list; the handle forgets the
// index once that is committed. Without a journal the index is gone past
// the description's removal: a failure of the free-list writes after it
// only leaves nodes unreachable, and the call succeeds.
#include "isam/btree/isbe.h"
#include "isam/btree/iskey.h"
#include "isam/engine/isapi.h"
#include "isam/engine/iscursor.h"
#include "isam/engine/isfree.h"
#include "isam/engine/isheader.h"
#include "isam/engine/iskd.h"
#include "isam/engine/ispath.h"
#include "isam/engine/isrw.h"
#include "isam/file/isdata.h"
#include "isam/file/isidxio.h"
#include "isam/file/isjournal.h"
#include "isam/file/islock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr int kMaxIndexes = 15;

// ------------------------------------------------------------ node walks
// A node that cannot be read or decoded ends a walk as damaged.
struct unsound {};

class walkstore final : public isnodestore {
 public:
  explicit walkstore(isfile* f) : f_(f) {}
  int32_t nodesize() const override { return f_->nodesize; }
  void read(int32_t node, uint8_t* buf) override {
    if (node < 2 || node > f_->nodefree.highestnum) throw unsound{};
    isidxio_read(f_, buf, node);
  }
  void write(int32_t, const uint8_t*) override { throw unsound{}; }
  int32_t take() override { throw unsound{}; }
  void give(int32_t) override { throw unsound{}; }
  [[noreturn]] void raise(int) override { throw unsound{}; }

 private:
  isfile* f_;
};

// The nodes of index i's tree as it stands in the file, each once; throws
// unsound for a tree the walk finds damaged. The walk reaches every node
// at most once and goes no deeper than the tree's levels.
std::vector<int32_t> treeNodes(isfile* f, int i) {
  walkstore st(f);
  std::vector<int32_t> nodes;
  if (!ispath_check(st, f->cursors[i], &nodes, nullptr).empty()) throw unsound{};
  return nodes;
}

// Walks a chain of list nodes from head (key descriptions or a free list),
// at most one step per node of the file. With listsNodes (the node free
// list) the numbers its nodes hold are node numbers too and join held.
void chainNodes(isfile* f, int32_t head, bool listsNodes, std::set<int32_t>* held) {
  std::vector<uint8_t> b(static_cast<size_t>(f->nodesize));
  int64_t steps = 0;
  for (int32_t n = head; n != 0; ++steps) {
    if (steps > f->nodefree.highestnum || n < 2 || n > f->nodefree.highestnum) throw unsound{};
    if (!held->insert(n).second) throw unsound{};
    isidxio_read(f, b.data(), n);
    const int used = static_cast<int>(isbe_get2(b.data()));
    if (used < 6 || used > f->nodesize - 4) throw unsound{};
    if (listsNodes) {
      if ((used - 6) % 4 != 0) throw unsound{};
      for (int at = 6; at < used; at += 4) held->insert(isbe_get4(b.data() + at));
    }
    n = isbe_get4(b.data() + 2);
  }
}

// Every node the table holds on disk apart from index skip's tree: the key
// descriptions, both free lists (their nodes and the nodes listed) and
// the other trees. Throws unsound when any of them is damaged.
std::set<int32_t> heldNodes(isfile* f, int skip) {
  std::set<int32_t> held;
  chainNodes(f, f->kdnode, false, &held);
  chainNodes(f, f->nodefree.headnode, true, &held);
  chainNodes(f, f->slotfree.headnode, false, &held);
  for (int i = 0; i < f->nindexes; ++i)
    if (i != skip)
      for (int32_t n : treeNodes(f, i)) held.insert(n);
  return held;
}

// ------------------------------------------------------------ shared steps
// The table alone for the change: the exclusive open lock unless the
// handle has it, then the header brought up to date. Another handle of
// this process on the same table would keep the old set of indexes.
// True when the lock was taken here.
bool holdAlone(isfile* f) {
  if (isadmin_sharers(isadmin_shared(f)) > 1) isentry_raise(f, ISEFLOCKED, 0);
  if (f->exclusive()) return false;
  islock_openexcl(f);
  isentry_refresh(f);
  return true;
}

void letGo(isfile* f, bool taken) {
  if (taken) islock_opendown(f);
}

// Runs a step after the operation has failed or is complete: in the
// handle's write class again, keeping the handle's error; a failure of the
// step itself is given up.
template <class Step>
void afterwards(isfile* f, Step&& step) {
  const int32_t err = f->errnum, io = f->ioerr;
  const int cls = f->opclass;
  f->opclass = ISC_WRITE;
  try {
    step();
  } catch (const israise&) {
  } catch (const std::bad_alloc&) {
  }
  f->opclass = cls;
  f->errnum = err;
  f->ioerr = io;
}

// ------------------------------------------------------------ adding
// The keys of the new index (number i), read before anything is written:
// a read that failed after the first write would leave the change half
// made, and so would a repeated key among the live records. They are built
// with a cursor of the new description that never reaches the file.
// Records their mask keeps out of the index are passed over.
struct entry {
  int32_t record;
  std::string key;
};
std::vector<entry> keysOf(isfile* f, const isamKey* key, int i) {
  std::vector<entry> out;
  iscursor probe;
  isamKey* k = new isamKey(*key);
  k->keylen = iskey_length(key);
  iskey_initcursor(&probe, k, f->serialwidth);
  probe.comparelen = k->keylen;
  std::set<std::string> seen;
  uint8_t built[ISKEY_MAXLEN];
  for (int32_t n = 1; n <= f->slotfree.highestnum; ++n) {
    isdata_read(f, nullptr, n);
    if (!isrw_live(f)) continue;
    if (f->masked() && i < 32 && ((isrw_slotmask(f) >> i) & 1)) continue;
    iskey_build(&probe, built, f->recbuf.data());
    if (iskey_isnull(&probe, built)) continue;
    std::string bytes(reinterpret_cast<char*>(built), static_cast<size_t>(k->keylen));
    if (!(key->flags & ISKEY_DUPS) && !seen.insert(bytes).second) isentry_raise(f, ISEDUPL, 0);
    out.push_back(entry{n, std::move(bytes)});
  }
  return out;
}

// Enters the keys into index i and writes the tree; taken receives the
// nodes the tree took once the free list on disk has given them up.
void indexAll(isfile* f, int i, const std::vector<entry>& keys, std::vector<int32_t>* taken) {
  iscursor* c = f->cursors[i];
  c->comparelen = c->key->keylen;
  isfilestore st(f);
  for (const entry& e : keys)
    isgrow_insert(st, c, reinterpret_cast<const uint8_t*>(e.key.data()), e.record);
  // Nodes the insertions let go of belong to the new tree only: nothing on
  // disk names them.
  for (int32_t n : std::exchange(f->freednodes, {})) isfree_push(f, ISF_NODES, n);
  // Known before the free list on disk gives them up: an undo gives back
  // only what the list on disk no longer holds.
  taken->insert(taken->end(), f->takennodes.begin(), f->takennodes.end());
  f->takennodes.clear();
  isrw_commitpops(f);
  ispath_flush(f, i);
}

// The refusals, before anything is locked or written.
void checkAdd(isfile* f, const isamKey* key) {
  if (!key) isentry_raise(f, ISEBADARG, 0);
  if (f->nindexes > 0 || (f->stateflags & ISS_NOPRIMARY)) {
    if (key->nparts == 0) isentry_raise(f, ISEPRIMKEY, 0);
    if (f->reclen == 0) isentry_raise(f, ISEBADARG, 0);
    if (f->nindexes >= kMaxIndexes) isentry_raise(f, ISEBADKEY, 0);
    if (!f->masked() && iskd_find(f, key) >= 0) isentry_raise(f, ISEKEXISTS, 0);
  }
  if (!iskd_check(f->reclen, key)) isentry_raise(f, ISEBADKEY, 0);
}

// Gives back the nodes a failed addition took that nothing on disk holds
// (taken may name nodes the free list on disk still holds).
// The tables's own structures are walked first: when one of them cannot be
// walked, nothing is given back (the nodes stay lost, never listed twice).
void giveBack(isfile* f, const std::vector<int32_t>& taken) {
  if (taken.empty()) return;
  isentry_refresh(f);
  std::set<int32_t> held;
  try {
    held = heldNodes(f, -1);
  } catch (const unsound&) {
    return;
  }
  for (int32_t n : taken)
    if (n >= 2 && n <= f->nodefree.highestnum && held.insert(n).second) f->freednodes.push_back(n);
  isrw_flushfree(f);
}

void addIndex(isfile* f, const isamKey* key) {
  checkAdd(f, key);
  const bool locked = holdAlone(f);
  const bool journaled = isjournal_staging(f);
  const int before = f->nindexes;
  const uint16_t flags = f->stateflags;
  const int current = f->curindex;
  std::vector<int32_t> taken;
  try {
    const bool parts = key->nparts > 0;
    isfree_preload(f);
    const std::vector<entry> keys =
        parts && isrw_hasdata(f) ? keysOf(f, key, f->nindexes) : std::vector<entry>{};
    isamKey k = *key;
    if (parts) {
      taken.push_back(0);
      k.root = iskd_newroot(f, key, &taken.back());
      if (isrw_hasdata(f))
        indexAll(f, f->nindexes - 1, keys, &taken);
      else
        ispath_flush(f, f->nindexes - 1);
    }
    taken.push_back(0);
    iskd_append(f, &k, &taken.back());
    isentry_commit(f);
  } catch (const israise&) {
    // The journal took the new tree and description off the files again;
    // the handle forgets them too.
    while (f->nindexes > before) iscursor_drop(f, f->nindexes - 1);
    f->stateflags = flags;
    f->curindex = current;
    if (!journaled) afterwards(f, [&] { giveBack(f, taken); });
    afterwards(f, [&] { letGo(f, locked); });
    throw;
  } catch (...) {
    // Out of memory: what the change holds in memory is not trusted for
    // an undo; without a journal the nodes it took stay lost.
    while (f->nindexes > before) iscursor_drop(f, f->nindexes - 1);
    f->stateflags = flags;
    f->curindex = current;
    afterwards(f, [&] { letGo(f, locked); });
    throw;
  }
  // The change is the table's; what follows only tidies up.
  f->takennodes.clear();
  f->gencounted = false;
  letGo(f, locked);
}

// ------------------------------------------------------------ removing
void delIndex(isfile* f, const isamKey* key) {
  if (!key) isentry_raise(f, ISEBADARG, 0);
  const bool noprimary = (f->stateflags & ISS_NOPRIMARY) != 0;
  if ((noprimary && f->nindexes == 0) || (!noprimary && f->nindexes <= 1))
    isentry_raise(f, ISEPRIMKEY, 0);
  const int i = iskd_find(f, key);
  if (i < 0 || i >= f->nindexes) isentry_raise(f, ISEBADKEY, 0);
  const bool locked = holdAlone(f);
  const bool journaled = isjournal_staging(f);
  // The index's cursor, out of the handle's list while the change is under
  // way and back in it when the change fails.
  iscursor* gone = nullptr;
  auto putBack = [&] {
    if (!gone) return;
    for (int j = f->nindexes; j > i; --j) f->cursors[j] = f->cursors[j - 1];
    f->cursors[i] = gone;
    f->nindexes++;
    gone = nullptr;
  };
  try {
    // The nodes to free: children before their parent (the walk meets a
    // parent before its children), none that anything else holds.
    std::vector<int32_t> nodes;
    try {
      nodes = treeNodes(f, i);
      std::reverse(nodes.begin(), nodes.end());
      const std::set<int32_t> held = heldNodes(f, i);
      nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](int32_t n) { return held.count(n) != 0; }),
                  nodes.end());
    } catch (const unsound&) {
      nodes.clear();
    }
    ispath_drop(f->cursors[i], ISDROP_ALL);
    iskd_remove(f, i);
    gone = f->cursors[i];
    for (int j = i; j + 1 < f->nindexes; ++j) f->cursors[j] = f->cursors[j + 1];
    f->nindexes--;
    f->cursors[f->nindexes] = nullptr;
    isheader_putcounts(f);
    f->freednodes = nodes;
    if (journaled) {
      isrw_flushfree(f);
      isentry_commit(f);
    }
    putBack();
    iscursor_drop(f, i);
  } catch (...) {
    putBack();
    f->freednodes.clear();
    afterwards(f, [&] { letGo(f, locked); });
    throw;
  }
  if (!journaled) afterwards(f, [&] { isrw_flushfree(f); });
  afterwards(f, [&] { letGo(f, locked); });
  f->errnum = 0;
  f->ioerr = 0;
}

}  // namespace

int isaddindex(int h, const isamKey* key) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) { addIndex(f, key); });
}

int isdelindex(int h, const isamKey* key) noexcept {
  return isframed(h, ISC_WRITE, [&](isfile* f) { delIndex(f, key); });
}
