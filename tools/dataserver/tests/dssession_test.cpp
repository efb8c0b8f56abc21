/*
 * Drives one ds::Session without any socket, by handing it request blocks and looking at the
 * answers, the store and a scratch directory. The helpers fill in blocks and pass them through
 * Call. The session remembers what came before: an identification allows the open, a start and a
 * read lead to the rewrite, and file transfers go on by block number. The order of calls inside a
 * test therefore matters, while each test begins with a new session, store and directory.
 */
#include "tools/dataserver/dssession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "tools/dataserver/tests/memstore.h"

namespace {

using dstest::MemStore;

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : dir(scratch.path), store(dir), session(store, dir) {
    store.groups = {dstest::GroupRecord(1, "ALPHA"), dstest::GroupRecord(2, "BETA")};
    // The order fixes the indices used below: User(1) is ANNE's record and User(2) is BOB's.
    store.users = {dstest::UserRecord(1, 1, "CARL"), dstest::UserRecord(7, 2, "ANNE", "SECRET"),
                   dstest::UserRecord(8, 2, "BOB")};
  }

  // Sends one block and returns the answer. Each call starts from a new block, so fields that fill
  // leaves alone keep their initial values. The Id changes with each call, which lets the check
  // below catch an answer that carries an older one.
  isamRequest Call(int32_t code, const std::function<void(isamRequest&)>& fill = nullptr) {
    isamRequest in;
    in.Id = next++;
    in.Code = code;
    if (fill) fill(in);
    isamRequest out;
    session.Handle(in, out);
    EXPECT_EQ(out.Id, in.Id);
    EXPECT_EQ(out.Code, in.Code);
    return out;
  }
  isamRequest Identify(const char* group, const char* user) {
    // Group and user go at 21 and 42. A user name of twenty characters ends with its NUL at byte
    // 62, the last of the three fields.
    return Call(-1, [&](isamRequest& r) {
      std::strcpy(r.Data, "TOLMIX");
      std::strcpy(r.Data + 21, group);
      std::strcpy(r.Data + 42, user);
    });
  }
  // Serves opens, downloads and uploads alike: the mode is for the open, the sequence for both
  // transfers, the data for uploads. Data is copied without a check, so it must fit the block.
  isamRequest Named(rmCode code, const char* name, int32_t sequence = 0, const std::string& data = "") {
    return Call(rmCodeOf(code), [&](isamRequest& r) {
      std::strcpy(r.Name, name);
      r.Mode = 0x802;
      r.Sequence = sequence;
      r.Length = static_cast<int32_t>(data.size());
      std::memcpy(r.Data, data.data(), data.size());
    });
  }
  // Start on (group, user) with the key of layout 1, then read equal.
  isamRequest ReadLearner(int32_t group, int32_t user) {
    // The answer to the start is dropped, so a start that failed shows only in the read that
    // follows.
    Call(rmCodeOf(rmCode::ISSTART), [&](isamRequest& r) {
      r.Key.SetLayout(1);
      std::string rec = dstest::UserRecord(user, group, "");
      std::memcpy(r.Data, rec.data(), rec.size());
      r.Mode = 5;
    });
    return Call(rmCodeOf(rmCode::ISREAD), [](isamRequest& r) { r.Mode = 5; });
  }
  // No key goes along: the record rewritten is the one the session read last.
  isamRequest Rewrite(const std::string& record) {
    return Call(rmCodeOf(rmCode::ISREWCURR), [&](isamRequest& r) { std::memcpy(r.Data, record.data(), record.size()); });
  }
  // Asks for blocks from 1 upwards until one comes back with Length 0. A failure gives its error
  // number as text, so "<failed 13>" means EACCES and "<failed 2>" ENOENT.
  std::string Download(const char* name) {
    std::string got;
    for (int32_t seq = 1;; ++seq) {
      isamRequest r = Named(rmCode::ISGETFILE, name, seq);
      if (r.Result < 0) return "<failed " + std::to_string(r.Error) + ">";
      if (r.Length == 0) return got;
      got.append(r.Data, static_cast<size_t>(r.Length));
    }
  }

  dstest::ScratchDir scratch;
  std::string dir;
  MemStore store;
  ds::Session session;
  int32_t next = 0;
};

TEST_F(SessionTest, OpenNeedsTheIdentificationOfAnExistingLearner) {
  EXPECT_EQ(Named(rmCode::ISOPEN, "?:\\DATA\\USERS").Error, EACCES);
  EXPECT_EQ(Identify("BETA", "CARL").Result, -1);    // CARL is in ALPHA
  EXPECT_EQ(Identify("GAMMA", "ANNE").Result, -1);
  EXPECT_EQ(Named(rmCode::ISOPEN, "USERS").Error, EACCES);
  EXPECT_EQ(Identify("BETA", "ANNE").Result, 0);
  EXPECT_EQ(session.Who().userId, 7);
  // Names cut to twenty characters identify only where one learner fits.
  store.users.push_back(dstest::UserRecord(9, 2, "ABCDEFGHIJKLMNOPQRSTUV"));
  // The stored name has 22 characters, A to V, and the client can send only the first twenty.
  EXPECT_EQ(Identify("BETA", "ABCDEFGHIJKLMNOPQRST").Result, 0);
  EXPECT_EQ(session.Who().userId, 9);
  store.users.push_back(dstest::UserRecord(10, 2, "ABCDEFGHIJKLMNOPQRSTXY"));
  // Both stored names now begin with these twenty characters, so neither is chosen.
  EXPECT_EQ(Identify("BETA", "ABCDEFGHIJKLMNOPQRST").Result, -1);
  // Needed again, since the failed attempt above left nobody identified.
  EXPECT_EQ(Identify("BETA", "ANNE").Result, 0);
  EXPECT_EQ(Named(rmCode::ISOPEN, "GROUP").Error, EACCES);
  EXPECT_EQ(Named(rmCode::ISOPEN, "?:\\..\\USERS").Error, EACCES);
  EXPECT_EQ(Named(rmCode::ISOPEN, "?:\\DATA\\PROD\\FR\\USERS").Result, 0);
  EXPECT_EQ(ReadLearner(2, 7).Result, 0);
  // A failed identification ends what the earlier one allowed.
  EXPECT_EQ(Identify("BETA", "NOBODY").Result, -1);
  EXPECT_FALSE(session.Identified());
  // EBADF, not EACCES: the open table went together with the identification.
  EXPECT_EQ(Call(rmCodeOf(rmCode::ISREAD)).Error, EBADF);
}

TEST_F(SessionTest, OnlyTheLearnersOwnRecordIsReadAndRewritten) {
  Identify("BETA", "ANNE");
  Named(rmCode::ISOPEN, "USERS");
  isamRequest r = ReadLearner(2, 7);
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(std::string(r.Data, 148), store.User(1));
  // The byte after the 148 of the record is still zero, so the answer holds nothing beyond it.
  EXPECT_EQ(r.Data[148], 0);

  std::string changed = store.User(1);
  ds::rec::PutInt(&changed[0], 36, 5);   // Step
  EXPECT_EQ(Rewrite(changed).Result, 0);
  EXPECT_EQ(store.User(1), changed);

  // Numbers, name, password and the Config right stay as stored.
  for (auto change : std::vector<std::function<void(std::string&)>>{
           [](std::string& s) { ds::rec::PutInt(&s[0], 4, 8); },
           [](std::string& s) { ds::rec::PutInt(&s[0], 8, 1); },
           [](std::string& s) { s[12] = 'X'; },
           [](std::string& s) { s[90] = 'X'; },
           [](std::string& s) { s[88] = 1; },
       }) {
    // Each forgery starts from the record just accepted and changes one field: the user number at
    // 4, the group number at 8, the name at 12, the password at 90 or the Config right at 88.
    std::string forged = changed;
    change(forged);
    EXPECT_EQ(Rewrite(forged).Error, EACCES);
    EXPECT_EQ(store.User(1), changed);
  }

  // Another learner's record is neither shown nor rewritten.
  r = ReadLearner(2, 8);
  EXPECT_EQ(r.Error, EACCES);
  EXPECT_EQ(std::string(r.Data, 4), std::string(4, '\0'));
  std::string bob = store.User(2);
  // These are exactly BOB's stored bytes, so the refusal is about whose record it is and not about
  // a changed field.
  EXPECT_EQ(Rewrite(bob).Error, EACCES);
  EXPECT_EQ(store.User(2), bob);
}

TEST_F(SessionTest, MalformedBlocksFailAndTheSessionGoesOn) {
  Identify("BETA", "ANNE");
  Named(rmCode::ISOPEN, "USERS");
  EXPECT_EQ(Call(99).Error, EINVAL);
  EXPECT_EQ(Call(-7).Error, EINVAL);
  // A code that exists but is not served gives ENOSYS, while the unknown codes above give EINVAL.
  EXPECT_EQ(Call(rmCodeOf(rmCode::ISBUILD)).Error, ENOSYS);
  EXPECT_EQ(Call(rmCodeOf(rmCode::ISGETFILE), [](isamRequest& r) {
              std::memset(r.Name, 'A', sizeof r.Name);
              r.Sequence = 1;
            }).Error,
            EINVAL);
  EXPECT_EQ(Call(rmCodeOf(rmCode::ISSENDFILE), [](isamRequest& r) {
              // ANNE's own file and a first block, so that the length, one over 1024, is the only
              // thing wrong.
              std::strcpy(r.Name, "SCO007.002");
              r.Sequence = 1;
              r.Length = 1025;
            }).Error,
            EINVAL);
  EXPECT_EQ(Call(rmCodeOf(rmCode::ISSTART), [](isamRequest& r) {
              r.Key.SetLayout(1);
              r.Key.Count = 9;
            }).Error,
            EINVAL);
  EXPECT_EQ(Call(rmCodeOf(rmCode::ISSTART), [](isamRequest& r) {
              r.Key.SetLayout(1);
              // The record has 148 bytes, so a key length of 500 would reach past it.
              r.Length = 500;
            }).Error,
            EINVAL);
  // The 63 bytes fill all three name fields and leave no NUL. Unlike a well-formed identification
  // that fails, this one leaves the earlier learner in place.
  EXPECT_EQ(Call(-1, [](isamRequest& r) { std::memset(r.Data, 'B', 63); }).Error, EINVAL);
  // Still identified and served.
  EXPECT_TRUE(session.Identified());
  // Read without a new open: the table stayed open through all the failures.
  EXPECT_EQ(ReadLearner(2, 7).Result, 0);
}

TEST_F(SessionTest, BothFilesOfATableComeFromOneSnapshot) {
  dstest::WriteFile(dir + "/GROUP.idx", std::string(3000, 'i'));
  dstest::WriteFile(dir + "/GROUP.dat", std::string(1024, 'd'));
  // The lock file really exists, so its refusal below comes from its name and not from its
  // absence.
  dstest::WriteFile(dir + "/GROUP.lck", "lock");
  EXPECT_EQ(Download("?:\\C:\\DATA\\P\\FR\\GROUP.idx"), std::string(3000, 'i'));
  // A change between the two downloads does not reach the second one.
  dstest::WriteFile(dir + "/GROUP.dat", std::string(10, 'n'));
  // Nobody is identified in this test, yet table files are sent. These 1024 bytes fill one block
  // exactly, and a second, empty answer marks the end.
  EXPECT_EQ(Download("GROUP.dat"), std::string(1024, 'd'));
  EXPECT_EQ(store.snapshots, 1);
  // GROUP.dat was already taken from the first snapshot, so asking for it again makes a second
  // one, which has the ten new bytes.
  EXPECT_EQ(Download("GROUP.dat"), std::string(10, 'n'));
  EXPECT_EQ(store.snapshots, 2);
  EXPECT_EQ(Download("GROUP.lck"), "<failed 13>");
  // An allowed name whose file is not there gives ENOENT.
  EXPECT_EQ(Download("USERS.idx"), "<failed 2>");
  // Blocks out of order.
  EXPECT_EQ(Named(rmCode::ISGETFILE, "GROUP.idx", 2).Result, -1);
  // Block 1 starts a download, and the jump to 3 drops it. Block 2 then fails too, though it would
  // have been next.
  EXPECT_EQ(Named(rmCode::ISGETFILE, "GROUP.idx", 1).Result, 0);
  EXPECT_EQ(Named(rmCode::ISGETFILE, "GROUP.idx", 3).Result, -1);
  EXPECT_EQ(Named(rmCode::ISGETFILE, "GROUP.idx", 2).Result, -1);
}

TEST_F(SessionTest, AnUploadTakesThePlaceOfTheFileOnlyWhenComplete) {
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 1, "x").Error, EACCES);   // not identified
  Identify("BETA", "ANNE");
  dstest::WriteFile(dir + "/SCO007.002", "old");
  const std::string block(1024, 's');
  // Full blocks wait for the closing block of Length 0.
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "?:\\C:\\X\\SCO007.002", 1, block).Length, 1024);
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "?:\\C:\\X\\SCO007.002", 2, block).Length, 1024);
  // Two full blocks have arrived, but a reader of the file still gets the old contents.
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO007.002"), "old");
  isamRequest closing = Named(rmCode::ISSENDFILE, "?:\\C:\\X\\SCO007.002", 3);
  EXPECT_EQ(closing.Result, 0);
  EXPECT_EQ(closing.Length, 0);
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO007.002"), block + block);

  // A short block ends the upload at once; a closing block after it, as
  // sent by a client that closes every upload, is answered as done.
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 1, block).Length, 1024);
  // Four bytes are less than a full block, so the file is replaced here without a closing block.
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 2, "tail").Length, 4);
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO007.002"), block + "tail");
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 3).Result, 0);
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 3).Result, -1);   // only once
  // A first block that is already short makes a whole upload by itself.
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "HST007.002", 1, "one").Length, 3);
  EXPECT_EQ(dstest::ReadFile(dir + "/HST007.002"), "one");
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 2).Result, -1);   // not that file's
  EXPECT_EQ(dstest::ReadFile(dir + "/SCO007.002"), block + "tail");

  // Broken uploads leave the file and no temporary behind.
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "HST007.002", 1, block).Result, 0);
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "HST007.002", 3, "x").Result, -1);   // sequence skipped
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "HST007.002", 2).Result, -1);        // upload dropped
  // Starts an upload of one file so that the next line can break it with a block for the other.
  // Neither can be continued afterwards.
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 1, block).Result, 0);
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "HST007.002", 2, "new").Result, -1); // another file
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO007.002", 2, "new").Result, -1); // that one dropped
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "SCO008.002", 1, "x").Error, EACCES);
  EXPECT_EQ(Named(rmCode::ISSENDFILE, "USERS.dat", 1, "x").Error, EACCES);
  // The exact listing shows that no dropped upload left a temporary file.
  EXPECT_EQ(dstest::Listing(dir), (std::set<std::string>{"SCO007.002", "HST007.002"}));
  // Still the one short block stored above, since no later upload of this file was completed.
  EXPECT_EQ(dstest::ReadFile(dir + "/HST007.002"), "one");
  EXPECT_EQ(Download("SCO007.002"), block + "tail");
  // Learner 8's file does not exist, as the listing shows, but the answer is EACCES and not
  // ENOENT: the name is judged before the disk.
  EXPECT_EQ(Download("SCO008.002"), "<failed 13>");
}

}  // namespace
