// Index administration and whole-table copies: adding and removing
// indexes, empty copies, copying records, clustering; their refusals, and
// what a failure part of the way leaves.
#include "isam/tests/isholder.h"
#include "isam/tests/isrw_fixture.h"
#include "isam/btree/isbe.h"
#include "isam/engine/isadmin.h"
#include "isam/file/issystem.h"

#include <filesystem>
#include <functional>

namespace {

// Builds small tables on disk, runs one administrative call on them and compares the result with
// what was there before, by raw file bytes, by the engine's checker and by reading the records
// back in a chosen order. Most tests are lists of cases run in a loop, in which the tables are
// closed and erased between cases so that the next can build under the same names. The tests of
// failure and damage go further: they make a chosen write fail or change node numbers in the
// closed format of the index file, then check that the table still works afterwards.
class IndexAdminTest : public RecordTest {
 protected:
  // Table name: ids 1..n under a unique id index and a name index with
  // duplicates (names "n" + id % 3); ids 2 and 5 deleted when holes.
  int sample(const std::string& name = "R", int32_t mode = ISINOUT, int n = 8, bool holes = false) {
    isamKey k = idKey();
    int h = table(k, mode, name);
    isamKey nk = nameKey(ISKEY_DUPS);
    EXPECT_EQ(isaddindex(h, &nk), 0) << iserror;
    for (int32_t id = 1; id <= n; ++id) {
      // The name depends on id % 3, so eight records give three groups of duplicates: n0 for 3 and
      // 6, n1 for 1, 4 and 7, n2 for 2, 5 and 8. The name order is therefore 3 6 1 4 7 2 5 8,
      // which several cases below expect.
      char nm[4] = {'n', static_cast<char>('0' + id % 3), 0, 0};
      write(h, rec(id, nm, "payload"));
    }
    if (holes) {
      EXPECT_EQ(isdelete(h, rec(2).data()), 0);
      EXPECT_EQ(isdelete(h, rec(5).data()), 0);
    }
    return h;
  }
  // The default start, 12, is the payload's first byte, just past the 4-byte id and the 8-byte
  // name. sample() gives every record the same payload, so without ISKEY_DUPS this key repeats and
  // the index is refused.
  static isamKey payloadKey(int16_t start = 12, int16_t flags = ISKEY_DUPS) {
    isamKey k{};
    k.flags = flags;
    k.nparts = 1;
    k.parts[0] = {start, 1, ISKIND_CHAR};
    return k;
  }
  static int indexCount(int h) { return ishandlefile(h)->nindexes; }
  // Both files whole, as one string to compare before and after a call. Zero bytes are kept, since
  // the strings are built from iterators and not from C strings.
  std::string files(const std::string& name) const {
    std::vector<uint8_t> a = bytes(path(name + ".idx")), b = bytes(path(name + ".dat"));
    return std::string(a.begin(), a.end()) + "|" + std::string(b.begin(), b.end());
  }
  // Records in the order of an index, as "id:name".
  static std::string order(int h, const isamKey* key) {
    // A null key is replaced by a description without parts, which selects physical order. After
    // isstart with ISFIRST the first ISNEXT gives the first record, so one loop reads the whole
    // table. The loop ends on an error as it does at the end of the table, so a walk cut short
    // shows as a shorter list. The call also leaves the handle's current index changed.
    std::string out;
    Rec r{};
    isamKey none{};
    if (isstart(h, key ? key : &none, 0, r.data(), ISFIRST) != 0) return "start " + std::to_string(iserror);
    while (isread(h, r.data(), ISNEXT) == 0) out += std::to_string(r.id()) + ":" + r.name() + " ";
    return out;
  }
  std::string temp(const char* prefix) const { return isadmin_tempname(path("R"), prefix); }
  // Nodes neither reachable nor free.
  static int32_t lostNodes(int h) {
    ischeckreport report;
    // A check that fails gives -1, so that it can't be taken for a table with no lost nodes.
    return ischeck(h, &report) < 0 ? -1 : report.leakednodes;
  }
};

// The refusals: each call gives its error and changes nothing the files or
// the checker would show.
TEST_F(IndexAdminTest, RefusalsLeaveTheTableAsItWas) {
  struct Case {
    const char* what;
    std::function<int(int h)> call;
    int error;
  };
  isamKey tooMany = idKey();
  // The count claims one part more than ISKEY_MAXPARTS, while the loop below stops filling at
  // ISKEY_MAXPARTS so that it stays inside the array. The parts it adds are single bytes from 13
  // on, beside the id part already there.
  tooMany.nparts = ISKEY_MAXPARTS + 1;
  for (int i = 1; i < tooMany.nparts && i < ISKEY_MAXPARTS; ++i) tooMany.parts[i] = {static_cast<int16_t>(12 + i), 1, ISKIND_CHAR};
  // The calls return -1 and set iserror. Where a closed handle comes with a null description the
  // answer is ISENOTOPEN, not ISEBADARG, so the handle is judged before the description. The copy
  // cases build their target T themselves and leave it open for the loop to close.
  const Case cases[] = {
      {"add: the description of an index there", [](int h) { isamKey k = nameKey(ISKEY_DUPS); return isaddindex(h, &k); }, ISEKEXISTS},
      {"add: no parts on a table with indexes", [](int h) { isamKey k{}; return isaddindex(h, &k); }, ISEPRIMKEY},
      {"add: a key repeated among the records", [](int h) { isamKey k = payloadKey(12, 0); return isaddindex(h, &k); }, ISEDUPL},
      {"add: a part past the record", [](int h) { isamKey k = payloadKey(kRecLen); return isaddindex(h, &k); }, ISEBADKEY},
      {"add: a part ending just past the record", [](int h) { isamKey k = payloadKey(kRecLen - 1); k.parts[0].length = 2; return isaddindex(h, &k); }, ISEBADKEY},
      {"add: too many parts", [&](int h) { return isaddindex(h, &tooMany); }, ISEBADKEY},
      {"add: no description", [](int h) { return isaddindex(h, nullptr); }, ISEBADARG},
      {"add: a closed handle", [](int h) { return isaddindex(h + 5, nullptr); }, ISENOTOPEN},
      {"remove: no index matches", [](int h) { isamKey k = payloadKey(); return isdelindex(h, &k); }, ISEBADKEY},
      {"remove: the description without parts", [](int h) { isamKey k{}; return isdelindex(h, &k); }, ISEBADKEY},
      {"remove: a closed handle", [](int h) { isamKey k = nameKey(ISKEY_DUPS); return isdelindex(h + 5, &k); }, ISENOTOPEN},
      {"copy: onto the same handle", [](int h) { return iscopyrecs(h, h, nullptr); }, ISEBADARG},
      {"copy: a key that names no index of the source",
       [this](int h) {
         isamKey k = idKey();
         int t = isbuild(path("T").c_str(), kRecLen, &k, ISINOUT);
         isamKey p = payloadKey();
         return iscopyrecs(t, h, &p);
       },
       ISEBADKEY},
      {"copy: a target of another record length",
       [this](int h) {
         isamKey k = idKey();
         int t = isbuild(path("T").c_str(), kRecLen + 4, &k, ISINOUT);
         return iscopyrecs(t, h, nullptr);
       },
       ISEBADARG},
      {"copy: a closed source", [](int h) { return iscopyrecs(h, h + 5, nullptr); }, ISENOTOPEN},
      {"copy: a target open for input only",
       [this](int h) {
         isamKey k = idKey();
         int t = isbuild(path("T").c_str(), kRecLen, &k, ISINOUT);
         // T is built first and opened again, because the case needs an existing table under a
         // handle with ISINPUT.
         isclose(t);
         t = isopen(path("T").c_str(), ISINPUT);
         return iscopyrecs(t, h, nullptr);
       },
       ISEBADARG},
      {"cluster: a handle not open exclusively", [](int h) { return iscluster(h, nullptr); }, ISENOTEXCL},
      {"cluster: a closed handle", [](int h) { return iscluster(h + 5, nullptr); }, ISENOTOPEN},
      {"build like: no name", [](int h) { return isbuildlike(h, ""); }, ISEBADARG},
      {"build like: a name taken",
       [this](int h) { return isbuildlike(h, path("R").c_str()); },
       EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int h = sample();
    // Taken after the table is filled and before the call, so the comparison below covers just
    // what the refused call did to the files.
    const std::string before = files("R");
    EXPECT_EQ(c.call(h), -1);
    EXPECT_EQ(iserror, c.error);
    EXPECT_EQ(files("R"), before);
    EXPECT_EQ(faults(h), "");
    // The handle still works.
    write(h, rec(100, "later"));
    // This closes the targets the cases left open as well as R. The erase that follows ignores its
    // result, since T exists after some cases only.
    iscloseall();
    for (const char* t : {"R", "T"}) iserase(path(t).c_str());
  }
}

TEST_F(IndexAdminTest, IndexCountBoundsAndTheLastIndex) {
  int h = sample();
  // Up to 15 indexes, the first new one ending with the record; the 16th
  // is refused.
  for (int16_t i = 0; indexCount(h) < 15; ++i) {
    // Counting starts at the sample's two indexes, so thirteen are added, with i from 0 to 12 and
    // starts from kRecLen - 1 down to kRecLen - 13. Each has a start of its own, so none is
    // refused as a description already there.
    isamKey k = payloadKey(static_cast<int16_t>(kRecLen - 1 - i));
    ASSERT_EQ(isaddindex(h, &k), 0) << iserror;
  }
  isamKey k16 = payloadKey(12);
  EXPECT_EQ(isaddindex(h, &k16), -1);
  EXPECT_EQ(iserror, ISEBADKEY);
  EXPECT_EQ(faults(h), "");
  // Down to the primary index, which stays.
  while (indexCount(h) > 1) {
    // The description is copied out of the cursor first, as the call is about to remove that very
    // index. Cursors count from 0: with 15 indexes the first one removed is cursor 14, and cursor
    // 0, the primary index, is never reached.
    isamKey k = *ishandlefile(h)->cursors[indexCount(h) - 1]->key;
    ASSERT_EQ(isdelindex(h, &k), 0) << iserror;
  }
  isamKey primary = idKey();
  EXPECT_EQ(isdelindex(h, &primary), -1);
  EXPECT_EQ(iserror, ISEPRIMKEY);
  EXPECT_EQ(faults(h), "");
  EXPECT_EQ(order(h, &primary), "1:n1 2:n2 3:n0 4:n1 5:n2 6:n0 7:n1 8:n2 ");

  // An index-only table with its index takes no further one.
  isamKey ik = idKey();
  // A record length of 0 makes the table index-only, with no data file.
  int only = isbuild(path("K").c_str(), 0, &ik, ISINOUT);
  ASSERT_GE(only, 0);
  isamKey other = nameKey();
  EXPECT_EQ(isaddindex(only, &other), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  // A cluster needs a data file.
  EXPECT_EQ(iscluster(only, nullptr), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

// Another process with the table open keeps the index set as it is.
TEST_F(IndexAdminTest, AnotherProcessKeepsIndexesFromChanging) {
  int h = sample();
  ASSERT_EQ(isclose(h), 0);
  h = reopen();
  Holder other;
  // The answer must begin with "0 ", the helper's word that it has the table open. Without this
  // the refusals below would prove nothing.
  ASSERT_EQ(other.ask("open " + path("R") + " 2").substr(0, 2), "0 ");
  issetwait(50, 50);
  isamKey p = payloadKey();
  isamKey n = nameKey(ISKEY_DUPS);
  EXPECT_EQ(isaddindex(h, &p), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_EQ(isdelindex(h, &n), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_EQ(faults(h), "");
  // The kill also waits for the process to end, so its files are closed and its locks gone before
  // the next call. What refuses the addition after this is the second handle alone.
  other.kill();
  // A second handle of this process would keep the old set as well.
  int second = reopen();
  EXPECT_EQ(isaddindex(h, &p), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  ASSERT_EQ(isclose(second), 0);
  // The same call that was refused twice now works, which shows that the refusals came from the
  // other openings and not from the description.
  EXPECT_EQ(isaddindex(h, &p), 0) << iserror;
  EXPECT_EQ(isdelindex(h, &n), 0) << iserror;
  EXPECT_EQ(faults(h), "");
}

// The behaviours worth a case of their own, one table.
TEST_F(IndexAdminTest, EdgeCases) {
  struct Case {
    const char* what;
    // An ASSERT that fails inside one of these functions returns from that function only, so the
    // loop at the end still cleans up and goes on to the next case.
    std::function<void()> run;
  };
  const Case cases[] = {
      {"with masks, adding index 2 leaves out a record with bit 2 and enters one with bit 1",
       [this] {
         isamKey k = idKey();
         int h = table(k, ISINOUT | ISMASKED);
         isamKey n = nameKey(ISKEY_DUPS);
         ASSERT_EQ(isaddindex(h, &n), 0) << iserror;
         // Bit i of the mask keeps a record out of index i, counted from 0. Mask 4 is for index 2,
         // which does not exist yet, and mask 2 is for the name index. Record 1 should thus show
         // up in the name index alone, and record 2 in the new one alone.
         issetmask(h, 4);
         write(h, rec(1, "a", "x"));
         issetmask(h, 2);
         write(h, rec(2, "b", "x"));
         // With the handle's own mask back at 0, what the addition leaves out can come only from
         // the masks stored with the records.
         issetmask(h, 0);
         isamKey p = payloadKey();
         ASSERT_EQ(isaddindex(h, &p), 0) << iserror;
         EXPECT_EQ(order(h, &p), "2:b ");
         EXPECT_EQ(order(h, &n), "1:a ");
         EXPECT_EQ(faults(h), "");
       }},
      {"removing the second of three indexes: the third moves down, the current index follows",
       [this] {
         int h = sample();
         isamKey p = payloadKey(4, ISKEY_DUPS);  // the name's first byte
         ASSERT_EQ(isaddindex(h, &p), 0) << iserror;
         Rec r{};
         ASSERT_EQ(isstart(h, &p, 0, r.data(), ISFIRST), 0);
         // Noted while all three trees exist. If the name index is built again from freed nodes,
         // the highest node number need not rise, and the test compares it below.
         const int32_t highest = ishandlefile(h)->nodefree.highestnum;
         isamKey n = nameKey(ISKEY_DUPS);
         ASSERT_EQ(isdelindex(h, &n), 0) << iserror;
         EXPECT_EQ(indexCount(h), 2);
         // The current index was 2 and its position moves to 1 with the removal. A position left
         // at 2 would no longer name this index, and the ISNEXT below would not continue in it.
         EXPECT_EQ(ishandlefile(h)->curindex, 1);
         EXPECT_EQ(iskd_find(ishandlefile(h), &p), 1);
         EXPECT_EQ(isread(h, r.data(), ISNEXT), 0);
         EXPECT_EQ(faults(h), "");
         ischeckreport report;
         ASSERT_EQ(ischeck(h, &report), 0);
         EXPECT_EQ(report.leakednodes, 0);
         // The freed nodes serve the next index; the highest number stays.
         ASSERT_EQ(isaddindex(h, &n), 0) << iserror;
         EXPECT_EQ(ishandlefile(h)->nodefree.highestnum, highest);
         ASSERT_EQ(isclose(h), 0);
         h = reopen();
         EXPECT_EQ(indexCount(h), 3);
         EXPECT_EQ(order(h, &n), "3:n0 6:n0 1:n1 4:n1 7:n1 2:n2 5:n2 8:n2 ");
       }},
      {"removing the current index of a handle in physical order keeps it there",
       [this] {
         int h = sample();
         Rec r{};
         isamKey none{};
         ASSERT_EQ(isstart(h, &none, 0, r.data(), ISFIRST), 0);
         isamKey n = nameKey(ISKEY_DUPS);
         ASSERT_EQ(isdelindex(h, &n), 0) << iserror;
         // Physical order is held as a position one past the last index: 2 with two indexes, 1
         // after the removal, 2 again after the addition. Left unadjusted, the number would come
         // to mean a real index.
         EXPECT_EQ(ishandlefile(h)->curindex, 1);
         ASSERT_EQ(isaddindex(h, &n), 0) << iserror;
         EXPECT_EQ(ishandlefile(h)->curindex, 2);
       }},
      {"the temporary name replaces the last component, in the table's directory",
       [this] {
         char pid[16];
         // The process number is padded to at least five digits, so process 42 turns "D/T" into
         // "D/ist00042". A slash, a backslash and a drive's colon each end the directory part that
         // is kept.
         std::snprintf(pid, sizeof pid, "%05ld", static_cast<long>(getpid()));
         EXPECT_EQ(isadmin_tempname("D/T", "ist"), std::string("D/ist") + pid);
         EXPECT_EQ(isadmin_tempname("C:\\D\\USERS", "ist"), std::string("C:\\D\\ist") + pid);
         EXPECT_EQ(isadmin_tempname("C:T", "ist"), std::string("C:ist") + pid);
         EXPECT_EQ(isadmin_tempname("T", "ist"), std::string("ist") + pid);
         EXPECT_EQ(isadmin_tempname("/T", "ist"), std::string("/ist") + pid);
       }},
      {"a cluster renumbers the records 1..n in index order and consumes the handle",
       [this] {
         int h = sample("R", ISINOUT, 8, true);
         ASSERT_EQ(isclose(h), 0);
         // iscluster asks for an exclusive handle, so the table is opened again with ISEXCLLOCK.
         h = reopen("R", ISINOUT | ISEXCLLOCK);
         isamKey n = nameKey(ISKEY_DUPS);
         const int c = iscluster(h, &n);
         ASSERT_GE(c, 0) << iserror;
         EXPECT_EQ(faults(c), "");
         Rec r{};
         std::string numbers;
         // Six of the eight records remain, and the gaps at 2 and 5 close up. Name order gives n0
         // for 3 and 6, n1 for 1, 4 and 7, and n2 for 8, so number 1 is id 3 and number 7 does not
         // exist.
         for (int32_t i = 1; i <= 6; ++i) {
           ASSERT_EQ(isreadrec(c, r.data(), i), 0) << i;
           numbers += std::to_string(r.id()) + " ";
         }
         EXPECT_EQ(numbers, "3 6 1 4 7 8 ");
         EXPECT_EQ(isreadrec(c, r.data(), 7), -1);
         EXPECT_EQ(indexCount(c), 2);
         int32_t mode = 0;
         isgetmode(c, &mode);
         EXPECT_TRUE(mode & ISEXCLLOCK);
         for (const char* left : {"ist", "isa"})
           for (const char* ext : {".idx", ".dat", ".lck"}) EXPECT_FALSE(exists(temp(left) + ext)) << left << ext;
       }},
      {"a cluster on a handle open in mode 2 is refused and the handle still works",
       [this] {
         int h = sample();
         EXPECT_EQ(iscluster(h, nullptr), -1);
         EXPECT_EQ(iserror, ISENOTEXCL);
         write(h, rec(50, "x"));
         EXPECT_FALSE(exists(temp("ist") + ".idx"));
       }},
      {"copying from a table with masks into one without",
       [this] {
         isamKey k = idKey();
         int s = table(k, ISINOUT | ISMASKED, "S");
         isamKey n = nameKey(ISKEY_DUPS);
         ASSERT_EQ(isaddindex(s, &n), 0);
         issetmask(s, 2);
         write(s, rec(1, "a"));
         issetmask(s, 0);
         write(s, rec(2, "b"));
         int t = table(k, ISINOUT, "T");
         ASSERT_EQ(isaddindex(t, &n), 0);
         // The copy goes by the id index because the source's name index lacks record 1, so a copy
         // in that order would not meet it.
         ASSERT_EQ(iscopyrecs(t, s, &k), 0) << iserror;
         EXPECT_EQ(order(t, &k), "1:a 2:b ");
         // Without masks of its own the target cannot keep record 1 out of
         // an index it belongs to: every index holds it.
         EXPECT_EQ(order(t, &n), "1:a 2:b ");
         // Two slots of a record and its marker byte, with no room taken for a mask.
         EXPECT_EQ(bytes(path("T.dat")).size(), 2u * (kRecLen + 1));
         EXPECT_EQ(damage(t), "");
       }},
      {"a copy between tables with masks leaves the target's own mask",
       [this] {
         isamKey k = idKey();
         isamKey n = nameKey(ISKEY_DUPS);
         int s = table(k, ISINOUT | ISMASKED, "S");
         ASSERT_EQ(isaddindex(s, &n), 0);
         issetmask(s, 2);
         write(s, rec(1, "a"));
         int t = table(k, ISINOUT | ISMASKED, "T");
         ASSERT_EQ(isaddindex(t, &n), 0);
         issetmask(t, 0);
         ASSERT_EQ(iscopyrecs(t, s, &k), 0) << iserror;
         // Record 1 brought its mask 2 along and stays out of the target's name index, although
         // the target's own mask is 0.
         EXPECT_EQ(order(t, &n), "");
         // The next write of the target goes by its own mask again.
         write(t, rec(3, "c"));
         EXPECT_EQ(order(t, &n), "3:c ");
         EXPECT_EQ(damage(t), "");
       }},
      {"copying onto another handle of the same table is refused",
       [this] {
         int h = sample();
         int other = reopen();
         // The two handle numbers differ, so the refusal has to come from comparing the tables
         // behind them.
         EXPECT_EQ(iscopyrecs(other, h, nullptr), -1);
         EXPECT_EQ(iserror, ISEBADARG);
         EXPECT_EQ(order(h, nullptr), "1:n1 2:n2 3:n0 4:n1 5:n2 6:n0 7:n1 8:n2 ");
       }},
      {"copying from a source open for output only fails on the source",
       [this] {
         int h = sample();
         ASSERT_EQ(isclose(h), 0);
         int s = reopen("R", ISOUTPUT);
         isamKey k = idKey();
         int t = table(k, ISINOUT, "T");
         EXPECT_EQ(iscopyrecs(t, s, nullptr), -1);
         EXPECT_EQ(iserror, ISEBADARG);
         EXPECT_EQ(order(t, nullptr), "");
       }},
      {"an empty copy of a table with three indexes has them in the same order",
       [this] {
         int h = sample();
         isamKey p = payloadKey();
         ASSERT_EQ(isaddindex(h, &p), 0);
         const int c = isbuildlike(h, path("L").c_str());
         ASSERT_GE(c, 0) << iserror;
         ASSERT_EQ(indexCount(c), 3);
         for (int i = 0; i < 3; ++i) {
           const isamKey* a = ishandlefile(h)->cursors[i]->key;
           const isamKey* b = ishandlefile(c)->cursors[i]->key;
           EXPECT_EQ(a->nparts, b->nparts);
           EXPECT_EQ(a->flags, b->flags);
           EXPECT_EQ(a->parts[0].start, b->parts[0].start);
         }
         EXPECT_EQ(order(c, nullptr), "");
         EXPECT_EQ(faults(c), "");
         for (const char* ext : {".idx", ".dat", ".lck"})
           EXPECT_FALSE(exists(isadmin_tempname(path("L"), "isb") + ext)) << ext;
         // Copy in key order: the copy's records are numbered in that order.
         isamKey n = nameKey(ISKEY_DUPS);
         ASSERT_EQ(iscopyrecs(c, h, &n), 0) << iserror;
         // The source's current index stays the one the copy used.
         EXPECT_EQ(ishandlefile(h)->curindex, 1);
         Rec r{};
         ASSERT_EQ(isreadrec(c, r.data(), 1), 0);
         // The lowest name is n0, and id 3 comes first among its duplicates.
         EXPECT_EQ(r.id(), 3);
         EXPECT_EQ(faults(c), "");
       }},
      {"an empty copy of a table without primary key has its first index as primary key",
       [this] {
         isamKey none{};
         int h = table(none, ISINOUT);
         isamKey n = nameKey(ISKEY_DUPS);
         ASSERT_EQ(isaddindex(h, &n), 0) << iserror;
         write(h, rec(1, "a"));
         const int c = isbuildlike(h, path("L").c_str());
         ASSERT_GE(c, 0) << iserror;
         EXPECT_EQ(indexCount(c), 1);
         EXPECT_FALSE(ishandlefile(c)->stateflags & ISS_NOPRIMARY);
         // A table with no index at all gives a copy with none.
         int bare = table(none, ISINOUT, "B");
         const int d = isbuildlike(bare, path("M").c_str());
         ASSERT_GE(d, 0) << iserror;
         EXPECT_EQ(indexCount(d), 0);
         EXPECT_TRUE(ishandlefile(d)->stateflags & ISS_NOPRIMARY);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    iscloseall();
    for (const char* t : {"R", "S", "T", "L", "M", "B"}) iserase(path(t).c_str());
  }
}

#ifdef TOLMIX_FAULT_SEAM
// An index addition that fails at any of its writes leaves the table as it
// was, without even a lost node, and the same index can be added then.
TEST_F(IndexAdminTest, AFailedAdditionLeavesTheTableAndARetryWorks) {
  int h = sample("R", ISINOUT, 300);
  ASSERT_EQ(isclose(h), 0);
  // Copied once the table is closed, so that each round can start from the same two files with two
  // indexes.
  std::filesystem::copy_file(path("R.idx"), path("B.idx"));
  std::filesystem::copy_file(path("R.dat"), path("B.dat"));
  isamKey p = payloadKey(0, ISKEY_DUPS);
  p.parts[0].length = 2;
  bool done = false;
  // Each round makes a later write fail, until the addition gets through before its fault is
  // reached. The limit of 40 only stops a loop that would not end, and the check of done after it
  // fails if the writes were not exhausted.
  for (long nth = 1; !done && nth < 40; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth) + " fails");
    std::filesystem::copy_file(path("B.idx"), path("R.idx"), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(path("B.dat"), path("R.dat"), std::filesystem::copy_options::overwrite_existing);
    h = reopen();
    // Armed after the table is open and cleared right after the call, so that opening, checking
    // and the retry run without faults. The result and iserror are saved first, as later calls may
    // change iserror.
    issystem_fault(ISO_WRITE, nth, EIO);
    const int rc = isaddindex(h, &p);
    const int err = iserror;
    issystem_nofaults();
    done = rc == 0;
    if (!done) {
      EXPECT_EQ(err, EIO);
      EXPECT_EQ(indexCount(h), 2);
      EXPECT_EQ(faults(h), "");
      EXPECT_EQ(lostNodes(h), 0);
      ASSERT_EQ(isclose(h), 0);
      // The index count is checked again from the files, since the open handle could be right
      // while the stored description is not.
      h = reopen();
      EXPECT_EQ(indexCount(h), 2);
      EXPECT_EQ(isaddindex(h, &p), 0) << iserror;
    }
    EXPECT_EQ(indexCount(h), 3);
    EXPECT_EQ(faults(h), "");
    EXPECT_EQ(lostNodes(h), 0);
    ASSERT_EQ(isclose(h), 0);
  }
  EXPECT_TRUE(done);
}
#endif  // TOLMIX_FAULT_SEAM

// A tree that loops, or that shares its nodes with another index, is
// removed without a node freed that anything still uses.
TEST_F(IndexAdminTest, RemovingADamagedTreeFreesNoNodeTwice) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "a tree on another index's nodes" : "a tree that loops");
    isamKey k = idKey();
    int h = table(k, ISINOUT | ISMASKED);
    // The shared case gives the second index the id description too, so both trees hold keys of
    // the same form and the second can be pointed at the first's nodes. The test relies on a table
    // with masks taking that description twice.
    isamKey second = shared ? idKey() : nameKey(ISKEY_DUPS);
    ASSERT_EQ(isaddindex(h, &second), 0) << iserror;
    // 300 entries do not fit in one node, so the roots are inner nodes whose entries name
    // children. In a root that was a leaf, the number changed below would not be a child.
    for (int32_t id = 1; id <= 300; ++id) write(h, rec(id, "n"));
    ASSERT_EQ(faults(h), "");
    isfile* f = ishandlefile(h);
    const int32_t root0 = f->cursors[0]->key->root;
    const int32_t root1 = f->cursors[1]->key->root;
    // Nodes count from 1, so node n starts at byte (n - 1) * IS_NODESIZE.
    const long rootAt = static_cast<long>(root1 - 1) * IS_NODESIZE;
    if (shared) {
      // The second description names the first index's root.
      std::vector<uint8_t> kd = fileBytes("R.idx", static_cast<size_t>(f->kdnode - 1) * IS_NODESIZE);
      const int first = static_cast<int>(isbe_get2(kd.data() + 6));
      // Descriptions start at byte 6 of the node, each led by its 2-byte length, with the root
      // number next. If the first is 20 bytes long, the second starts at 26 and its root is at 28.
      // The number is written high byte first.
      poke(path("R.idx"), static_cast<long>(f->kdnode - 1) * IS_NODESIZE + 6 + first + 2,
           {static_cast<uint8_t>(root0 >> 24), static_cast<uint8_t>(root0 >> 16),
            static_cast<uint8_t>(root0 >> 8), static_cast<uint8_t>(root0)});
    } else {
      // The root's first child becomes the root itself.
      poke(path("R.idx"), rootAt + 2 + 8 + 4,
           {static_cast<uint8_t>(root1 >> 24), static_cast<uint8_t>(root1 >> 16),
            static_cast<uint8_t>(root1 >> 8), static_cast<uint8_t>(root1)});
    }
    ASSERT_EQ(isclose(h), 0);
    // Opened again so that the removal works from the changed bytes and not from what the old
    // handle had read.
    h = reopen();
    isamKey which = second;
    ASSERT_EQ(isdelindex(h, &which), 0) << iserror;
    EXPECT_EQ(indexCount(h), 1);
    EXPECT_EQ(damage(h), "");
    // These writes need new nodes, which may come from those just freed. A node freed while the id
    // index still used it would be handed out and overwritten here, and the check and the count of
    // 600 ids would show it.
    for (int32_t id = 301; id <= 600; ++id) write(h, rec(id, "m"));
    EXPECT_EQ(damage(h), "");
    EXPECT_EQ(ids(h, &k).size(), 600u);
    iscloseall();
    ASSERT_EQ(iserase(path("R").c_str()), 0);
  }
}

// Clustering never leaves the records only under a temporary name: when a
// step fails the original is back under its name, open on the same
// handle, and the call gives the step's error.
TEST_F(IndexAdminTest, AFailedClusterKeepsTheOriginal) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int error;
  };
  const std::string aside = temp("isa"), tmp = temp("ist");
  const Case cases[] = {
      {"the name to put the original aside is taken",
       [&] { std::ofstream(aside + ".idx") << "x"; }, EEXIST},
      {"a temporary table left behind is neither built over nor taken",
       [&] {
         isamKey k = idKey();
         int t = isbuild(tmp.c_str(), kRecLen, &k, ISINOUT);
         write(t, rec(77, "left"));
         isclose(t);
       },
       EEXIST},
#ifdef TOLMIX_FAULT_SEAM
      {"a write of the copy fails", [] { issystem_fault(ISO_WRITE, 6, EIO); }, EIO},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int h = sample("R", ISINOUT | ISEXCLLOCK, 8, true);
    const std::string before = files("R");
    // Arranged after the sample is built and its bytes are noted, so that an armed fault counts
    // the writes of the cluster and not those of the sample.
    c.arrange();
    const std::vector<uint8_t> left = bytes(tmp + ".idx");
    EXPECT_EQ(iscluster(h, nullptr), -1);
    EXPECT_EQ(iserror, c.error);
#ifdef TOLMIX_FAULT_SEAM
    issystem_nofaults();
#endif
    EXPECT_EQ(files("R"), before);
    // The caller's handle must still be open, unlike after a cluster that succeeds, which hands
    // back a handle to use instead.
    ASSERT_NE(ishandlefile(h), nullptr);
    EXPECT_EQ(order(h, nullptr), "1:n1 3:n0 4:n1 6:n0 7:n1 8:n2 ");
    EXPECT_EQ(faults(h), "");
    // A table left there stays as it was; none built here is left.
    EXPECT_EQ(bytes(tmp + ".idx"), left);
    iscloseall();
    // The file set aside is a single .idx with one letter in it, not a table, so it is removed as
    // a plain file.
    std::filesystem::remove(aside + ".idx");
    iserase(tmp.c_str());
    iserase(path("R").c_str());
  }
}

}  // namespace
