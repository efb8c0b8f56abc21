// Key descriptions and index trees in a real table's index file.
#include "isam/engine/iscursor.h"
#include "isam/engine/iskd.h"
#include "isam/btree/isnode.h"
#include "isam/engine/ispath.h"
#include "isfixture.h"
#include "isam/engine/isentry.h"
#include "isam/engine/isheader.h"
#include "isam/engine/isfree.h"
#include "isam/file/issystem.h"
#include "isam/tests/isfile_tree.h"

#include <cstring>
#include <filesystem>

namespace {

// Packs v high byte first, so comparing the bytes from left to right gives the numeric order: 300
// becomes 00 00 01 2C and sorts after 255, which is 00 00 00 FF.
std::vector<uint8_t> key4(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// Drives the tree routines directly inside a frame. The helpers store index entries but no data
// records, so a record number here only serves to tell which insert an entry came from.
class BTreeFileTest : public IsamTest {
protected:
  std::string idx() const { return path("T") + ".idx"; }

  // Inserts keys into index 0 as one change, written as a write operation
  // ends: tree, free lists, header.
  int insert(int h, const std::vector<uint32_t>& keys, int32_t firstrec = 1) {
    return inFrame(h, ISC_WRITE, [&](isfile* f) {
      // Record numbers run on from firstrec, so keys[i] gets record firstrec + i. The tests use
      // this to turn a record number back into its key.
      int32_t rec = firstrec;
      for (uint32_t v : keys)
        isgrow_insert(f, f->cursors[0], key4(v).data(), rec++);
      ispath_flush(f, f->nindexes);
      isfree_flush(f);
      isheader_write(f);
    });
  }

  // The record numbers of index 0 in key order.
  std::vector<int32_t> walk(int h) {
    std::vector<int32_t> recs;
    inFrame(h, ISC_READ, [&](isfile* f) {
      // Refreshing first lets walk be used on a handle whose last insert failed, as the
      // interrupted split does.
      isentry_refresh(f);
      iscursor* c = f->cursors[0];
      for (bool ok = isnav_first(f, c); ok; ok = isnav_next(f, c))
        recs.push_back(c->path->pointer);
    });
    // The frame's result is not returned, so a walk that fails shows up as a short list. That is
    // why callers compare the size with the number of keys they expect.
    return recs;
  }
};

} // namespace

TEST_F(BTreeFileTest, NewTableHoldsDescriptionAndEmptyRoot) {
  ASSERT_GE(build(), 0);
  iscloseall();
  auto b = bytes(idx());
  ASSERT_EQ(b.size(), 3u * 1024);
  // Nodes are 1024 bytes and numbered from 1, so node n starts at (n - 1) * 1024: the header is
  // node 1, the descriptions are node 2 and the root is node 3.
  const uint8_t* kd = b.data() + 1024;
  // Two bytes of entry length (12), then four of root node number (3). The last five bytes are the
  // part: length 4, start 4, kind 2.
  const std::vector<uint8_t> entry = {0x00, 0x0C, 0, 0, 0, 3, 0x00, 0x00, 0x04, 0x00, 0x04, 0x02};
  // The used length counts the node's 6-byte head as well as the one 12-byte entry, 18 in all.
  // Bytes 2 to 5 of the head name the next description node, and 0 ends the chain.
  EXPECT_EQ(kd[0] * 256 + kd[1], 6 + 12);
  EXPECT_EQ(std::vector<uint8_t>(kd + 2, kd + 6), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(kd + 6, kd + 18), entry);
  EXPECT_EQ(kd[1021], 0xFF);
  EXPECT_EQ(kd[1022], 0xFE);
  const uint8_t* root = b.data() + 2048;
  EXPECT_EQ(root[1], 2);
  for (int i = 2; i < 1024; i++)
    ASSERT_EQ(root[i], 0) << i;
}

TEST_F(BTreeFileTest, DescriptionsReadBack) {
  struct Case {
    const char* what;
    isamKey key;
    int16_t wantkind1; // kind of the second part as read back
  };
  isamKey two{};
  two.flags = ISKEY_DUPS | ISKEY_LEADCOMP;
  two.nparts = 2;
  two.parts[0] = {4, 4, ISKIND_LONG};
  // The high byte of a kind carries the null fill, here '*' (0x2A00). It comes back from the file
  // only when the key has ISKEY_NULLTEST, which is why the first two cases differ in wantkind1
  // alone.
  two.parts[1] = {10, 6, static_cast<int16_t>(ISKIND_CHAR | ISKIND_DESC | ('*' << 8))};
  isamKey nulltest = two;
  nulltest.flags |= ISKEY_NULLTEST;
  isamKey five{};
  five.flags = ISKEY_NULLTEST;
  five.nparts = 5;
  // Each part gets its own fill, 0 to 4, so the second part must read back with 1 in its high
  // byte. The last part covers bytes 40 and 41, well within the 96-byte record.
  for (int i = 0; i < 5; i++)
    five.parts[i] = {static_cast<int16_t>(10 * i), 2, static_cast<int16_t>(ISKIND_INT | (i << 8))};
  const Case cases[] = {
      {"duplicates flag in the first length", two, ISKIND_CHAR | ISKIND_DESC},
      {"null fill kept with the null test", nulltest, static_cast<int16_t>(ISKIND_CHAR | ISKIND_DESC | ('*' << 8))},
      {"five parts with the null test", five, static_cast<int16_t>(ISKIND_INT | (1 << 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int h = isbuild(path("K").c_str(), 96, &c.key, ISINOUT);
    ASSERT_GE(h, 0);
    ASSERT_EQ(isclose(h), 0);
    // Opening again makes the description come from the file and not from what the build left in
    // memory.
    h = isopen(path("K").c_str(), ISINOUT);
    ASSERT_GE(h, 0);
    isfile* f = ishandlefile(h);
    ASSERT_EQ(f->nindexes, 1);
    const isamKey* k = f->cursors[0]->key;
    EXPECT_EQ(k->flags, c.key.flags);
    ASSERT_EQ(k->nparts, c.key.nparts);
    EXPECT_EQ(k->parts[0].start, c.key.parts[0].start);
    EXPECT_EQ(k->parts[0].length, c.key.parts[0].length);
    EXPECT_EQ(k->parts[1].kind, c.wantkind1);
    EXPECT_EQ(k->root, 3);
    // The search key still has its '*' fill while the first case's stored key has lost it, so a
    // match must not depend on the fill when there is no null test.
    EXPECT_EQ(iskd_find(f, &c.key), 0);
    ASSERT_EQ(isclose(h), 0);
    ASSERT_EQ(iserase(path("K").c_str()), 0);
  }
}

TEST_F(BTreeFileTest, StoreRemoveAndCursorNumbers) {
  int h = build();
  ASSERT_GE(h, 0);
  isamKey second = longKey(8), third = longKey(12, ISKEY_DUPS);
  ASSERT_EQ(inFrame(h, ISC_WRITE, [&](isfile* f) {
              iskd_store(f, &second);
              iskd_store(f, &third);
              isfree_flush(f);
              isheader_write(f);
            }),
            0);
  isfile* f = ishandlefile(h);
  ASSERT_EQ(f->nindexes, 3);
  EXPECT_EQ(iskd_find(f, &third), 2);
  EXPECT_EQ(iskd_find(f, &second), 1);
  isamKey none = noKey();
  // A key without parts stands for physical order. Its number is one past the last index, so it
  // equals nindexes and moves whenever an index is added or removed.
  EXPECT_EQ(iskd_find(f, &none), 3);
  isamKey other = longKey(40);
  EXPECT_EQ(iskd_find(f, &other), -1);

  // Removing index 0 while index 2 is current keeps that index current.
  f->curindex = 2;
  ASSERT_EQ(inFrame(h, ISC_WRITE, [&](isfile* g) {
              // Two steps are needed: iskd_remove takes the description out of the file,
              // iscursor_drop takes the cursor out of this handle. The later cursors move down
              // one, so current index 2 becomes 1.
              iskd_remove(g, 0);
              iscursor_drop(g, 0);
              isheader_putcounts(g);
              isheader_write(g);
            }),
            0);
  EXPECT_EQ(f->nindexes, 2);
  EXPECT_EQ(f->curindex, 1);
  EXPECT_EQ(f->cursors[1]->key->parts[0].start, 12);
  // In physical order a removal keeps physical order.
  f->curindex = f->nindexes;
  // This drop touches the open handle only. The description stays in the file, so the reopen below
  // finds two indexes again.
  iscursor_drop(f, 0);
  EXPECT_EQ(f->curindex, f->nindexes);
  ASSERT_EQ(isclose(h), 0);

  h = isopen(path("T").c_str(), ISINOUT);
  ASSERT_GE(h, 0);
  f = ishandlefile(h);
  ASSERT_EQ(f->nindexes, 2);
  EXPECT_EQ(f->cursors[0]->key->parts[0].start, 8);
  EXPECT_EQ(f->cursors[1]->key->parts[0].start, 12);
  EXPECT_EQ(f->cursors[1]->key->flags, ISKEY_DUPS);
}

TEST_F(BTreeFileTest, TreeSurvivesReopen) {
  int h = build();
  ASSERT_GE(h, 0);
  std::vector<uint32_t> keys;
  // 7919 and 1000 share no factor, so the 700 keys are all different, and they arrive scattered:
  // 0, 919, 838, 757. Inserts therefore land all over the tree and not just at its end.
  for (uint32_t i = 0; i < 700; i++)
    keys.push_back((i * 7919) % 1000);
  ASSERT_EQ(insert(h, keys), 0);
  ASSERT_EQ(isclose(h), 0);
  h = isopen(path("T").c_str(), ISINOUT);
  ASSERT_GE(h, 0);
  auto recs = walk(h);
  ASSERT_EQ(recs.size(), keys.size());
  std::vector<int32_t> nodes;
  ASSERT_EQ(inFrame(h, ISC_READ, [&](isfile* f) {
              isfilestore st(f);
              EXPECT_EQ(ispath_check(st, f->cursors[0], &nodes, nullptr), "");
            }),
            0);
  EXPECT_EQ(bytes(idx()).size(), (nodes.size() + 2) * 1024); // header, descriptions, tree
  // Record r was given keys[r - 1], so record 2 stands for key 919. The strict comparison also
  // rules out an entry met twice.
  for (size_t i = 1; i < recs.size(); i++)
    ASSERT_LT(keys[recs[i - 1] - 1], keys[recs[i] - 1]);
  // A duplicate in the unique index changes nothing on disk.
  auto before = bytes(idx());
  ASSERT_EQ(insert(h, {keys[5]}), -1);
  EXPECT_EQ(iserror, ISEDUPL);
  EXPECT_EQ(bytes(idx()), before);
  EXPECT_EQ(walk(h).size(), keys.size());
}

// Another handle changes the tree; the first finds its entry again, or the
// one that followed it.
TEST_F(BTreeFileTest, RelocatesAfterAnotherHandleChanged) {
  int h1 = build();
  ASSERT_GE(h1, 0);
  std::vector<uint32_t> keys;
  // 295 even keys from 10 to 598, where key v has record (v - 10) / 2 + 1. Key 300 is record 146,
  // the number the delete below has to name.
  for (uint32_t v = 10; v < 600; v += 2)
    keys.push_back(v);
  ASSERT_EQ(insert(h1, keys), 0);
  int h2 = isopen(path("T").c_str(), ISINOUT);
  ASSERT_GE(h2, 0);
  ASSERT_EQ(inFrame(h1, ISC_READ, [&](isfile* f) {
              iscursor* c = f->cursors[0];
              ASSERT_TRUE(isnav_findge(f, c, key4(300).data()));
              // Key, record number and node serial together are the saved position that
              // isnav_relocate starts from once the other handle has changed the tree.
              std::memcpy(c->savedkey, c->path->key, 4);
              c->savedrec = c->path->pointer;
              c->savedserial = c->path->serial;
            }),
            0);
  ASSERT_EQ(inFrame(h2, ISC_WRITE, [&](isfile* f) {
              iscursor* c = f->cursors[0];
              ASSERT_TRUE(isshrink_delete(f, c, key4(300).data(), (300 - 10) / 2 + 1));
              // 200 new keys, all above 598, make the tree grow without putting anything between
              // 300 and 302. The entry after the deleted one is therefore still 302.
              for (uint32_t v = 1001; v < 1400; v += 2)
                isgrow_insert(f, c, key4(v).data(), 5000 + v);
              ispath_flush(f, f->nindexes);
              isfree_flush(f);
              isheader_write(f);
            }),
            0);
  ASSERT_EQ(inFrame(h1, ISC_READ, [&](isfile* f) {
              isentry_refresh(f);
              iscursor* c = f->cursors[0];
              ASSERT_TRUE(isnav_relocate(f, c));
              EXPECT_EQ(std::vector<uint8_t>(c->path->key, c->path->key + 4), key4(302));
            }),
            0);
}

// A change whose writes stop part-way leaves the old root in place: the
// nodes already written are not reachable, and the next change reuses them.
#ifdef TOLMIX_FAULT_SEAM
TEST_F(BTreeFileTest, InterruptedSplitLeavesTheOldTree) {
  int h = build();
  ASSERT_GE(h, 0);
  std::vector<uint32_t> keys;
  // 127 entries fill the root, so one more key splits it. The keys are even, which leaves 3 and 5
  // free to be inserted without a duplicate.
  for (uint32_t v = 1; v <= 127; v++)
    keys.push_back(2 * v);
  ASSERT_EQ(insert(h, keys), 0);
  issystem_fault(ISO_WRITE, 2, ENOSPC); // the second node of the root split
  ASSERT_EQ(insert(h, {3}, 200), -1);
  EXPECT_EQ(iserror, ENOSPC);
  issystem_nofaults();
  EXPECT_EQ(walk(h).size(), 127u);
  // Key 3 is accepted this time, which shows that the interrupted insert left no entry behind.
  ASSERT_EQ(insert(h, {3, 5}, 200), 0);
  ASSERT_EQ(isclose(h), 0);
  h = isopen(path("T").c_str(), ISINOUT);
  ASSERT_GE(h, 0);
  EXPECT_EQ(walk(h).size(), 129u);
  EXPECT_EQ(bytes(idx()).size(), 5u * 1024); // nodes 4 and 5 were taken again
}
#endif  // TOLMIX_FAULT_SEAM

// Damaged key-description nodes fail the open; none loops or reads past
// the node.
TEST_F(BTreeFileTest, DamagedDescriptionsFailTheOpen) {
  struct Case {
    const char* what;
    long offset; // in the description node
    std::vector<uint8_t> bytes;
    int error;
  };
  // Offsets count from the start of the node, and its only entry begins at 6. An entry length of
  // 0x20 runs to byte 38, past the used length of 18; a start of 0x03E8 is 1000; root 9 lies
  // outside a file of three nodes.
  const Case cases[] = {
      {"used length past the node", 0, {0x04, 0x00}, ISEBADFILE},
      {"entry length 0", 6, {0x00, 0x00}, ISEBADFILE},
      {"entry past the used length", 6, {0x00, 0x20}, ISEBADFILE},
      {"chain back to itself", 2, {0, 0, 0, 2}, ISEBADFILE},
      {"kind 9", 6 + 11, {0x09}, ISEBADKEY},
      {"part past the record", 6 + 9, {0x03, 0xE8}, ISEBADKEY},
      {"root node 0", 6 + 2, {0, 0, 0, 0}, ISEBADFILE},
      {"root past the file", 6 + 2, {0, 0, 0, 9}, ISEBADFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(build(), 0);
    // The table must be closed before the bytes are changed, so that the open below reads the
    // damaged node from the file.
    iscloseall();
    poke(idx(), 1024 + c.offset, c.bytes);
    EXPECT_EQ(isopen(path("T").c_str(), ISINOUT), -1);
    EXPECT_EQ(iserror, c.error);
    ASSERT_EQ(iserase(path("T").c_str()), 0);
  }
}

// A change with many splits whose tree writes stop after any one of them:
// the tree on disk stays sound (no node reached twice, none out of order or
// out of level), and the changes that follow keep it so.
#ifdef TOLMIX_FAULT_SEAM
TEST_F(BTreeFileTest, TreeStaysSoundWhereverItsWritesStop) {
  int h = build();
  ASSERT_GE(h, 0);
  std::vector<uint32_t> base;
  // Multiples of 10 leave room for the later keys, which end in 5 and 7 and so can never be
  // duplicates, whichever of the earlier changes reached the disk.
  for (uint32_t v = 0; v < 400; v++)
    base.push_back(v * 10);
  ASSERT_EQ(insert(h, base), 0);
  ASSERT_EQ(isclose(h), 0);

  auto check = [&](int handle, size_t atleast) {
    ASSERT_EQ(inFrame(handle, ISC_READ, [&](isfile* f) {
                isentry_refresh(f);
                isfilestore st(f);
                size_t n = 0;
                EXPECT_EQ(ispath_check(st, f->cursors[0], nullptr,
                                       [&](const uint8_t*, uint32_t, int32_t) { n++; }),
                          "");
                EXPECT_GE(n, atleast);
              }),
              0);
  };
  long stop = 1;
  // Each round starts from a fresh copy of the same table and lets the tree flush fail one write
  // later than the round before.
  for (;; stop++) {
    SCOPED_TRACE(stop);
    const std::string name = path("C");
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    ASSERT_TRUE(std::filesystem::copy_file(idx(), name + ".idx", overwrite));
    ASSERT_TRUE(std::filesystem::copy_file(path("T") + ".dat", name + ".dat", overwrite));
    h = isopen(name.c_str(), ISINOUT);
    ASSERT_GE(h, 0);
    long writes = 0;
    int rc = inFrame(h, ISC_WRITE, [&](isfile* f) {
      iscursor* c = f->cursors[0];
      for (uint32_t v = 0; v < 400; v += 3)
        isgrow_insert(f, c, key4(v * 10 + 5).data(), 1000 + static_cast<int32_t>(v));
      // Modified nodes sit in the cache or on the current path. Their number, taken before the
      // flush, is the number of writes the flush has to make.
      for (isnode* n : c->cache)
        writes += n->state == ISNODE_MODIFIED;
      for (isnode* n = c->path; n; n = n->parent)
        writes += n->state == ISNODE_MODIFIED;
      issystem_fault(ISO_WRITE, stop, ENOSPC);
      ispath_flush(f, f->nindexes);
      issystem_nofaults();
      isfree_flush(f);
      isheader_write(f);
    });
    // When the flush raises, the clearing call inside the frame is skipped, so the fault is
    // cleared here as well, before the checks and the next insert.
    issystem_nofaults();
    if (stop > writes) { // every tree write went through: nothing left to try
      ASSERT_EQ(rc, 0);
      ASSERT_EQ(isclose(h), 0);
      break;
    }
    ASSERT_EQ(rc, -1);
    // With 0 as the lower bound, this checks only that the tree is sound and makes no claim about
    // how many entries it holds after the broken flush.
    check(h, 0);
    // The next changes work from what is on disk.
    std::vector<uint32_t> more;
    for (uint32_t v = 0; v < 200; v++)
      more.push_back(v * 10 + 7);
    ASSERT_EQ(insert(h, more, 5000), 0);
    check(h, more.size());
    ASSERT_EQ(isclose(h), 0);
    ASSERT_EQ(iserase(name.c_str()), 0);
  }
  // The loop ends at writes + 1, so 6 means that the change had at least five nodes to write.
  EXPECT_GE(stop, 6); // splits at more than one level
}
#endif  // TOLMIX_FAULT_SEAM
