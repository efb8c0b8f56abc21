// A table on the local disk: the table base class with its operations
// performed through the record engine.
//
// Every operation returns the engine's result (0 or -1 for the record
// operations, a handle or -1 for opens); the reason is in iserror, and
// ErrorText() turns it into a caller's text. An operation on a closed table
// returns -1 without calling the engine and leaves iserror as it was.
#pragma once

#include <cstdint>

#include "isam/table/iscall.h"

struct GroupRec;
struct UserRec;

class ioIsam : public isamCall {
 public:
  ioIsam() = default;
  ~ioIsam();   // Flush, then Close

  // OpenOrBuild(path, 0, mode): opens an existing table only.
  int32_t Open(const char* path, int32_t mode);
  // Splits the path into its pieces (an extension given is dropped), then
  // opens the table; with a record length a missing table is built (its
  // missing directories created first). An existing table is never built
  // again: it is opened, and a record length other than its own is refused
  // (ISEBADARG). An open refused for access is retried read-only (0x100).
  int32_t OpenOrBuild(const char* path, int32_t recordLength, int32_t mode);
  // Erases the table at path, then builds it with Key as primary index.
  int32_t Build(const char* path, int32_t recordLength, int32_t mode);
  int32_t OpenExisting(const char* path, int32_t mode);
  int32_t Close();
  int32_t Flush();
  // Closes, then erases path (the table's own Path when path is empty).
  int32_t Erase(const char* path);

  // record: room for the table's record length.
  int32_t Read(void* record, int32_t mode);
  // Checked reads of the GROUP and USERS records: the table must hold records
  // of that length; texts come back cut to their fields, and a record whose
  // numbers lie outside the program's ranges counts as not found (ISENOREC).
  // A learner's run reference (UserRec::Log) comes back 0.
  int32_t Read(GroupRec* record, int32_t mode);
  int32_t Read(UserRec* record, int32_t mode);
  // Replaces the record whose primary key equals the key in record.
  int32_t Rewrite(const void* record);
  // Positions on Key (the engine selects its index); keyLength 0 = whole key.
  int32_t Start(int32_t keyLength, void* record, int32_t mode);

  // Used by the table builder.
  int32_t Write(const void* record);
  int32_t Delete(const void* record);   // by primary key
  int32_t AddIndex();                   // Key as a further index
  // Record length of the open table, -1 when closed.
  int32_t RecordLength() const;

 private:
  bool Enter();   // LastError := 0, observer; false when closed
  template <class Rec>
  int32_t ReadChecked(Rec* record, int32_t mode);
};
