// One connection's conversation with the data server: the request handler.
//
// Handle() answers one request block with one reply block and never
// throws: a malformed or refused request gets Result -1 with an error
// number, and the session goes on. The protocol carries no secret, so the
// handler trusts nothing in the block: names are confined to the tables
// and the identified learner's own files, the USERS table is opened only
// after an identification of an existing learner, only that learner's
// record can be read and rewritten, and its numbers, name, password and
// Config right stay as stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "isam/rmrequest.h"
#include "tools/dataserver/dsdir.h"
#include "tools/dataserver/dsnames.h"
#include "tools/dataserver/dsstore.h"

namespace ds {

// Largest learner file the server takes in an upload or sends in a
// download, unless told otherwise.
constexpr size_t MaxFileBytes = 16u << 20;

class Session {
 public:
  Session(TableStore& store, const std::string& dir);
  // maxFile: the bytes one upload may reach (and a learner file sent).
  Session(TableStore& store, std::shared_ptr<const ServedDir> dir, size_t maxFile);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Handle(const isamRequest& in, isamRequest& out);
  // The same on wire blocks.
  void HandleBlock(const uint8_t in[isamRequest::Size], uint8_t out[isamRequest::Size]);

  bool Identified() const { return identified_; }
  const Learner& Who() const { return who_; }

  // Whether a request works on the learner's files alone and may wait on
  // the disk (reading a file to send, any block of an upload): such a
  // request never touches the tables, so it may be handled away from the
  // thread that serves the others.
  bool WorksOnFilesOnly(const isamRequest& in) const;

 private:
  int Identify(const isamRequest& in, isamRequest& out);
  int Open(const isamRequest& in, isamRequest& out);
  int Start(const isamRequest& in, isamRequest& out);
  int Read(const isamRequest& in, isamRequest& out);
  int Rewrite(const isamRequest& in, isamRequest& out);
  int GetFile(const isamRequest& in, isamRequest& out);
  int SendFile(const isamRequest& in, isamRequest& out);
  int Fail(isamRequest& out, int32_t error);
  void CloseUsers();
  void DropUpload();
  int FinishUpload(isamRequest& out);
  void Forget();

  TableStore& store_;
  std::shared_ptr<const ServedDir> dir_;
  size_t maxFile_ = MaxFileBytes;
  bool identified_ = false;
  Learner who_;
  int users_ = -1;             // store handle of the USERS table
  bool ownCurrent_ = false;    // the current record is the learner's, as read
  char current_[rec::UserLength] = {};

  struct Download {
    std::string file;          // empty: none under way
    int32_t next = 0;          // the Sequence expected next
    std::string bytes;
  } down_;
  struct Snapshot {
    std::string table;
    std::string idx, dat;
    bool idxSent = true, datSent = true;
  } snap_;
  struct Upload {
    std::string file;          // empty: none under way
    std::string temp;
    int fd = -1;
    int32_t next = 0;
    size_t bytes = 0;
  } up_;
  // The upload last put in place by a short block: a closing block (Length
  // 0) that follows it with the next Sequence is answered as done.
  struct Finished {
    std::string file;
    int32_t next = 0;
  } finished_;
};

}  // namespace ds
