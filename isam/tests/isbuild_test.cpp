// Building, opening, closing, erasing and renaming tables: the bytes of a
// new table and the status values of the failure paths.
#include "isfixture.h"

#include "isam/engine/ispath.h"
#include "isam/file/isfile.h"
#include "isam/engine/isheader.h"
#include "isam/engine/isfree.h"
#include "isam/file/isdata.h"
#include "isam/file/islock.h"
#include "isam/file/issystem.h"
#include "isam/engine/isadmin.h"
#include "isam/tests/isfile_tree.h"

#include <cerrno>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies n bytes beginning at from. Nothing checks the range, so from + n must not pass the end of
// b.
Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

bool allZero(const Bytes& b, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (b[i] != 0) return false;
  return true;
}

class BuildTest : public IsamTest {};

// Nodes are 1024 bytes long and numbered from 1, so node n begins at byte (n - 1) * 1024: the
// header at 0, the key descriptions at 1024, the root at 2048, 3072 bytes in all. Numbers are
// stored high byte first.
TEST_F(BuildTest, NewTableHasHeaderKeyNodeAndEmptyRoot) {
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(isrecord, 0);
  EXPECT_EQ(islength, 0);
  Bytes idx = bytes(path("T.idx"));
  ASSERT_EQ(idx.size(), 3072u);

  // Header node.
  EXPECT_EQ(slice(idx, 0, 15), (Bytes{0xFE, 0x53, 2, 2, 4, 4, 0x03, 0xFF, 0, 1, 7, 4, 0, 0, 96}));
  EXPECT_EQ(slice(idx, 15, 4), (Bytes{0, 0, 0, 2}));        // key-description node
  EXPECT_TRUE(allZero(idx, 19, 37));                         // both free lists empty, no record
  EXPECT_EQ(slice(idx, 37, 4), (Bytes{0, 0, 0, 3}));        // highest node
  EXPECT_EQ(slice(idx, 41, 4), (Bytes{0, 0, 0, 1}));        // generation
  EXPECT_EQ(slice(idx, 45, 4), (Bytes{0, 0, 0, 1}));        // unique id
  EXPECT_TRUE(allZero(idx, 49, 54));
  EXPECT_EQ(idx[54], 8);
  EXPECT_TRUE(allZero(idx, 55, 1020));                       // max length, user area, flags
  EXPECT_EQ(slice(idx, 1020, 4), (Bytes{'w', 'q', 'p', 'v'}));

  // Key-description node: one entry of one part (length 4, start 4, long).
  Bytes kd = slice(idx, 1024, 1024);
  // The first word, 18, is the used length of the node, itself included. The entry begins at byte
  // 6 with its own length, 12 (6 + 12 = 18), followed by the root's node number, 3, and ends with
  // the part.
  EXPECT_EQ(slice(kd, 0, 18),
            (Bytes{0, 18, 0, 0, 0, 0, 0, 12, 0, 0, 0, 3, 0, 0, 4, 0, 4, 2}));
  EXPECT_TRUE(allZero(kd, 18, 1021));
  EXPECT_EQ(slice(kd, 1021, 3), (Bytes{0xFF, 0xFE, 0}));

  // Empty leaf root.
  Bytes root = slice(idx, 2048, 1024);
  EXPECT_EQ(slice(root, 0, 2), (Bytes{0, 2}));
  EXPECT_TRUE(allZero(root, 2, 1024));

  EXPECT_EQ(bytes(path("T.dat")).size(), 0u);
  EXPECT_EQ(bytes(path("T.lck")), (Bytes{0, 0, 0, 4}));   // the first lock id
}

// A mode that names no lock kind comes back with ISMANULOCK added. The flag word at byte 1018 of
// the header holds 1 for masks and 4 for variable length.
TEST_F(BuildTest, HeaderKeepsModeFlagsAndMaximumLength) {
  isamKey k = longKey();
  int h = isbuild(path("M").c_str(), 96, &k, ISINOUT | ISMASKED);
  ASSERT_EQ(h, 0);
  int32_t mode = 0;
  EXPECT_EQ(isgetmode(h, &mode), 0);
  EXPECT_EQ(mode, ISINOUT | ISMASKED | ISMANULOCK);
  Bytes idx = bytes(path("M.idx"));
  EXPECT_EQ(slice(idx, 1018, 2), (Bytes{0, 1}));

  // 0x7F00 - 1 = 0x7EFF is one below the maximum that BuildFailureTest expects to be refused. It
  // is stored high byte first at byte 59.
  int v = isbuildvar(path("V").c_str(), 100, 0x7F00 - 1, &k, ISINOUT | ISVARFLAG);
  ASSERT_GE(v, 0);
  idx = bytes(path("V.idx"));
  EXPECT_EQ(slice(idx, 59, 2), (Bytes{0x7E, 0xFF}));
  EXPECT_EQ(slice(idx, 1018, 2), (Bytes{0, 4}));
  ASSERT_EQ(iscloseall(), 0);
  EXPECT_EQ(isopen(path("V").c_str(), ISINOUT), -1);   // variable length never opens
  EXPECT_EQ(iserror, ISEBADARG);
}

TEST_F(BuildTest, OpenStandsOnTheFirstEntryOfTheFirstIndex) {
  ASSERT_EQ(build(), 0);
  ASSERT_EQ(isclose(0), 0);
  ASSERT_EQ(isopen(path("T").c_str(), ISINOUT), 0);
  EXPECT_EQ(isrecord, 0);   // empty
  // Two entries entered through the tree: record 9 has the smaller key.
  ASSERT_EQ(inFrame(0, ISC_WRITE, [](isfile* f) {
              islock_hdrexcl(f);
              const uint8_t a[4] = {0, 0, 0, 20}, b[4] = {0, 0, 0, 10};
              isgrow_insert(f, f->cursors[0], a, 3);
              isgrow_insert(f, f->cursors[0], b, 9);
              ispath_flush(f, 0);
              isfree_flush(f);
              isheader_write(f);
              islock_hdrrelease(f);
            }),
            0);
  ASSERT_EQ(iscloseall(), 0);
  isrecord = 77;
  int h = isopen(path("T").c_str(), ISINOUT);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(isrecord, 9);
  EXPECT_EQ(std::memcmp(iscurrkey(h), "\0\0\0\x0a", 4), 0);

  // A table without primary key is read in physical order from record 1.
  isamKey none = noKey();
  ASSERT_EQ(isbuild(path("P").c_str(), 10, &none, ISINOUT), 1);
  EXPECT_EQ(iscurrkey(1), nullptr);
  ASSERT_EQ(isclose(1), 0);
  ASSERT_EQ(isopen(path("P").c_str(), ISINOUT), 1);
  EXPECT_EQ(isrecord, 1);
  int index = -1;
  int32_t rec = -1;
  ASSERT_EQ(isposition(1, &index, &rec), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(rec, 1);
}

// A slot is the record, one marker byte and then the optional parts: 96 + 1 = 97 for a plain
// table, 4 more for the mask make 101, and 6 more for variable length make 107. The mask is the
// last four bytes in both masked layouts.
TEST_F(BuildTest, DataSlotBytes) {
  struct Case {
    const char* name;
    int32_t mode;
    int maxlen;     // 0: isbuild
    size_t slotlen;
  };
  isamKey k = longKey();
  for (const Case& c : {Case{"P", ISINOUT, 0, 97}, Case{"M", ISINOUT | ISMASKED, 0, 101},
                        Case{"V", ISINOUT | ISMASKED, 200, 107}}) {
    int h = c.maxlen ? isbuildvar(path(c.name).c_str(), 96, c.maxlen, &k, c.mode)
                 : isbuild(path(c.name).c_str(), 96, &k, c.mode);
    ASSERT_GE(h, 0) << c.name;
    ASSERT_EQ(issetmask(h, 0x01020304), 0);
    char rec[96];
    for (int i = 0; i < 96; ++i) rec[i] = static_cast<char>('a' + i % 26);
    // The first slot popped from a new table is 1, which also becomes the highest record that slot
    // numbers are checked against. The header is written before the lock is released so that later
    // frames see it.
    ASSERT_EQ(inFrame(h, ISC_WRITE, [&](isfile* f) {
                islock_hdrexcl(f);
                ASSERT_EQ(isfree_pop(f, ISF_SLOTS), 1);
                isdata_write(f, rec, 1);
                isheader_write(f);
                islock_hdrrelease(f);
              }),
              0);
    Bytes dat = bytes(path(std::string(c.name) + ".dat"));
    ASSERT_EQ(dat.size(), c.slotlen) << c.name;
    EXPECT_EQ(std::memcmp(dat.data(), rec, 96), 0) << c.name;
    EXPECT_EQ(dat[96], 0x0A) << c.name;
    if (c.mode & ISMASKED) {
      EXPECT_EQ(slice(dat, c.slotlen - 4, 4), (Bytes{1, 2, 3, 4})) << c.name;
    }
    // Starts as true so that the false expected below can only come from isdata_isfree.
    bool free = true;
    ASSERT_EQ(inFrame(h, ISC_WRITE, [&](isfile* f) {
                free = isdata_isfree(f, 1);
                isdata_clear(f, 1);
              }),
              0);
    EXPECT_FALSE(free);
    dat = bytes(path(std::string(c.name) + ".dat"));
    EXPECT_EQ(dat[96], 0x00) << c.name;
    EXPECT_EQ(dat[0], 'a') << c.name;   // only the marker changes
    ASSERT_EQ(inFrame(h, ISC_READ, [&](isfile* f) { free = isdata_isfree(f, 1); }), 0);
    EXPECT_TRUE(free);
    // Slot numbers outside 1 to the highest record.
    EXPECT_EQ(inFrame(h, ISC_READ, [&](isfile* f) { isdata_read(f, rec, 2); }), -1);
    EXPECT_EQ(iserror, ISENOCURR);
    EXPECT_EQ(inFrame(h, ISC_READ, [&](isfile* f) { isdata_read(f, rec, 0); }), -1);
    EXPECT_EQ(iserror, ISENOCURR);
  }
}

// isheader_userarea is called on the isfile directly, outside inFrame, so its failure is read from
// f->errnum and not from iserror. The second argument picks the direction: 1 stores the ten bytes,
// 0 fetches them, and 2 is refused.
TEST_F(BuildTest, UserAreaOfTheHeader) {
  ASSERT_EQ(build(), 0);
  isfile* f = ishandlefile(0);
  uint8_t area[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, back[10] = {};
  ASSERT_TRUE(isheader_userarea(f, 1, area));
  Bytes idx = bytes(path("T.idx"));
  EXPECT_EQ(slice(idx, 1008, 10), Bytes(area, area + 10));
  EXPECT_EQ(slice(idx, 41, 4), (Bytes{0, 0, 0, 2}));   // written as a change
  ASSERT_TRUE(isheader_userarea(f, 0, back));
  EXPECT_EQ(Bytes(back, back + 10), Bytes(area, area + 10));
  EXPECT_FALSE(isheader_userarea(f, 2, back));
  EXPECT_EQ(f->errnum, ISEBADARG);
  EXPECT_EQ(f->heldlocks & (ISH_HDRSHARED | ISH_HDREXCL), 0);
}

// 0x402 is the access mode 2 plus the lock bit 0x400, which isopen adds when no lock kind is asked
// for. The bit 0x8000 is not kept.
TEST_F(BuildTest, StoredModeWords) {
  ASSERT_EQ(build(), 0);
  int32_t mode = 0;
  isgetmode(0, &mode);
  EXPECT_EQ(mode, 0x402);
  ASSERT_EQ(isclose(0), 0);
  int h = isopen(path("T").c_str(), 0x8000 + 2);
  ASSERT_GE(h, 0);
  isgetmode(h, &mode);
  EXPECT_EQ(mode, 0x402);

  // Masks belong to the table: asking for them on a table without them
  // neither changes the slot length nor reaches the header.
  h = isopen(path("T").c_str(), ISINOUT | ISMASKED);
  ASSERT_GE(h, 0);
  isgetmode(h, &mode);
  EXPECT_EQ(mode, 0x402);
  EXPECT_EQ(ishandlefile(h)->slotlen, 97);
  int32_t v;
  // Drawing an id rewrites the header, so a mask flag wrongly kept by the handle would show up in
  // bytes 1018 and 1019.
  ASSERT_EQ(isuniqueid(h, &v), 0);
  std::vector<uint8_t> idx = bytes(path("T.idx"));
  EXPECT_EQ(idx[1018], 0);
  EXPECT_EQ(idx[1019], 0);
}

struct BuildFailure {
  const char* what;
  int reclen;
  int maxlen;     // < 0: isbuild
  int32_t mode;
  int nparts;
  int partlen;
  int error;
};

class BuildFailureTest : public IsamTest, public ::testing::WithParamInterface<BuildFailure> {};

TEST_P(BuildFailureTest, FailsAndLeavesNoFiles) {
  const BuildFailure& c = GetParam();
  isamKey k = longKey();
  k.nparts = static_cast<int16_t>(c.nparts);
  k.parts[0].length = static_cast<int16_t>(c.partlen);
  std::string name = path("F");
  int h = c.maxlen < 0 ? isbuild(name.c_str(), c.reclen, &k, c.mode)
                       : isbuildvar(name.c_str(), c.reclen, c.maxlen, &k, c.mode);
  EXPECT_EQ(h, -1) << c.what;
  EXPECT_EQ(iserror, c.error) << c.what;
  EXPECT_FALSE(exists(name + ".idx")) << c.what;
  EXPECT_FALSE(exists(name + ".dat")) << c.what;
  EXPECT_EQ(isopen(name.c_str(), ISINOUT), -1);
}

// A maximum length must be above the record length, so 100 with 100 fails. A record length of 0
// means index-only, which takes neither masks nor automatic locks. The 4-byte part runs past the
// end of a 6-byte record. Faulty key descriptions give ISEBADKEY, the other arguments ISEBADARG.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildFailureTest,
    ::testing::Values(BuildFailure{"maximum 0x7F00", 100, 0x7F00, ISINOUT, 1, 4, ISEBADARG},
                      BuildFailure{"maximum not above", 100, 100, ISINOUT, 1, 4, ISEBADARG},
                      BuildFailure{"index-only masks", 0, -1, ISINOUT | ISMASKED, 1, 4, ISEBADARG},
                      BuildFailure{"index-only auto", 0, -1, ISINOUT | ISAUTOLOCK, 1, 4, ISEBADARG},
                      BuildFailure{"record too long", 70000, -1, ISINOUT, 1, 4, ISEBADARG},
                      BuildFailure{"part past record", 6, -1, ISINOUT, 1, 4, ISEBADKEY},
                      BuildFailure{"nine parts", 96, -1, ISINOUT, 9, 4, ISEBADKEY}));

// Both name clashes give EEXIST, so isioerror has to tell the steps apart: 33 when the index file
// exists, 34 when the data file does. The index file is created first, which is why the second
// clash has something to remove.
TEST_F(BuildTest, ExistingFilesAndMissingTables) {
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(build(), -1);
  EXPECT_EQ(iserror, EEXIST);
  EXPECT_EQ(isioerror, 33);
  EXPECT_TRUE(exists(path("T.idx")));   // the existing table is untouched

  ::close(::open(path("D.dat").c_str(), O_CREAT | O_WRONLY, 0666));
  EXPECT_EQ(build("D"), -1);
  EXPECT_EQ(iserror, EEXIST);
  EXPECT_EQ(isioerror, 34);
  EXPECT_FALSE(exists(path("D.idx")));   // the half-built table is removed

  EXPECT_EQ(isopen(path("none").c_str(), ISINOUT), -1);
  EXPECT_EQ(iserror, ENOENT);
  EXPECT_EQ(isioerror, 17);
  EXPECT_EQ(isopen("", ISINOUT), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

// isfiletab grows in steps of ten: handle 9 fills the first ten entries and handle 10 makes it
// twenty. A closed handle's number is used again before the higher free ones, so 3 comes back
// although 11 to 19 are free.
TEST_F(BuildTest, HandlesAreReusedAndTheTableGrowsByTen) {
  ASSERT_EQ(build(), 0);
  for (int i = 1; i < 10; ++i) ASSERT_EQ(isopen(path("T").c_str(), ISINOUT), i);
  EXPECT_EQ(isfiletab.size(), 10u);
  EXPECT_EQ(isopen(path("T").c_str(), ISINOUT), 10);
  EXPECT_EQ(isfiletab.size(), 20u);
  ASSERT_EQ(isclose(3), 0);
  EXPECT_EQ(isopen(path("T").c_str(), ISINOUT), 3);
  EXPECT_EQ(iscloseall(), 0);
  EXPECT_EQ(isfiletab.size(), 0u);
}

// A call refused for its handle sets iserror and leaves the other status values as they were,
// which is why isrecord and isioerror are given marks first.
TEST_F(BuildTest, CallsOnHandlesThatAreNotOpen) {
  isrecord = 42;
  isioerror = 7;
  char rec[96];
  EXPECT_EQ(isread(3, rec, ISFIRST), -1);
  EXPECT_EQ(iserror, ISENOTOPEN);
  EXPECT_EQ(isrecord, 42);
  EXPECT_EQ(isioerror, 7);

  ASSERT_EQ(build(), 0);
  ASSERT_EQ(isclose(0), 0);
  EXPECT_EQ(isclose(0), -1);
  EXPECT_EQ(iserror, ISENOTOPEN);
  EXPECT_EQ(isflush(5), 0);
  EXPECT_EQ(isflush(-1), -1);
  int32_t mode;
  EXPECT_EQ(isgetmode(0, &mode), -1);
  // With no open table behind the handle, these return the addresses of the global status
  // variables, so the result can still be dereferenced.
  EXPECT_EQ(isrecordref(9), &isrecord);
  EXPECT_EQ(islengthref(9), &islength);
  EXPECT_EQ(iserrorref(9), &iserror);
  EXPECT_EQ(isioerrorref(9), &isioerror);
  EXPECT_EQ(ishandlefile(-1), nullptr);
  EXPECT_EQ(isfilehandle(nullptr), -1);
}

TEST_F(BuildTest, FailedCloseLeavesTheHandleOpenAndTheOtherStatusValues) {
  ASSERT_EQ(build(), 0);
  // The lock on record 5 gives isclose something to unlock through the lock file, and that is the
  // step made to fail below.
  ASSERT_EQ(inFrame(0, ISC_SETTING, [](isfile* f) { islock_record(f, 5, false); }), 0);
  isfile* f = ishandlefile(0);
  int lck = f->lckfd;
  f->lckfd = 1000;   // not open: the record's unlock fails
  isrecord = 12;
  islength = 34;
  isioerror = 56;
  EXPECT_EQ(isclose(0), -1);
  EXPECT_EQ(iserror, EBADF);
  EXPECT_EQ(isrecord, 12);
  EXPECT_EQ(islength, 34);
  EXPECT_EQ(isioerror, 56);
  // The same isfile is still in the handle table, so putting the real descriptor back lets the
  // second isclose finish the job.
  ASSERT_EQ(ishandlefile(0), f);
  f->lckfd = lck;
  EXPECT_EQ(isclose(0), 0);
  EXPECT_EQ(iserror, 0);
  EXPECT_EQ(isioerror, 56);
}

// The index file must be the same byte for byte after the refused calls on the input handle.
// Reading through the output handle is refused in the same way.
TEST_F(BuildTest, AccessDirectionIsChecked) {
  ASSERT_EQ(build(), 0);
  ASSERT_EQ(isclose(0), 0);
  int in = isopen(path("T").c_str(), ISINPUT);
  ASSERT_GE(in, 0);
  Bytes before = bytes(path("T.idx"));
  char rec[96] = {};
  EXPECT_EQ(iswrite(in, rec), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  EXPECT_EQ(issetunique(in, 9), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  EXPECT_EQ(bytes(path("T.idx")), before);
  int out = isopen(path("T").c_str(), ISOUTPUT);
  EXPECT_EQ(isreadrec(out, rec, 1), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

// isuniqueid returns the stored id and stores the next one; after 0x7FFFFFFF the ids begin again
// at 1.
TEST_F(BuildTest, UniqueIdIsKeptInTheHeader) {
  ASSERT_EQ(build(), 0);
  int32_t v = 0;
  ASSERT_EQ(isuniqueid(0, &v), 0);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(issetunique(0, 0x7FFFFFFF), 0);
  ASSERT_EQ(isuniqueid(0, &v), 0);
  EXPECT_EQ(v, 0x7FFFFFFF);
  ASSERT_EQ(isuniqueid(0, &v), 0);
  EXPECT_EQ(v, 1);
  Bytes idx = bytes(path("T.idx"));
  // The generation is 1 after the build and rises with each of the four calls above: 1 + 4 = 5.
  // The ids handed out were 1, 0x7FFFFFFF and 1, which leaves 2 as the next.
  EXPECT_EQ(slice(idx, 41, 8), (Bytes{0, 0, 0, 5, 0, 0, 0, 2}));   // generation 5, next id 2

  // The generation runs on past the largest signed value.
  ASSERT_EQ(isclose(0), 0);
  poke(path("T.idx"), 41, {0x7F, 0xFF, 0xFF, 0xFF});
  ASSERT_EQ(isopen(path("T").c_str(), ISINOUT), 0);
  // Two changes take the generation from 0x7FFFFFFF to 0x80000001. The second call sets the id the
  // header already has and still counts as a change.
  ASSERT_EQ(issetunique(0, 3), 0);
  ASSERT_EQ(issetunique(0, 3), 0);
  EXPECT_EQ(slice(bytes(path("T.idx")), 41, 4), (Bytes{0x80, 0, 0, 1}));
}

TEST_F(BuildTest, EraseAndRename) {
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(iserase(path("T").c_str()), -1);
  EXPECT_EQ(iserror, ISEFLOCKED);
  EXPECT_TRUE(exists(path("T.idx")));
  ASSERT_EQ(isclose(0), 0);

  ASSERT_EQ(build("U"), 0);
  ASSERT_EQ(isclose(0), 0);
  EXPECT_EQ(isrename(path("T").c_str(), path("U").c_str()), -1);   // never replaces
  EXPECT_EQ(iserror, EEXIST);
  EXPECT_EQ(isioerror, 1);
  EXPECT_TRUE(exists(path("T.idx")));
  EXPECT_TRUE(exists(path("T.dat")));

  ASSERT_EQ(isrename(path("T").c_str(), path("R").c_str()), 0);
  EXPECT_EQ(iserror, 0);
  EXPECT_FALSE(exists(path("T.idx")));
  EXPECT_GE(isopen(path("R").c_str(), ISINOUT), 0);
  ASSERT_EQ(iscloseall(), 0);

  ASSERT_EQ(iserase(path("R").c_str()), 0);
  EXPECT_FALSE(exists(path("R.idx")));
  EXPECT_FALSE(exists(path("R.dat")));
  // Erasing takes the index and data files but leaves the lock file in place.
  EXPECT_TRUE(exists(path("R.lck")));
  EXPECT_EQ(iserase(""), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}

// The index file is renamed before the data file. N.dat already exists, so the second step fails
// (isioerror 2, against 1 for the index file) and the first has to be undone, or the two files
// would end up under different names.
TEST_F(BuildTest, RenameOfDataFileFailingPutsTheIndexBack) {
  ASSERT_EQ(build(), 0);
  ASSERT_EQ(isclose(0), 0);
  ::close(::open(path("N.dat").c_str(), O_CREAT | O_WRONLY, 0666));
  EXPECT_EQ(isrename(path("T").c_str(), path("N").c_str()), -1);
  EXPECT_EQ(iserror, EEXIST);
  EXPECT_EQ(isioerror, 2);
  EXPECT_TRUE(exists(path("T.idx")));
  EXPECT_FALSE(exists(path("N.idx")));
}

// A .lnk file holds the base name of the table to use instead. A line end is stripped, CR LF
// included, a missing one is accepted, and an empty link leaves the name as it was.
TEST_F(BuildTest, LinkFileNamesTheBase) {
  ASSERT_EQ(build("REAL"), 0);
  ASSERT_EQ(isclose(0), 0);
  {
    std::ofstream lnk(path("USERS.lnk"));
    lnk << path("REAL") << "\r\n";   // a link written on another system
  }
  int h = isopen(path("USERS").c_str(), ISINOUT);
  EXPECT_GE(h, 0);
  EXPECT_FALSE(exists(path("USERS.idx")));
  EXPECT_EQ(issystem_link(path("USERS")), path("REAL"));
  {
    std::ofstream lnk(path("EMPTY.lnk"));
  }
  EXPECT_EQ(issystem_link(path("EMPTY")), path("EMPTY"));
  {
    std::ofstream lnk(path("NOEOL.lnk"));
    lnk << path("REAL");
  }
  EXPECT_EQ(issystem_link(path("NOEOL")), path("REAL"));
}

TEST_F(BuildTest, TableNamesGoThroughThePathLayer) {
  ASSERT_EQ(build("Mixed"), 0);
  ASSERT_EQ(isclose(0), 0);
  std::string dos = path("MIXED");
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_GE(isopen(dos.c_str(), ISINOUT), 0);
}

TEST_F(BuildTest, NoLockFileMode) {
  isamKey k = longKey();
  ASSERT_EQ(isbuild(path("N").c_str(), 96, &k, ISINOUT | ISNOLOCK), 0);
  EXPECT_FALSE(exists(path("N.lck")));
  int32_t v;
  EXPECT_EQ(isuniqueid(0, &v), -1);   // the files are open read-only
  EXPECT_EQ(iserror, EBADF);
  EXPECT_EQ(isioerror, 81);
}

}  // namespace

namespace {

// Leaves an empty, closed table T behind, so each test can open it in the mode it needs and gets
// handle 0 first.
class SwitchTest : public IsamTest {
 protected:
  void SetUp() override {
    IsamTest::SetUp();
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(isclose(0), 0);
  }
  static int32_t mode(int h) {
    int32_t m = 0;
    isgetmode(h, &m);
    return m;
  }
  static size_t locksHeld(int h) {
    size_t n = 0;
    for (int32_t r : ishandlefile(h)->locklist) n += r != 0;
    return n;
  }
};

// The access mode in the low byte stays and the lock kind above it is replaced, except that
// ISNOLOCK survives. Exclusive locking can be neither entered nor left this way.
TEST_F(SwitchTest, LockModeReplacesTheBitsAboveTheLowByte) {
  int h = isopen(path("T").c_str(), ISINOUT | ISAUTOLOCK);
  ASSERT_EQ(h, 0);
  inFrame(h, ISC_SETTING, [](isfile* f) { islock_record(f, 5, false); });
  ASSERT_EQ(locksHeld(h), 1u);
  ASSERT_EQ(issetlockmode(h, ISMANULOCK), 0);
  EXPECT_EQ(mode(h), ISINOUT | ISMANULOCK);
  EXPECT_EQ(locksHeld(h), 0u);   // automatic to manual releases them

  EXPECT_EQ(issetlockmode(h, ISEXCLLOCK), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  ASSERT_EQ(isclose(h), 0);
  h = isopen(path("T").c_str(), ISINOUT | ISEXCLLOCK);
  EXPECT_EQ(issetlockmode(h, ISMANULOCK), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  ASSERT_EQ(isclose(h), 0);

  // A handle without a lock file keeps going without one.
  h = isopen(path("T").c_str(), ISINPUT | ISNOLOCK);
  ASSERT_EQ(issetlockmode(h, ISMANULOCK), 0);
  EXPECT_EQ(mode(h), ISINPUT | ISNOLOCK | ISMANULOCK);
}

// Both handles are on the same table, so a flag seen on a but not on b shows that it belongs to
// the isfile and not to the table.
TEST_F(SwitchTest, StrictLockingIsPerHandle) {
  int a = isopen(path("T").c_str(), ISINOUT);
  int b = isopen(path("T").c_str(), ISINOUT);
  ASSERT_EQ(issetstrict(a, 1), 0);
  EXPECT_TRUE(ishandlefile(a)->stateflags & ISS_STRICT);
  EXPECT_FALSE(ishandlefile(b)->stateflags & ISS_STRICT);
  ASSERT_EQ(issetstrict(a, 0), 0);
  EXPECT_FALSE(ishandlefile(a)->stateflags & ISS_STRICT);
}

// A record length of 0 builds a table that is just an index file. Append mode is refused, and so
// is automatic locking, both through issetlockmode and at isopen. iserase must succeed although
// there is no .dat to remove.
TEST_F(SwitchTest, IndexOnlyTable) {
  isamKey k = longKey(0);
  int h = isbuild(path("I").c_str(), 0, &k, ISINOUT);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(exists(path("I.dat")));
  EXPECT_EQ(issetappend(h, 1), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  EXPECT_EQ(issetlockmode(h, ISAUTOLOCK), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  ASSERT_EQ(isclose(h), 0);
  EXPECT_EQ(isopen(path("I").c_str(), ISINOUT | ISAUTOLOCK), -1);
  EXPECT_EQ(iserror, ISEBADARG);
  EXPECT_EQ(iserase(path("I").c_str()), 0);
  EXPECT_FALSE(exists(path("I.idx")));
}

TEST_F(SwitchTest, DamagedTableCanStillBeErased) {
  // Bytes 6 and 7 hold the node size minus one, 0x03FF for 1024, so zeros mean a size of 1, which
  // isopen refuses. iserase must not depend on a valid header.
  poke(path("T.idx"), 6, {0, 0});   // node size 1
  EXPECT_EQ(isopen(path("T").c_str(), ISINOUT), -1);
  EXPECT_EQ(iserror, ISEBADFILE);
  EXPECT_EQ(iserase(path("T").c_str()), 0);
  EXPECT_FALSE(exists(path("T.idx")));
  EXPECT_FALSE(exists(path("T.dat")));
}

}  // namespace
