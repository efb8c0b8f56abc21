// Writing message catalogues (.MSG and .CNV files).
//
// File layout, all numbers little-endian:
//   0   word 0: bits 16-31 index offset (24), bits 8-15 major, bits 0-7 minor
//   4   scramble key (0: texts stored plain)
//   8   date stamp, seconds since 1970-01-01
//   12  12 bytes, zero
//   24  index: offset of each message from the start of the file, then the
//       offset just past the last message
//   then each message: its text in stored form (see TCrypt::Encode), a zero
//   byte, the uint32 check value of the plain text;
//   then optionally the format block: int32 -65535, uint32 length, the entries
//   each followed by a zero byte plus one more zero byte, stored like a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CatalogueImage {
  uint8_t Major = 0;
  uint8_t Minor = 0;
  uint32_t Key = 0;        // scramble key word of the header; 0 stores the texts plain
  uint32_t TextKey = 0;    // when not 0: the key the message texts are scrambled
                           // under, whatever the header's key word says (the
                           // format block keeps the header's key word)
  uint32_t Date = 0;       // date stamp
  uint32_t Modulus = 0;    // check modulus of the check values; 0 writes 0
  std::vector<std::string> Texts;      // message 0, 1, 2, ...
  bool HasFormats = false;
  std::vector<std::string> Formats;    // argument formats of message 0, 1, ...
};

constexpr uint32_t kCatalogueHeaderSize = 24;
constexpr int32_t kFormatBlockId = -65535;
constexpr size_t kMaxFormatEntries = 1024;

// Builds the bytes of a catalogue. On a text that cannot be stored (a zero
// byte in a text, "#" or a zero byte in a format entry, too many entries, a
// file past 4 GB) returns false and says why in *error.
bool BuildCatalogue(const CatalogueImage& image, std::string* bytes, std::string* error);

// Writes bytes to the host path through a temporary file in the same
// directory, renamed into place once complete: a failed write leaves the
// old file (or none) and no partial file.
bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes, std::string* error);
