// The consistency check. It reads every node and slot from the files
// itself, so it sees what is on disk, not what some cursor has cached.
#include "isam/engine/ischeck.h"

#include "isam/btree/isbe.h"
#include "isam/btree/ispath.h"
#include "isam/engine/isapi.h"
#include "isam/engine/isrw.h"
#include "isam/file/isdata.h"
#include "isam/file/isidxio.h"
#include "isam/file/islock.h"
#include "isam/file/issystem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A node that does not decode ends the walk of its subtree, not the check.
struct badnode {};

// The node source handed to ispath_check. It turns a bad node number or a raised error into
// badnode, which tree() catches, and it refuses every change, since a check must leave the files
// as they are.
class checkstore final : public isnodestore {
 public:
  explicit checkstore(isfile* f) : f_(f) {}
  int32_t nodesize() const override { return f_->nodesize; }
  void read(int32_t node, uint8_t* buf) override {
    // Node 1 is the header, so a tree may only refer to nodes 2 up to the highest number counted;
    // anything else is damage and is not read.
    if (node < 2 || node > f_->nodefree.highestnum) throw badnode{};
    isidxio_read(f_, buf, node);
  }
  void write(int32_t, const uint8_t*) override { isentry_fail(f_, "ISCHECK", 10); }
  int32_t take() override { isentry_fail(f_, "ISCHECK", 11); }
  void give(int32_t) override { isentry_fail(f_, "ISCHECK", 12); }
  [[noreturn]] void raise(int) override { throw badnode{}; }

 private:
  isfile* f_;
};

// NONE has to stay 0-like in meaning: owner_ starts out filled with it, and claim() takes any
// other value as a node already in use.
enum Owner : uint8_t { NONE, HEADER, KEYDESC, TREE, LISTNODE, FREENODE };

const char* ownerName(uint8_t o) {
  switch (o) {
    case HEADER: return "the header";
    case KEYDESC: return "a key-description node";
    case TREE: return "an index tree";
    case LISTNODE: return "a free-list node";
    case FREENODE: return "the free node list";
    default: return "nothing";
  }
}

// Gives each node one owner and then compares the records with the index entries. Damage is added
// to the report and the check goes on, so one run can list many faults.
class Checker {
 public:
  Checker(isfile* f, ischeckreport* r)
      : f_(f), r_(r), st_(f), owner_(static_cast<size_t>(f->nodefree.highestnum) + 1, NONE) {}

  // The order matters: whoever claims a node first keeps it, and the later claimant gets the
  // fault. Both free lists must be walked before the last loop, even without a data file, because
  // their nodes would otherwise count as leaked.
  void run() {
    fileSizes();
    claim(1, HEADER, "header");
    keyDescriptions();
    std::vector<std::vector<std::pair<int32_t, std::vector<uint8_t>>>> leaves(
        static_cast<size_t>(f_->nindexes));
    for (int i = 0; i < f_->nindexes; ++i) tree(i, &leaves[static_cast<size_t>(i)]);
    nodeList();
    std::vector<bool> freeSlot = slotList();
    if (isrw_hasdata(f_)) records(leaves, freeSlot);
    int32_t missing = 0;
    for (size_t n = 2; n < owner_.size(); ++n) {
      if (owner_[n] == FREENODE) continue;
      // With 10 nodes in the file and 12 counted, a free node 11 is passed over above, while node
      // 12, if not free, is missing. A node inside the file that nothing claimed is leaked.
      if (static_cast<int64_t>(n) > fileNodes_)
        ++missing;
      else if (owner_[n] == NONE)
        ++r_->leakednodes;
    }
    if (missing)
      fault("header: counts %d nodes, the index file holds %lld and %d of the others are not free",
            static_cast<int>(f_->nodefree.highestnum), static_cast<long long>(fileNodes_),
            static_cast<int>(missing));
  }

 private:
  void fault(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    r_->faults.push_back(line(fmt, ap));
    va_end(ap);
  }
  void leak(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    r_->leaks.push_back(line(fmt, ap));
    va_end(ap);
  }
  // Longer messages are cut to 255 characters; vsnprintf always ends the text.
  static std::string line(const char* fmt, va_list ap) {
    char text[256];
    vsnprintf(text, sizeof text, fmt, ap);
    return text;
  }

  // The header never counts a slot the data file does not hold, nor a node
  // past the index file's end that is not free (a free node is written
  // only once it is taken).
  void fileSizes() {
    // Set before the early return, since run() needs it for tables without data too. The division
    // drops a partial node at the end: 10300 bytes with nodes of 1024 hold 10.
    fileNodes_ = issystem_size(f_, ISK_IDX) / f_->nodesize;
    if (!isrw_hasdata(f_)) return;
    const int64_t slots = issystem_size(f_, ISK_DAT) / f_->slotlen;
    // Only a shortage is a fault; a data file with more slots than the header counts passes.
    if (slots < f_->slotfree.highestnum) {
      fault("header: counts %d slots, the data file holds %lld", static_cast<int>(f_->slotfree.highestnum),
            static_cast<long long>(slots));
      missingSlots_ = true;
    }
  }

  bool validNode(int32_t n) const { return n >= 1 && n < static_cast<int32_t>(owner_.size()); }

  // Marks node n as used by what; false (with a fault) when it is out of
  // range or already used.
  bool claim(int32_t n, Owner what, const char* where) {
    if (!validNode(n)) {
      fault("%s: node %d out of range", where, static_cast<int>(n));
      return false;
    }
    uint8_t& o = owner_[static_cast<size_t>(n)];
    if (o != NONE) {
      fault("%s: node %d already belongs to %s", where, static_cast<int>(n), ownerName(o));
      return false;
    }
    o = what;
    return true;
  }

  void keyDescriptions() {
    std::vector<uint8_t> b(static_cast<size_t>(f_->nodesize));
    int32_t n = f_->kdnode;
    // The claim also ends a chain that loops: coming back to a node finds it already owned, which
    // is reported and stops the walk.
    while (n != 0 && claim(n, KEYDESC, "key descriptions")) {
      isidxio_read(f_, b.data(), n);
      n = isbe_get4(b.data() + 2);
    }
  }

  // Walks index i, collecting its nodes and, for records(), each entry's record number and key.
  // When the walk breaks off, what was gathered so far is still used, so records() may then also
  // report records with 0 entries.
  void tree(int i, std::vector<std::pair<int32_t, std::vector<uint8_t>>>* leaves) {
    iscursor* c = f_->cursors[i];
    const int keylen = c->key->keylen;
    const bool dups = (c->key->flags & ISKEY_DUPS) != 0;
    std::vector<int32_t> nodes;
    std::vector<uint8_t> last;
    bool outOfOrder = false;
    std::string wrong;
    try {
      wrong = ispath_check(st_, c, &nodes, [&](const uint8_t* k, uint32_t, int32_t rec) {
        // Without duplicates no key may come twice, not even in two leaves.
        if (!dups && !last.empty() && iskey_comparelen(c, last.data(), k, keylen) >= 0) outOfOrder = true;
        last.assign(k, k + keylen);
        leaves->emplace_back(rec, last);
      });
    } catch (const badnode&) {
      wrong = "a node does not decode";
    }
    if (!wrong.empty()) fault("index %d: %s", i, wrong.c_str());
    if (outOfOrder) fault("index %d: a key comes twice or out of order", i);
    char where[32];
    snprintf(where, sizeof where, "index %d", i);
    // Claimed after the walk, so a node shared with an earlier index or with the key descriptions
    // shows up here.
    for (int32_t n : nodes) claim(n, TREE, where);
    r_->treenodes += static_cast<int32_t>(nodes.size());
  }

  // Walks a free list's chain of nodes; calls entry for every number held.
  template <class Entry>
  void chain(int32_t head, const char* what, Entry&& entry) {
    std::vector<uint8_t> b(static_cast<size_t>(f_->nodesize));
    for (int32_t n = head; n != 0;) {
      // Claiming before reading keeps a looping chain from running forever and an out-of-range
      // number from being read.
      if (!claim(n, LISTNODE, what)) return;
      isidxio_read(f_, b.data(), n);
      int used = static_cast<int>(isbe_get2(b.data()));
      // A list node holds its used length in bytes 0 and 1, the next node in 2 to 5, and numbers
      // of 4 bytes from 6 on. A used length of 14 therefore means two numbers, at 6 and 10; 6
      // means none, and 15 is refused.
      if (used < 6 || used > f_->nodesize - 4 || (used - 6) % 4 != 0) {
        fault("%s: node %d has used length %d", what, static_cast<int>(n), used);
        return;
      }
      for (int at = 6; at < used; at += 4) entry(isbe_get4(b.data() + at));
      n = isbe_get4(b.data() + 2);
    }
  }

  void nodeList() {
    chain(f_->nodefree.headnode, "free node list", [&](int32_t n) { claim(n, FREENODE, "free node list"); });
  }

  // The result is indexed by slot number, with entry 0 unused. Numbers out of range are reported
  // and left out, so they cannot write past the vector.
  std::vector<bool> slotList() {
    const int32_t highest = f_->slotfree.highestnum;
    std::vector<bool> listed(static_cast<size_t>(highest) + 1, false);
    chain(f_->slotfree.headnode, "free slot list", [&](int32_t n) {
      if (n < 1 || n > highest) {
        fault("free slot list: slot %d out of range", static_cast<int>(n));
        return;
      }
      if (listed[static_cast<size_t>(n)]) fault("free slot list: slot %d listed twice", static_cast<int>(n));
      listed[static_cast<size_t>(n)] = true;
    });
    return listed;
  }

  // Checks each slot against the free list and each index: a deleted slot may have no entry, a
  // live record exactly one under its own key, or none where its key is null or masked out.
  void records(const std::vector<std::vector<std::pair<int32_t, std::vector<uint8_t>>>>& leaves,
               const std::vector<bool>& freeSlot) {
    const int32_t highest = f_->slotfree.highestnum;
    const size_t nidx = static_cast<size_t>(f_->nindexes);
    // Each index's entries in record order, walked beside the slots: no
    // table the size of the data file per index.
    std::vector<std::vector<size_t>> byRecord(nidx);
    for (size_t i = 0; i < nidx; ++i) {
      const auto& entries = leaves[i];
      std::vector<size_t>& order = byRecord[i];
      for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].first < 1 || entries[k].first > highest)
          fault("index %d: entry points at slot %d past the end", static_cast<int>(i),
                static_cast<int>(entries[k].first));
        else
          order.push_back(k);
      }
      // Sorts positions, not the entries themselves. Entries for records 3, 1, 3 give the order 1,
      // 0, 2, so slot 1 meets one entry and slot 3 meets two.
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t x, size_t y) { return entries[x].first < entries[y].first; });
    }
    std::vector<size_t> next(nidx, 0);
    std::vector<const std::vector<uint8_t>*> keys;
    uint8_t key[ISKEY_MAXLEN];
    // Slots past the data file's end were reported with the header.
    const int32_t held = missingSlots_ ? static_cast<int32_t>(issystem_size(f_, ISK_DAT) / f_->slotlen) : highest;
    for (int32_t n = 1; n <= held; ++n) {
      isdata_read(f_, nullptr, n);
      const bool live = isrw_live(f_);
      if (live) ++r_->liverecords;
      if (live && freeSlot[static_cast<size_t>(n)])
        fault("free slot list: slot %d is live", static_cast<int>(n));
      // A deletion cut short after the slot's marker leaves it off the
      // list; an append-only table keeps its deleted slots off it.
      if (!live && !freeSlot[static_cast<size_t>(n)] && !(f_->stateflags & ISS_APPEND))
        leak("slot %d: deleted but not on the free slot list", static_cast<int>(n));
      const int32_t mask = f_->masked() ? isrw_slotmask(f_) : 0;
      for (size_t i = 0; i < nidx; ++i) {
        // The keys under which index i files record n.
        keys.clear();
        // This runs for deleted slots too, before the test of live. Were their entries skipped,
        // next[i] would stay on a smaller record number and no later slot would find its entries.
        for (size_t& k = next[i]; k < byRecord[i].size() && leaves[i][byRecord[i][k]].first == n; ++k)
          keys.push_back(&leaves[i][byRecord[i][k]].second);
        const int index = static_cast<int>(i);
        if (!live) {
          if (!keys.empty()) fault("index %d: entry points at deleted slot %d", index, static_cast<int>(n));
          continue;
        }
        iscursor* c = f_->cursors[i];
        iskey_build(c, key, f_->recbuf.data());
        // Bit i of the mask keeps the record out of index i: a mask of 5 leaves out indexes 0 and
        // 2. The test for 32 keeps the shift within the mask's width, so later indexes cannot be
        // masked.
        bool belongs = !iskey_isnull(c, key) && !(i < 32 && ((mask >> i) & 1));
        if (belongs && keys.empty()) {
          fault("index %d: record %d has 0 entries", index, static_cast<int>(n));
          // Counts only entries that are absent though expected; surplus or misfiled entries are
          // faults but not unindexed.
          ++r_->unindexed;
        } else if (keys.size() != (belongs ? 1u : 0u))
          fault("index %d: record %d has %d entries", index, static_cast<int>(n),
                static_cast<int>(keys.size()));
        else if (belongs && iskey_bytecmp(keys[0]->data(), key, static_cast<size_t>(c->key->keylen)) != 0)
          fault("index %d: record %d is filed under another key", index, static_cast<int>(n));
      }
    }
  }

  isfile* f_;
  ischeckreport* r_;
  checkstore st_;
  // The Owner of each node, indexed by node number; entry 0 is unused because nodes count from 1.
  std::vector<uint8_t> owner_;
  bool missingSlots_ = false;
  int64_t fileNodes_ = 0;
};

}  // namespace

// Returns 0 without faults, 1 with faults and -1 when the frame failed. Leaks and leaked nodes
// appear in the report but do not change the result. The report may be null when only the result
// matters.
int ischeck(int handle, ischeckreport* report) noexcept {
  ischeckreport local;
  ischeckreport* r = report ? report : &local;
  *r = ischeckreport{};
  int rc = isframed(handle, ISC_SETTING, [&](isfile* f) {
    islock_hdrshared(f);
    isentry_refresh(f);
    // Built only after the refresh, because the constructor sizes owner_ from the node count in
    // the structure. The header lock is held for the whole walk, so the counts and the nodes read
    // belong together.
    Checker(f, r).run();
    islock_hdrrelease(f);
  });
  if (rc != 0) return -1;
  return r->faults.empty() ? 0 : 1;
}
