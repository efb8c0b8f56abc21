/*
 * Carries out the two file commands. A build runs from source file to image to bytes in memory,
 * and the output is written only when all of that has succeeded. A dump loads a catalogue through
 * TMessages, checks its messages, copies the reader's fields into an image and prints that as
 * source. Both return at the first error that stops them, but failed message checks are merely
 * counted and the dump still appears.
 */
#include "tools/catalogue/catalogue_tool.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "core/bfile.h"
#include "messages/tmessages.h"
#include "platform/dospath.h"
#include "tools/catalogue/catalogue_source.h"

int BuildCatalogueFile(const std::string& sourcePath, const std::string& outputPath,
                       uint32_t scramblerKey, std::ostream& err, uint32_t textKey) {
  // Binary mode keeps CRs and other bytes as they are for the parser.
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) {
    err << sourcePath << ": cannot be read\n";
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  CatalogueImage image;
  SourceError error;
  if (!ParseCatalogueSource(buffer.str(), scramblerKey, &image, &error)) {
    err << sourcePath << ":";
    if (error.Line) err << error.Line << ":";
    err << " error: " << error.Message << "\n";
    return 1;
  }
  if (textKey != 0) {
    if (image.Key != 0) {
      err << sourcePath << ": key: must be 0 when --text-key scrambles the texts\n";
      return 1;
    }
    // image.Key stays 0 beside it, which is what leaves the header's key word at 0.
    image.TextKey = textKey;
  }
  std::string bytes, why;
  if (!BuildCatalogue(image, &bytes, &why)) {
    err << sourcePath << ": " << why << "\n";
    return 1;
  }
  if (!WriteFileAtomically(outputPath, bytes, &why)) {
    err << why << "\n";
    return 1;
  }
  return 0;
}

int DumpCatalogueFile(const std::string& catalogPath, DumpModulus modulus, std::ostream& out,
                      std::ostream& err, uint32_t textKey) {
  // With a null buffer realpath allocates the result, which is freed once the DOS path has been
  // made from it. It also fails when the file does not exist.
  char* absolute = ::realpath(catalogPath.c_str(), nullptr);
  if (!absolute) {
    err << catalogPath << ": no such file\n";
    return 1;
  }
  const std::string dos = plat::DosPath(absolute);
  std::free(absolute);

  TMessages msgs(0);
  if (!msgs.Load(dos.c_str(), 0)) {
    err << catalogPath << ": "
        << (msgs.Status == kMsgBadIndex ? "not a valid catalogue (damaged or truncated index)"
                                        : "cannot be opened as a catalogue")
        << "\n";
    return 1;
  }
  // The reader may have opened another file than the one asked for; both paths are normalized so
  // that mere spelling does not count as a redirection.
  if (msgs.File && plat::NormalizeDos(msgs.File->Path) != plat::NormalizeDos(dos))
    err << catalogPath << ": redirected to " << msgs.File->Path << "\n";

  // Kept apart because msgs.Key may be replaced below, while the dumped source must show the
  // header's own key.
  const uint32_t headerKey = msgs.Key;
  if (textKey != 0) {
    if (headerKey != 0) {
      err << catalogPath << ": --text-key reads only a catalogue whose header key is 0\n";
      return 1;
    }
    msgs.Key = textKey;   // the reader unscrambles with whatever key it is given
  }
  const uint32_t m = modulus.mode == DumpModulus::HeaderKey ? headerKey : modulus.value;
  int failed = 0;
  msgs.CheckModulus = m;
  for (uint32_t i = 0; i < msgs.Count; ++i) {
    if (msgs.CheckMessage(i)) {
      err << catalogPath << ": message " << i << " does not match its check value\n";
      ++failed;
    }
  }

  CatalogueImage image;
  // Word0 holds the major number in its high byte and the minor in its low byte: 0x0205 is version
  // 2.5.
  image.Major = static_cast<uint8_t>(msgs.Header.Word0 >> 8);
  image.Minor = static_cast<uint8_t>(msgs.Header.Word0);
  image.Key = headerKey;
  image.Date = msgs.Date;
  image.Modulus = m;
  msgs.CheckModulus = 0;   // show the texts as they are stored
  msgs.Flags = kMsgRaw;
  for (uint32_t i = 0; i < msgs.Count; ++i) image.Texts.push_back(msgs.GetRaw(i));
  // Taken from the block's id and not from the entry count, so a format block without entries is
  // still dumped.
  image.HasFormats = msgs.Block.Id == kFormatBlockId;
  for (uint32_t i = 0; i < msgs.FormatCount; ++i) image.Formats.push_back(msgs.Formats[i]);
  out << FormatCatalogueSource(image);
  return failed ? 1 : 0;
}
