// The record engine's calling interface.
//
// A table is a set of files (<name>.idx, <name>.dat, <name>.lck) holding
// fixed-length records with B-tree indexes. The engine is a library of plain
// functions on small integer handles. Every call returns a handle, 0 or -1
// and leaves its outcome in four process-wide status variables. No call lets
// an exception out: an allocation failure ends the call with 116, anything
// unexpected with 105.
#pragma once

#include <cstdint>

struct isamKey;   // engine key description (isam/iskey.h)
struct isfile;    // one open handle (isam/file/isfile.h)

// Status variables of the last call.
extern int32_t isrecord;    // record number of the last operation
extern int32_t islength;    // record length status (carried through)
extern int32_t iserror;     // engine error 100-134, a C library errno, or 0
extern int32_t isioerror;   // file kind + operation of a failed OS call

// Texts of the engine's errors 100 to 134, indexed by number - 100.
constexpr int ISAM_FIRST_ERROR = 100;
constexpr int ISAM_LAST_ERROR = 134;
extern const char* const isamErrors[ISAM_LAST_ERROR - ISAM_FIRST_ERROR + 1];

// Error numbers.
enum : int {
  ISEDUPL = 100,      // illegal duplicate
  ISENOTOPEN = 101,   // file not open
  ISEBADARG = 102,    // illegal argument
  ISEBADKEY = 103,    // illegal key description
  ISETOOMANY = 104,   // out of isam file handles
  ISEBADFILE = 105,   // isam file is corrupt
  ISENOTEXCL = 106,   // can't get exclusive access
  ISELOCKED = 107,    // record is locked
  ISEKEXISTS = 108,   // index already defined
  ISEPRIMKEY = 109,   // illegal primary key operation
  ISEENDFILE = 110,   // start or end file reached
  ISENOREC = 111,     // record not found
  ISENOCURR = 112,    // no current record
  ISEFLOCKED = 113,   // file is locked
  ISEFNAME = 114,     // file name is too long
  ISENOLOK = 115,     // can't create lock file
  ISENOMEM = 116,     // can't allocate memory
  ISENOPRIM = 127,    // no primary key
  ISELOCKTAB = 134,   // out of room in lock table
};

// Open mode word.
enum : int32_t {
  ISINPUT = 0,
  ISOUTPUT = 1,
  ISINOUT = 2,
  ISVARLEN = 0x10,
  ISVARFLAG = 0x20,
  ISMASKED = 0x80,
  ISNOLOCK = 0x100,
  ISAUTOLOCK = 0x200,
  ISMANULOCK = 0x400,
  ISEXCLLOCK = 0x800,
  ISWANTVAR = 0x8000,
};

// Read modes and lock bits.
enum : int {
  ISFIRST = 0,
  ISLAST = 1,
  ISNEXT = 2,
  ISPREV = 3,
  ISCURR = 4,
  ISEQUAL = 5,
  ISGREAT = 6,
  ISGTEQ = 7,
  ISLOCK = 0x100,
  ISWAIT = 0x400,
};

// A read filter: non-zero accepts the record just read.
typedef int (*isfilterfn)(int handle, char* record, int mode);
// Receiver of the fatal-error report.
typedef void (*isfatalfn)(const char* text);

// Name calls that make a handle (new handle or -1).
int isbuild(const char* name, int reclen, const isamKey* key, int32_t mode) noexcept;
int isbuildvar(const char* name, int reclen, int maxlen, const isamKey* key,
               int32_t mode) noexcept;
int isopen(const char* name, int32_t mode) noexcept;
int iscluster(int handle, const isamKey* key) noexcept;
int isbuildlike(int handle, const char* newname) noexcept;

// Name calls with a 0/-1 result.
int iserase(const char* name) noexcept;
int isrename(const char* oldname, const char* newname) noexcept;

// Handle calls with the full frame (0 or -1).
int iswrite(int handle, const char* record) noexcept;
int iswritelock(int handle, const char* record) noexcept;
int iswrcurr(int handle, const char* record) noexcept;
int isrewrite(int handle, const char* record) noexcept;
int isrewrec(int handle, int32_t recnum, const char* record) noexcept;
int isrewcurr(int handle, const char* record) noexcept;
int isrewcurrnext(int handle, const char* record) noexcept;
int isdelete(int handle, const char* record) noexcept;
int isdelrec(int handle, int32_t recnum) noexcept;
int isdelcurr(int handle) noexcept;
int isstart(int handle, const isamKey* key, int length, char* record, int mode) noexcept;
int isread(int handle, char* record, int mode) noexcept;
int isselect(int handle, int index, int keep) noexcept;
int issetcurr(int handle, int32_t recnum) noexcept;
int isposition(int handle, int* index, int32_t* recnum) noexcept;
int isselectcurr(int handle, int index, int32_t recnum) noexcept;
int isreadrec(int handle, char* record, int32_t recnum) noexcept;
int isaddindex(int handle, const isamKey* key) noexcept;
int isdelindex(int handle, const isamKey* key) noexcept;
int iscopyrecs(int target, int source, const isamKey* key) noexcept;
int issetunique(int handle, int32_t value) noexcept;
int isuniqueid(int handle, int32_t* value) noexcept;
int issetappend(int handle, int flag) noexcept;
int issetstrict(int handle, int flag) noexcept;
int issetlockmode(int handle, int32_t bits) noexcept;

// Handle calls outside the full frame.
int isclose(int handle) noexcept;
int iscloseall() noexcept;
int isflush(int handle) noexcept;
int isgetmode(int handle, int32_t* mode) noexcept;
int issetfilter(int handle, isfilterfn filter) noexcept;
char* iscurrkey(int handle) noexcept;
int32_t isgetmask(int handle) noexcept;
int issetmask(int handle, int32_t mask) noexcept;
int32_t* isrecordref(int handle) noexcept;
int32_t* islengthref(int handle) noexcept;
int32_t* iserrorref(int handle) noexcept;
int32_t* isioerrorref(int handle) noexcept;
isfatalfn isfatalhook(isfatalfn hook) noexcept;
int isprobe() noexcept;
int isprobeentry() noexcept;
int isfilehandle(const isfile* file) noexcept;
isfile* ishandlefile(int handle) noexcept;

// Lock waits: how long a waiting request for the open, header or counter
// lock (first) and for a record lock (second) keeps trying while another
// process holds the lock, in milliseconds. A value below 0 keeps the current
// bound. Defaults 30000 and 60000.
void issetwait(int filewaitms, int recordwaitms) noexcept;

// Durability across a power loss: with 1, every change of this process is
// flushed to the disk (fdatasync of its journal and files) before its call
// returns; with 0 (the default) a change survives a kill of its process at
// any point but not a crash of the machine. A value below 0 keeps the
// setting. Returns the setting before.
int issetsync(int on) noexcept;

// Value conversions for record fields (integers big-endian, floating point
// in the machine's own order).
int isgetint(const char* field) noexcept;
void isputint(int value, char* field) noexcept;
int32_t isgetlong(const char* field) noexcept;
void isputlong(int32_t value, char* field) noexcept;
void isputchar(const char* text, char* field, int width) noexcept;
void isgetchar(const char* field, int width, char* text) noexcept;
float isgetfloat(const char* field) noexcept;
void isputfloat(float value, char* field) noexcept;
double isgetdouble(const char* field) noexcept;
void isputdouble(double value, char* field) noexcept;
void isputfloatnull(float value, char* field, int16_t null) noexcept;
float isgetfloatnull(const char* field, int16_t* null) noexcept;
void isputdoublenull(double value, char* field, int16_t null) noexcept;
double isgetdoublenull(const char* field, int16_t* null) noexcept;
