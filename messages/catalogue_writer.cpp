/*
 * Turns a set of message texts into the bytes of a catalogue and puts such bytes on disk. The
 * builder first checks the texts and sizes the whole result, then appends header, index, messages
 * and format block in file order, filling each index slot once its offset is known. Texts pass
 * through the scrambler on the way, while check values are taken from the plain form. Building
 * touches no file, so a caller builds first and hands the bytes to the atomic writer only on
 * success.
 */
#include "messages/catalogue_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "messages/tcrypt.h"

namespace {

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes already in the string, so at + 4 must not pass its end.
void SetU32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Keeps the length of the plain text, which the size computed in BuildCatalogue depends on. The
// result is copied by length, so a zero byte among the scrambled ones cannot cut it short, and a
// new TCrypt for each text carries no state over from the one before.
std::string StoredForm(uint32_t key, const std::string& plain) {
  if (key == 0 || plain.empty()) return plain;
  TCrypt crypt(static_cast<int32_t>(key));
  const char* s = crypt.Encode(plain.data(), static_cast<uint32_t>(plain.size()));
  return std::string(s, plain.size());
}

}  // namespace

bool BuildCatalogue(const CatalogueImage& image, std::string* bytes, std::string* error) {
  const uint64_t limit = std::numeric_limits<uint32_t>::max();
  for (size_t i = 0; i < image.Texts.size(); ++i) {
    if (image.Texts[i].find('\0') != std::string::npos) {
      *error = "message " + std::to_string(i) + " holds a zero byte";
      return false;
    }
  }
  std::string block;
  if (image.HasFormats) {
    if (image.Formats.size() > kMaxFormatEntries) {
      *error = "more than " + std::to_string(kMaxFormatEntries) + " format entries";
      return false;
    }
    for (size_t i = 0; i < image.Formats.size(); ++i) {
      const std::string& f = image.Formats[i];
      if (f.find('#') != std::string::npos || f.find('\0') != std::string::npos) {
        *error = "format entry " + std::to_string(i) + " holds a \"#\" or a zero byte";
        return false;
      }
      block += f;
      block.push_back('\0');
    }
    // With no entries at all the block is still this one zero byte.
    block.push_back('\0');
  }

  const size_t n = image.Texts.size();
  // Counted in 64 bits before anything is built, because the offsets below are cast to 32. Each
  // text adds 5 bytes, its zero byte and check value; the block adds 8 for id and length. Texts
  // "Hi" and "" give 24 + 12 + 7 + 5 = 48.
  uint64_t total = kCatalogueHeaderSize + 4ull * (n + 1);
  for (const std::string& t : image.Texts) total += t.size() + 5;
  if (image.HasFormats) total += 8 + block.size();
  if (total > limit) {
    *error = "the catalogue would exceed 4 GB";
    return false;
  }

  const uint32_t textKey = image.TextKey ? image.TextKey : image.Key;
  std::string out;
  out.reserve(static_cast<size_t>(total));
  // Version 1.2 gives 0x00180102.
  PutU32(&out, (kCatalogueHeaderSize << 16) | (uint32_t{image.Major} << 8) | image.Minor);
  PutU32(&out, image.Key);
  PutU32(&out, image.Date);
  out.append(12, '\0');
  const size_t index = out.size();
  // Reserves n + 1 zeroed slots. For "Hi" and "" they end up as 36, 43 and 48.
  out.append(4 * (n + 1), '\0');
  for (size_t i = 0; i < n; ++i) {
    SetU32(&out, index + 4 * i, static_cast<uint32_t>(out.size()));
    const std::string& plain = image.Texts[i];
    out += StoredForm(textKey, plain);
    out.push_back('\0');
    PutU32(&out, image.Modulus ? TCrypt::Checksum(plain.c_str(), image.Modulus) : 0);
  }
  SetU32(&out, index + 4 * n, static_cast<uint32_t>(out.size()));
  if (image.HasFormats) {
    PutU32(&out, static_cast<uint32_t>(kFormatBlockId));
    PutU32(&out, static_cast<uint32_t>(block.size()));
    out += StoredForm(image.Key, block);   // read with the header's key word
  }
  *bytes = std::move(out);
  return true;
}

bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes, std::string* error) {
  // Being beside the target keeps the rename within one file system. mkstemp replaces the X's in
  // place, so temp then holds the real name.
  std::string temp = hostPath + ".tmpXXXXXX";
  int fd = ::mkstemp(&temp[0]);
  if (fd < 0) {
    *error = "cannot create a temporary file beside " + hostPath + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  // Later calls may change errno, so the cause is kept now.
  int saved = errno;
  bool ok = done == bytes.size();
  // The data is flushed before the rename, so the final name is not given to contents still
  // waiting to be written.
  if (ok && ::fsync(fd) != 0) { ok = false; saved = errno; }
  // mkstemp makes the file private; a catalogue is an ordinary data file.
  if (ok) {
    // umask can be read only by setting it, hence the second call to restore it. A mask of 022
    // yields mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (::close(fd) != 0 && ok) { ok = false; saved = errno; }
  if (ok && ::rename(temp.c_str(), hostPath.c_str()) != 0) { ok = false; saved = errno; }
  if (!ok) {
    ::unlink(temp.c_str());
    *error = "cannot write " + hostPath + ": " + std::strerror(saved);
  }
  return ok;
}
