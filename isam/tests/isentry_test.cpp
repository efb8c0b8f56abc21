// The operation frame: raises, failures that arrive as exceptions, the
// fatal-error report, and injected file faults.
#include "isfixture.h"
#include "isam/engine/isentry.h"
#include "isam/engine/isheader.h"
#include "isam/file/islock.h"
#include "isam/file/issystem.h"
#include "isam/engine/isread.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

using Bytes = std::vector<uint8_t>;

class EntryTest : public ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    ASSERT_EQ(build(), 0);
  }
  // Puts n live records of 'a', 'b', ... into the data file.
  void fillData(int n) {
    Bytes dat;
    for (int i = 0; i < n; ++i) {
      Bytes slot(97, static_cast<uint8_t>('a' + i));
      slot[96] = 0x0A;
      dat.insert(dat.end(), slot.begin(), slot.end());
    }
    std::ofstream out(path("T.dat"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(dat.data()), static_cast<long>(dat.size()));
    out.close();
    ASSERT_EQ(inFrame(0, ISC_WRITE, [&](isfile* f) {
                islock_hdrexcl(f);
                f->slotfree.highestnum = n + 1;   // one slot more than the file holds
                isheader_write(f);
                islock_hdrrelease(f);
              }),
              0);
  }
};

TEST_F(EntryTest, ExceptionsEndTheOperationWithAnEngineError) {
  EXPECT_EQ(inFrame(0, ISC_WRITE, [](isfile* f) {
              islock_hdrexcl(f);
              throw std::bad_alloc();
            }),
            -1);
  EXPECT_EQ(iserror, ISENOMEM);
  EXPECT_EQ(reports_, (std::vector<std::string>{"fatal isam error ISMEMORY(30)"}));
  EXPECT_EQ(ishandlefile(0)->heldlocks & (ISH_HDRSHARED | ISH_HDREXCL), 0);
  EXPECT_EQ(inFrame(0, ISC_READ, [](isfile*) { throw std::runtime_error("?"); }), -1);
  EXPECT_EQ(iserror, ISEBADFILE);
  int32_t v;
  EXPECT_EQ(isuniqueid(0, &v), 0);
  EXPECT_EQ(iserror, 0);
}

TEST_F(EntryTest, FailedCheckReportsAndRaises) {
  bool wentOn = false;
  EXPECT_EQ(inFrame(0, ISC_READ,
                    [&](isfile* f) {
                      isentry_fail(f, "ISNODE", 66);
                      wentOn = true;
                    }),
            -1);
  EXPECT_FALSE(wentOn);
  EXPECT_EQ(iserror, ISEBADFILE);
  EXPECT_EQ(reports_, (std::vector<std::string>{"fatal isam error ISNODE(66)"}));
}

TEST_F(EntryTest, RaiseOutsideAnOperationIsReported) {
  isfile* f = ishandlefile(0);
  f->opclass = 0;
  f->errnum = 111;
  f->ioerr = 0x42;
  EXPECT_THROW(isentry_raise(f, ISEBADARG, 0), israise);
  EXPECT_EQ(reports_, (std::vector<std::string>{"isam crash [111/42]"}));
  EXPECT_EQ(f->errnum, ISEBADARG);
}

TEST_F(EntryTest, HeaderUnlockFailingAtARaiseEndsTheRaise) {
  isfile* f = ishandlefile(0);
  int lck = f->lckfd;
  EXPECT_EQ(inFrame(0, ISC_WRITE, [&](isfile* g) {
              islock_hdrexcl(g);
              g->lckfd = 1000;   // not open: the release fails
              isentry_raise(g, ENOSPC, 81);
            }),
            -1);
  EXPECT_EQ(iserror, ENOSPC);
  EXPECT_EQ(isioerror, 81);
  EXPECT_EQ(f->heldlocks & (ISH_HDRSHARED | ISH_HDREXCL), 0);
  // The same at the end of an operation that went well.
  inFrame(0, ISC_WRITE, [&](isfile* g) {
    g->lckfd = lck;
    islock_hdrexcl(g);
    g->lckfd = 1000;
  });
  EXPECT_EQ(f->heldlocks & (ISH_HDRSHARED | ISH_HDREXCL), 0);
  f->lckfd = lck;
  int32_t v;
  EXPECT_EQ(isuniqueid(0, &v), 0);
}

TEST_F(EntryTest, HandleNotInTheTable) {
  isfile stray;
  EXPECT_FALSE(isentry_begin(&stray, ISC_READ));
  EXPECT_EQ(errno, ISEBADFILE);
  EXPECT_FALSE(isentry_begin(nullptr, ISC_READ));
  EXPECT_EQ(errno, ISENOTOPEN);
  EXPECT_EQ(isfilehandle(&stray), -1);
  EXPECT_EQ(isfilehandle(ishandlefile(0)), 0);
}

#ifdef TOLMIX_FAULT_SEAM
TEST_F(EntryTest, FailedWriteLeavesTheHeaderAsOnDisk) {
  int32_t v = 0;
  ASSERT_EQ(isuniqueid(0, &v), 0);
  ASSERT_EQ(v, 1);
  Bytes before = bytes(path("T.idx"));
  issystem_fault(ISO_WRITE, 1, ENOSPC);
  EXPECT_EQ(isuniqueid(0, &v), -1);
  EXPECT_EQ(iserror, ENOSPC);
  EXPECT_EQ(isioerror, 81);
  EXPECT_EQ(bytes(path("T.idx")), before);
  ASSERT_EQ(isuniqueid(0, &v), 0);
  EXPECT_EQ(v, 2);   // the failed call's advance was dropped with the header
}
#endif  // TOLMIX_FAULT_SEAM

#ifdef TOLMIX_FAULT_SEAM
TEST_F(EntryTest, DataFileReads) {
  fillData(2);
  char rec[96];
  ASSERT_EQ(isreadrec(0, rec, 2), 0);
  EXPECT_EQ(rec[0], 'b');
  issystem_fault(ISO_READ, 1, EIO);
  EXPECT_EQ(isreadrec(0, rec, 1), -1);
  EXPECT_EQ(iserror, EIO);
  EXPECT_EQ(isioerror, 66);
  // A slot the header counts but the file lacks: a short read is an error.
  EXPECT_EQ(isreadrec(0, rec, 3), -1);
  EXPECT_EQ(iserror, EIO);
  EXPECT_EQ(isioerror, 66);
  EXPECT_EQ(isreadrec(0, rec, 4), -1);
  EXPECT_EQ(iserror, ISEBADARG);
}
#endif  // TOLMIX_FAULT_SEAM

#ifdef TOLMIX_FAULT_SEAM
TEST_F(EntryTest, NthTransferFails) {
  // The third write from now: unique id, unique id, then the failure.
  issystem_fault(ISO_WRITE, 3, EDQUOT);
  int32_t v;
  EXPECT_EQ(isuniqueid(0, &v), 0);
  EXPECT_EQ(isuniqueid(0, &v), 0);
  EXPECT_EQ(isuniqueid(0, &v), -1);
  EXPECT_EQ(iserror, EDQUOT);
  EXPECT_EQ(isuniqueid(0, &v), 0);   // a fault fires once
}
#endif  // TOLMIX_FAULT_SEAM

#ifdef TOLMIX_FAULT_SEAM
TEST_F(EntryTest, CrashFaultEndsTheProcess) {
  EXPECT_EXIT(
      {
        issystem_fault(ISO_WRITE, 1, 0);
        int32_t v;
        isuniqueid(0, &v);
        std::exit(0);
      },
      ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(bytes(path("T.idx")).size(), 3072u);
}
#endif  // TOLMIX_FAULT_SEAM

#ifdef TOLMIX_FAULT_SEAM
TEST_F(EntryTest, BuildFailingOnAWriteLeavesNothing) {
  issystem_fault(ISO_WRITE, 2, EIO);   // the key-description node
  EXPECT_EQ(build("W"), -1);
  EXPECT_EQ(iserror, EIO);
  EXPECT_EQ(isioerror, 81);
  EXPECT_FALSE(exists(path("W.idx")));
  EXPECT_FALSE(exists(path("W.dat")));
  EXPECT_EQ(build("W"), 1);
}
#endif  // TOLMIX_FAULT_SEAM

}  // namespace

namespace {

// A read filter over a fake table of five records "1" to "5" read in order.
int position = 0;
void readOne(isfile* f, char* record, int mode) {
  switch (mode & 0xFF) {
    case ISFIRST: position = 1; break;
    case ISNEXT: case ISGREAT: ++position; break;
    case ISPREV: --position; break;
    default: break;
  }
  if (position < 1 || position > 5) isentry_raise(f, ISEENDFILE, 0);
  record[0] = static_cast<char>('0' + position);
}
int rejectAll(int, char*, int) { return 0; }
int acceptFour(int, char* record, int) { return record[0] == '4'; }
int failing(int, char*, int) {
  iserror = 42;
  return 0;
}

struct FilterCase {
  isfilterfn filter;
  int mode;
  bool found;
  int result;     // the record read, or the error
};

class FilterTest : public EntryTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, PassesOverRejectedRecords) {
  const FilterCase& c = GetParam();
  ASSERT_EQ(issetfilter(0, c.filter), 0);
  position = 2;
  iserror = 77;   // left by an earlier call: must not end the read
  char record[1] = {0};
  int r = inFrame(0, ISC_READ, [&](isfile* f) { isread_filtered(f, record, c.mode, readOne); });
  if (c.found) {
    EXPECT_EQ(r, 0);
    EXPECT_EQ(record[0], '0' + c.result);
  } else {
    EXPECT_EQ(r, -1);
    EXPECT_EQ(iserror, c.result);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterTest,
                         ::testing::Values(FilterCase{rejectAll, ISEQUAL, false, ISENOREC},
                                           FilterCase{rejectAll, ISCURR, false, ISENOREC},
                                           FilterCase{rejectAll, ISFIRST, false, ISEENDFILE},
                                           FilterCase{rejectAll, ISPREV, false, ISEENDFILE},
                                           FilterCase{acceptFour, ISFIRST | ISLOCK, true, 4},
                                           FilterCase{acceptFour, ISGTEQ, true, 4},
                                           FilterCase{failing, ISNEXT, false, 42}));

}  // namespace
