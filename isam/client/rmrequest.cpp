/*
 * Converts request blocks between their struct and a fixed-size byte image, names request codes
 * for display, and fills the identification fields. Encoding and decoding each run a cursor over
 * the buffer that advances with every field and checks no bounds. Both must therefore visit the
 * same fields in the same order and widths, adding up to isamRequest::Size; a change to one needs
 * the same change in the other.
 */
#include "isam/client/rmrequest.h"

#include <cstring>

// The position is the request code: ISADDINDEX is 0, ISOPEN 21. A name inserted in the middle
// would shift every later one.
const char* const isamRequestNames[rmCodeCount] = {
    "ISADDINDEX",   "ISAUDIT",      "ISBEGIN",     "ISBUILD",      "ISCHECKINDEX",
    "ISCHECKDATA",  "ISCLOSE",      "ISCLUSTER",   "ISCOMMIT",     "ISDELCURR",
    "ISDELETE",     "ISDELINDEX",   "ISDELREC",    "ISERASE",      "ISFLUSH",
    "ISGLOBIDXINFO", "ISINDEXINFO", "ISLOCK",      "ISLOCKCHECK",  "ISLOGCLOSE",
    "ISLOGOPEN",    "ISOPEN",       "ISPHYSTART",  "ISPHYSTARTRD", "ISREAD",
    "ISRECOVER",    "ISRELEASE",    "ISRENAME",    "ISREWCURR",    "ISREWREC",
    "ISREWRITE",    "ISROLLBACK",   "ISSETUNIQUE", "ISSTARTINIT",  "ISSTART",
    "ISSTARTRD",    "ISUNIQUEID",   "ISUNLOCK",    "ISWRCURR",     "ISWRITE",
    "ISGETFILE",    "ISSENDFILE",
};

const char* rmCodeName(int32_t code) {
  // This code lies outside the table, so it is answered before the range test rejects negatives.
  if (code == -1) return "IDENTIFY";
  if (code < 0 || code >= rmCodeCount) return "?";
  return isamRequestNames[code];
}

namespace {

struct Writer {
  uint8_t* p;
  // Lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
  // Shifting the unsigned copy keeps negative values exact, so -1 becomes four FF bytes.
  void u32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(u >> (8 * i));
  }
  void u16(int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    *p++ = static_cast<uint8_t>(u);
    *p++ = static_cast<uint8_t>(u >> 8);
  }
  void bytes(const void* src, size_t n) {
    std::memcpy(p, src, n);
    p += n;
  }
};

struct Reader {
  const uint8_t* p;
  int32_t u32() {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(*p++) << (8 * i);
    return static_cast<int32_t>(u);
  }
  int16_t u16() {
    uint16_t u = static_cast<uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    // The cast restores the sign: bytes FE FF give 0xFFFE, which is -2.
    return static_cast<int16_t>(u);
  }
  void bytes(void* dst, size_t n) {
    std::memcpy(dst, p, n);
    p += n;
  }
};

}  // namespace

void rmEncode(const isamRequest& b, uint8_t out[isamRequest::Size]) {
  Writer w{out};
  w.u32(b.Id);
  w.u32(b.Code);
  w.u32(b.Result);
  w.u32(b.Error);
  w.bytes(b.Name, sizeof b.Name);
  w.u32(b.Mode);
  w.u32(b.Length);
  w.u32(b.Sequence);
  w.bytes(b.Data, sizeof b.Data);
  w.u16(b.Key.Flags);
  w.u16(b.Key.Count);
  for (const isamTableKeyPart& part : b.Key.Part) {
    w.u16(part.Start);
    w.u16(part.Length);
    w.u16(part.Kind);
  }
  w.bytes(b.Key.Reserved, sizeof b.Key.Reserved);
}

void rmDecode(const uint8_t in[isamRequest::Size], isamRequest& b) {
  Reader r{in};
  b.Id = r.u32();
  b.Code = r.u32();
  b.Result = r.u32();
  b.Error = r.u32();
  // Copied as raw bytes: no terminator is added if the sender left none.
  r.bytes(b.Name, sizeof b.Name);
  b.Mode = r.u32();
  b.Length = r.u32();
  b.Sequence = r.u32();
  r.bytes(b.Data, sizeof b.Data);
  b.Key.Flags = r.u16();
  b.Key.Count = r.u16();
  for (isamTableKeyPart& part : b.Key.Part) {
    part.Start = r.u16();
    part.Length = r.u16();
    part.Kind = r.u16();
  }
  r.bytes(b.Key.Reserved, sizeof b.Key.Reserved);
}

void rmMakeIdentification(const char* product, const char* group, const char* user,
                          char out[rmIdentSize]) {
  std::memset(out, 0, rmIdentSize);
  const char* names[] = {product, group, user};
  // Field i starts at i * rmIdentField. Copying at most rmIdentField - 1 characters leaves the
  // zeroed last byte as terminator; a null name leaves its field all zero.
  for (size_t i = 0; i < 3; ++i)
    if (names[i]) std::strncpy(out + i * rmIdentField, names[i], rmIdentField - 1);
}
