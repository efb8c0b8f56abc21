// The data-server request block: one fixed layout of 1644 bytes, integers
// 32-bit little-endian, used for the request and for its reply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "isam/table/iscall.h"

// Request codes: positions in the table of request names, and -1 for the
// identification of the learner.
enum class rmCode : int32_t {
  IDENTIFY = -1,
  ISADDINDEX = 0, ISAUDIT, ISBEGIN, ISBUILD, ISCHECKINDEX, ISCHECKDATA, ISCLOSE,
  ISCLUSTER, ISCOMMIT, ISDELCURR, ISDELETE, ISDELINDEX, ISDELREC, ISERASE,
  ISFLUSH, ISGLOBIDXINFO, ISINDEXINFO, ISLOCK, ISLOCKCHECK, ISLOGCLOSE,
  ISLOGOPEN, ISOPEN, ISPHYSTART, ISPHYSTARTRD, ISREAD, ISRECOVER, ISRELEASE,
  ISRENAME, ISREWCURR, ISREWREC, ISREWRITE, ISROLLBACK, ISSETUNIQUE,
  ISSTARTINIT, ISSTART, ISSTARTRD, ISUNIQUEID, ISUNLOCK, ISWRCURR, ISWRITE,
  ISGETFILE, ISSENDFILE,
};
constexpr int32_t rmCodeCount = 42;
constexpr int32_t rmCodeOf(rmCode c) { return static_cast<int32_t>(c); }

// The request names, indexed by code.
extern const char* const isamRequestNames[rmCodeCount];
// The name of a code for logs: "IDENTIFY" for -1, "?" outside the table.
const char* rmCodeName(int32_t code);

struct isamRequest {
  static constexpr size_t Size = 1644;
  static constexpr size_t NameSize = 520;
  static constexpr size_t DataSize = 1024;
  static constexpr size_t KeySize = 72;

  int32_t Id = 0;         // request number; the reply carries the request's
  int32_t Code = 0;       // rmCode
  int32_t Result = -1;    // -1 in the request; reply: 0 or more success, -1 failure
  int32_t Error = 0;      // server's error number in a failed reply
  char Name[NameSize] = {};  // NUL-terminated table or file name
  int32_t Mode = 0;       // open, read or start mode
  int32_t Length = 0;     // start: key length; file transfer: bytes in Data
  int32_t Sequence = 0;   // file transfer: block number from 1
  char Data[DataSize] = {};  // record, identification or file bytes
  isamTableKey Key;            // start: key description
};
static_assert(sizeof(isamRequest) == isamRequest::Size, "request block is 1644 bytes");
static_assert(offsetof(isamRequest, Name) == 16 && offsetof(isamRequest, Mode) == 536 &&
                  offsetof(isamRequest, Length) == 540 && offsetof(isamRequest, Sequence) == 544 &&
                  offsetof(isamRequest, Data) == 548 && offsetof(isamRequest, Key) == 1572,
              "request block field offsets");

// The wire form, little-endian whatever the machine's order.
void rmEncode(const isamRequest& block, uint8_t out[isamRequest::Size]);
void rmDecode(const uint8_t in[isamRequest::Size], isamRequest& block);

// The identification carried in Data: three NUL-terminated names in 21-byte
// fields (product, group, user).
constexpr size_t rmIdentField = 21;
constexpr size_t rmIdentSize = 3 * rmIdentField;

// Fills an identification block: each name cut to the 20 characters its
// field holds, the rest of the field zero.
void rmMakeIdentification(const char* product, const char* group, const char* user,
                          char out[rmIdentSize]);
