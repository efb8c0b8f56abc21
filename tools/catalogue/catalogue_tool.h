// The two commands of the catalogue builder, callable from tests.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Reads a source file and writes the catalogue (through a temporary file,
// so that a failure leaves no partial catalogue). With a textKey other than
// 0 the texts are scrambled under textKey while the header's key word stays
// 0, as siblings and conversion tables may be stored; the source's key must
// then be 0. Errors go to `err` as "<source>:<line>: <reason>". Returns 0 on
// success, 1 otherwise.
int BuildCatalogueFile(const std::string& sourcePath, const std::string& outputPath,
                       uint32_t scramblerKey, std::ostream& err, uint32_t textKey = 0);

// Which modulus the dump checks the messages with.
struct DumpModulus {
  enum Mode { Value, HeaderKey } mode = Value;
  uint32_t value = 0;   // 0: no check
};

// Opens a catalogue with TMessages, checks every message and prints the
// catalogue in source form to `out`; failures go to `err`. A textKey other
// than 0 reads the texts of a catalogue whose header key is 0 under that
// key. Returns 0 when the catalogue loaded and every message passed its
// check, 1 otherwise.
int DumpCatalogueFile(const std::string& catalogPath, DumpModulus modulus, std::ostream& out,
                      std::ostream& err, uint32_t textKey = 0);
