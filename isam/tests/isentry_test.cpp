// The operation frame: raises, failures that arrive as exceptions, the
// fatal-error report, and injected file faults.
#include "isfixture.h"

#include "isam/isstore.h"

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

TEST_F(EntryTest, NodeStoreOfTheIndexFile) {
  std::vector<uint8_t> buf(1024);
  int32_t taken = 0;
  ASSERT_EQ(inFrame(0, ISC_WRITE, [&](isfile* f) {
              isfilestore st(f);
              st.read(2, buf.data());
              taken = st.take();
            }),
            0);
  EXPECT_EQ(buf[1022], 0xFE);   // the key-description node
  EXPECT_EQ(taken, 4);
  // A node number the file does not have, and a consistency report: both
  // end the operation.
  EXPECT_EQ(inFrame(0, ISC_READ, [&](isfile* f) { isfilestore(f).read(99, buf.data()); }), -1);
  EXPECT_EQ(iserror, ISEBADFILE);
  bool wentOn = false;
  EXPECT_EQ(inFrame(0, ISC_READ,
                    [&](isfile* f) {
                      isfilestore(f).fatal("ISGROW", 218);
                      wentOn = true;
                    }),
            -1);
  EXPECT_FALSE(wentOn);
  EXPECT_EQ(reports_.back(), "fatal isam error ISGROW(218)");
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

TEST_F(EntryTest, BuildFailingOnAWriteLeavesNothing) {
  issystem_fault(ISO_WRITE, 2, EIO);   // the key-description node
  EXPECT_EQ(build("W"), -1);
  EXPECT_EQ(iserror, EIO);
  EXPECT_EQ(isioerror, 81);
  EXPECT_FALSE(exists(path("W.idx")));
  EXPECT_FALSE(exists(path("W.dat")));
  EXPECT_EQ(build("W"), 1);
}

}  // namespace
