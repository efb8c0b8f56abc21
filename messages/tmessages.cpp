/*
 * Loads a message catalogue and hands out its texts by number. A load completes the path, opens
 * the file, checks the index, follows a redirection if the single message holds one, and then
 * reads the format block. Texts stay in the open file and are read on demand, unscrambled and
 * tested against their check values, unless the cache has them. They pass through the one buffer
 * Text, so a returned pointer holds its text only until the next read, Load or Close.
 */
#include "messages/tmessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/strutil.h"
#include "core/bfile.h"
#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winerror.h"

namespace {

// First size of the text buffer, and also the spare room added whenever it grows.
constexpr uint32_t kMinBuffer = 1024;
// Redirections followed from one load at most; a chain that comes back to
// a catalogue already on it fails at once.
constexpr size_t kMaxRedirections = 16;

// Puts the word together byte by byte, so neither the machine's byte order nor the alignment of p
// matters.
uint32_t LE32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Changes a to z only, independent of the locale; used to compare paths without regard to case.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// Copies the part before the first dot, at most 255 characters: "A.B.MSG" gives "A". The buffer
// must hold 256 bytes, as it is cleared in full, which also supplies the terminator. A null name
// or one without a dot gives an empty string.
const char* FileBaseName(const char* name, char* buffer) {
  std::memset(buffer, 0, 256);
  const char* dot = name ? std::strchr(name, '.') : nullptr;
  if (dot) {
    size_t len = std::min<size_t>(static_cast<size_t>(dot - name), 255);
    std::memcpy(buffer, name, len);
  }
  return buffer;
}

TMessages::TMessages(uint32_t modulus) {
  Init();
  std::string program = plat::ProgramPath();
  if (program.empty()) {
    // Nothing has been loaded at this point and there is no text buffer, so GetRaw answers with
    // its static empty string.
    Status = kMsgNoPath;
    return;
  }
  plat::DosParts p = plat::SplitDos(program);
  std::string path = p.drive + p.dir + p.name + ".MSG";
  Load(path.c_str(), modulus);
}

TMessages::TMessages(const char* path, uint32_t modulus) {
  Init();
  Load(path, modulus);
}

// Sets no pointers, yet the first Load starts with Close, which deletes File, Text and
// CheckValues. These must already be null when a constructor body runs.
void TMessages::Init() {
  // The run and cache arrays are made by their own constructors, capacity 10.
  Verbose = 0;
  Status = kMsgClosed;
  std::strcpy(DefaultFont, "MS Sans Serif");
}

TMessages::~TMessages() {
  Close();
  // Close leaves the format entries alone, so they are released here.
  for (char*& e : FormatEntries) {
    delete[] e;
    e = nullptr;
  }
}

// Each load starts with an empty chain. The loop test therefore covers only the redirections of
// this one load, and the same catalogue can be loaded again later.
bool TMessages::Load(const char* path, uint32_t modulus) {
  std::vector<std::string> chain;
  return LoadFrom(path, modulus, &chain);
}

void TMessages::Close() {
  if (File) {
    File->Close();
    delete File;
    File = nullptr;
  }
  delete[] Text;
  Text = nullptr;
  Included.clear();
  Offsets.clear();
  delete CheckValues;
  CheckValues = nullptr;
  // The texts must go before CacheIds does: UncacheAll finds them through the ids and does nothing
  // once CacheIds is null.
  if (CacheIds) {
    UncacheAll();
    delete CacheIds;
    CacheIds = nullptr;
  }
  fileSize_ = 0;
  Status = kMsgClosed;
}

// Completes a relative path from the program's path: the program's drive
// for a missing drive, the program's directory before a relative one, the
// program's name for a missing name, ".MSG" for a missing extension.
bool TMessages::CompletePath(const std::string& path, std::string* full) {
  plat::DosParts p = plat::SplitDos(path);
  // Only a path with both a drive and a rooted directory is left as it is, even if it has no
  // extension.
  if (!p.drive.empty() && !p.dir.empty() && (p.dir[0] == '\\' || p.dir[0] == '/')) {
    *full = path;
    return true;
  }
  std::string program = plat::ProgramPath();
  if (program.empty()) return false;
  plat::DosParts prog = plat::SplitDos(program);
  if (p.drive.empty()) p.drive = prog.drive;
  if (p.dir.empty() || (p.dir[0] != '\\' && p.dir[0] != '/')) p.dir = prog.dir + p.dir;
  if (p.name.empty()) p.name = prog.name;
  if (p.ext.empty()) p.ext = ".MSG";
  *full = p.drive + p.dir + p.name + p.ext;
  return true;
}

// Calls itself for a redirection, with the chain of catalogues visited so far. Each round drops
// the previous catalogue completely, so a redirection that fails leaves no messages from the file
// that named it.
bool TMessages::LoadFrom(const char* path, uint32_t modulus, std::vector<std::string>* chain) {
  Close();
  BufferSize = kMinBuffer;
  CheckModulus = modulus;
  Flags = 0;
  Formats = nullptr;
  FormatCount = 0;
  Longest = 0;
  Count = 0;
  for (char*& e : FormatEntries) {
    delete[] e;
    e = nullptr;
  }
  Header = MsgHeader{};
  Block = MsgBlock{};
  Target.clear();
  UnitIndex = 0;
  // Made before the first step that can fail, so that a failed load still leaves an empty text to
  // return.
  Text = new char[BufferSize + 1]();

  // The path is completed first and then tested, so that the file tested is
  // the file opened, whatever the working directory.
  std::string given = path ? path : "";
  std::string full;
  if (!CompletePath(given, &full)) {
    Status = kMsgNoPath;
    return false;
  }
  char shortPath[260];
  uint32_t len = plat::GetShortPathNameA(full.c_str(), shortPath, sizeof shortPath);
  // 0 means failure, for instance a missing file; a length of the buffer size or more means that
  // the result did not fit. Status is still kMsgClosed from Close, and -1 makes SystemError use
  // the system's last error.
  if (len == 0 || len >= sizeof shortPath) {
    SystemError(given.c_str(), -1);
    return false;
  }
  full = shortPath;

  // Normalised and in capitals, so that two spellings of one path count as the same catalogue.
  std::string id = Upper(plat::NormalizeDos(full));
  // The first catalogue adds one entry, so the size before redirection k is k: the 16th passes and
  // the 17th fails.
  if (std::find(chain->begin(), chain->end(), id) != chain->end() || chain->size() > kMaxRedirections) {
    // A redirection that leads back to a catalogue already on the way.
    return false;
  }
  chain->push_back(id);

  File = new TBFile(new ioBFile);
  if (File->Open(full.c_str(), kOpenBinary | kOpenKeep, kShareDefault)) {
    Status = kMsgOpen;
    // ReadIndex can fail halfway, with Count and some check values already set. All of that is
    // dropped, so later calls see a catalogue without messages.
    if (!ReadIndex()) {
      Status = kMsgBadIndex;
      Count = 0;
      Longest = 0;
      Offsets.clear();
      delete CheckValues;
      CheckValues = nullptr;
    }
    // Longest includes the terminator and the check value, because ReadIntoText reads the whole
    // record into Text.
    if (Longest >= BufferSize) GrowBuffer(Longest);
    CacheIds = new TArray<unsigned int>(uint8_t{0x02}, static_cast<int32_t>(Count));

    if (Count == 1) {
      // Called for its side effect: a redirection in the text leaves its target in Target.
      GetText(0);
      if (!Target.empty()) {
        // A copy is needed because the nested call clears Target before it uses the path. The
        // modulus 0 turns off the check values for the target.
        std::string target = Target;
        return LoadFrom(target.c_str(), 0, chain);
      }
      // An ordinary catalogue with one message; the text read for the test must not remain in the
      // buffer.
      Text[0] = 0;
    }
  }
  if (Status == kMsgOpen) LoadFormats();
  SetFont(0, 0, 8, "MS Sans Serif");
  return Status == kMsgOpen;
}

bool TMessages::ReadAt(uint32_t offset, void* buffer, uint32_t len) {
  // The sum is formed in 64 bits so that a large offset cannot wrap round and pass. ReadIndex has
  // to set fileSize_ before its first read, or every read of the header would be refused.
  if (!File || uint64_t{offset} + len > fileSize_) return false;
  if (len == 0) return true;
  // A short read counts as a failure.
  return File->ReadAt(buffer, static_cast<int>(len), 1, static_cast<long>(offset), SEEK_SET) ==
         static_cast<int>(len);
}

// Reads the header and the index and checks that the index describes the
// file: it lies inside the file, has at least one entry, its offsets never
// go backwards or past the end, and every message has room for its
// terminator and check value.
bool TMessages::ReadIndex() {
  long size = File->Size();
  fileSize_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  unsigned char raw[sizeof(MsgHeader)];
  if (!ReadAt(0, raw, sizeof raw)) return false;
  Header.Word0 = LE32(raw);
  Header.Key = LE32(raw + 4);
  Header.Date = LE32(raw + 8);
  std::memcpy(Header.Spare, raw + 12, sizeof Header.Spare);

  const uint32_t indexOffset = Header.Word0 >> 16;
  if (indexOffset < sizeof(MsgHeader)) return false;   // the index would overlap the header
  unsigned char word[4];
  if (!ReadAt(indexOffset, word, 4)) return false;
  const uint32_t first = LE32(word);
  if (first < indexOffset) return false;
  // The first message starts where the index ends, so its offset gives the number of entries: (40
  // - 24) / 4 = 4, for three messages. A remainder is rounded off.
  const uint32_t entries = (first - indexOffset) / 4;
  // Tested before the allocation, so a wild first offset cannot ask for more memory than the file
  // has bytes.
  if (entries == 0 || uint64_t{indexOffset} + 4ull * entries > fileSize_) return false;
  std::vector<unsigned char> index(4ull * entries);
  if (!ReadAt(indexOffset, index.data(), static_cast<uint32_t>(index.size()))) return false;
  Offsets.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) Offsets[i] = LE32(&index[4ull * i]);
  // Only the last offset is compared with the file size; the loop below shows that the others do
  // not exceed it.
  if (Offsets[entries - 1] > fileSize_) return false;

  Count = entries - 1;
  // A lone end entry is a valid catalogue without messages. CheckValues stays null then, so its
  // users test for that.
  if (Count == 0) return true;
  CheckValues = new TArray<unsigned long>(static_cast<int32_t>(Count));
  for (uint32_t i = 0; i < Count; ++i) {
    // The order is tested first, as the unsigned difference would wrap if the offsets went
    // backwards. The least length is 5: one terminator and four bytes of check value.
    if (Offsets[i] > Offsets[i + 1] || Offsets[i + 1] - Offsets[i] < 5) return false;
    if (!ReadAt(Offsets[i + 1] - 4, word, 4)) return false;
    // Added at the end, so that check value i belongs to message i.
    CheckValues->Insert(static_cast<int32_t>(CheckValues->Count), LE32(word), 1);
    Longest = std::max(Longest, Offsets[i + 1] - Offsets[i]);
  }
  return true;
}

// Makes room for n characters and kMinBuffer more, so that slightly longer texts need no new
// buffer. Pointers to the old buffer become invalid.
void TMessages::GrowBuffer(uint32_t n) {
  BufferSize = n + kMinBuffer;
  Text = Realloc(Text, BufferSize);
}

// Takes over text and deletes it; the caller owns the result. The copy stops at the first zero
// byte, and the extra zeroed byte keeps the result terminated.
char* TMessages::Realloc(char* text, uint32_t n) {
  char* fresh = new char[static_cast<size_t>(n) + 1]();
  if (text) {
    std::strncpy(fresh, text, n);
    delete[] text;
  }
  return fresh;
}

// Works in place, since w never gets ahead of r. Only the CR directly before an LF goes, so CR CR
// LF becomes CR LF. At the last character r[1] is the terminator.
char* TMessages::StripCR(char* text) {
  char* w = text;
  for (char* r = text; *r; ++r)
    if (!(r[0] == '\r' && r[1] == '\n')) *w++ = *r;
  *w = 0;
  return text;
}

// The text comes in as a string of its own, so replacing the buffer cannot take the source away.
void TMessages::SetText(const std::string& s) {
  if (s.size() >= BufferSize) GrowBuffer(static_cast<uint32_t>(s.size()));
  std::memcpy(Text, s.data(), s.size());
  Text[s.size()] = 0;
}

// Message n as stored: unscrambled and tested, CR LF pairs kept.
void TMessages::ReadIntoText(uint32_t n) {
  // Needs n < Count, which GetRaw has tested. For "two" the size is 8 and the length 8 - 5 = 3.
  const uint32_t size = Offsets[n + 1] - Offsets[n];
  const uint32_t len = size - 5;
  if (!ReadAt(Offsets[n], Text, size)) {
    Text[0] = 0;
    return;
  }
  // Ends the text at its computed length, whatever byte the file has there, and cuts off the check
  // value read along with it.
  Text[len] = 0;
  if (Key != 0) {
    TCrypt crypt(static_cast<int32_t>(Key));
    const char* plain = crypt.Scramble(Text, len);
    // Copied back while crypt is still alive.
    std::strcpy(Text, plain);
  }
  if (CheckModulus != 0) {
    // The check value covers the plain text with its CR LF pairs, so the test must come after
    // unscrambling and before StripCR.
    uint32_t c = TCrypt::Checksum(Text, CheckModulus);
    uint32_t expected = CheckValues ? static_cast<uint32_t>(CheckValues->Get(static_cast<int32_t>(n))) : 0;
    if (c != expected) std::memset(Text, 0xFF, std::strlen(Text));
  }
}

char* TMessages::GetRaw(uint32_t n) {
  static char empty[1];
  if (!Text) {
    empty[0] = 0;
    return empty;
  }
  Text[0] = 0;
  if (n >= Count) return Text;
  // The position of the id in CacheIds is also the position of its text in CacheTexts. A cached
  // text is not tested again.
  int32_t at = CacheIds ? CacheIds->IndexOf(n) : -1;
  if (at >= 0) {
    const char* cached = CacheTexts.Get(at);
    SetText(cached ? cached : "");
  } else {
    ReadIntoText(n);
  }
  if (!(Flags & kMsgRaw)) StripCR(Text);
  return Text;
}

// Counts the stored record, so it is 5 more than the number of characters.
uint32_t TMessages::Length(uint32_t n) const {
  return n < Count ? Offsets[n + 1] - Offsets[n] : 0;
}

// Returns true when the message fails its check. The raw flag is set for the read because the
// check value includes the CR. A failing text arrives from GetRaw already as 0xFF bytes, and their
// checksum is what gets compared. Modulus 0 or a number past the end gives false. The text buffer
// is overwritten.
bool TMessages::CheckMessage(uint32_t n) {
  if (CheckModulus == 0) return false;
  uint8_t saved = Flags;
  Flags = kMsgRaw;
  const char* text = GetRaw(n);
  uint32_t c = TCrypt::Checksum(text, CheckModulus);
  Flags = saved;
  uint32_t expected = 0;
  if (CheckValues && n < Count) expected = static_cast<uint32_t>(CheckValues->Get(static_cast<int32_t>(n)));
  return c != expected;
}

uint32_t TMessages::CheckAll() {
  uint32_t failed = 0;
  for (uint32_t i = 0; i < Count; ++i) failed += CheckMessage(i) ? 1 : 0;
  return failed;
}

bool TMessages::CheckVersion(int32_t major, int32_t minor) {
  // The low half of the first header word is the version: 0x0205 gives major 2 and minor 5.
  const int32_t ownMajor = (Header.Word0 >> 8) & 0xFF;
  const int32_t ownMinor = Header.Word0 & 0xFF;
  if (ownMajor == major && ownMinor == minor) return true;
  char caption[600];
  std::snprintf(caption, sizeof caption, "%s %d.%d", File ? File->Name : "", ownMajor, ownMinor);
  SystemError(caption, static_cast<int32_t>(plat::ERROR_INVALID_DATA));
  return false;
}

void TMessages::SystemError(const char* caption, int32_t code) {
  if (!Verbose) return;
  // A negative code stands for the last error, which is fetched before any other system call can
  // change it.
  uint32_t c = code < 0 ? plat::GetLastError() : static_cast<uint32_t>(code);
  char* text = nullptr;
  // With the allocate flag the function stores the address of its own buffer in text, hence the
  // cast; LocalFree releases it below.
  uint32_t len = plat::FormatMessageA(plat::FORMAT_MESSAGE_ALLOCATE_BUFFER | plat::FORMAT_MESSAGE_FROM_SYSTEM,
                                      nullptr, c, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (len && text) {
    plat::MessageBoxA(nullptr, text, caption, plat::MB_ICONINFORMATION);
  } else {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "Error %u", c);
    plat::MessageBoxA(nullptr, fallback, caption, plat::MB_ICONINFORMATION);
  }
  plat::LocalFree(text);
}

// Cached texts keep their CR LF pairs, so that their check values can
// still be tested; GetRaw strips the CR when it hands them out.
void TMessages::Cache(uint32_t n) {
  // A message enters the cache once only, so Uncache can rely on a single position for each id.
  if (!CacheIds || CacheIds->IndexOf(n) >= 0 || n >= Count) return;
  uint8_t saved = Flags;
  Flags = kMsgRaw;
  const char* raw = GetRaw(n);
  Flags = saved;
  size_t len = std::strlen(raw);
  char* copy = new char[len + 1];
  std::memcpy(copy, raw, len + 1);
  if (CacheTexts.Insert(static_cast<int32_t>(CacheTexts.Count), copy, 1) < 0) {
    delete[] copy;
    return;
  }
  if (CacheIds->Insert(static_cast<int32_t>(CacheIds->Count), n, 1) < 0) {
    // Takes the text out again if its id could not be added; otherwise the two arrays would no
    // longer match by position.
    CacheTexts.Delete(static_cast<int32_t>(CacheTexts.Count) - 1);
    delete[] copy;
  }
}

void TMessages::CacheAll() {
  for (uint32_t i = 0; i < Count; ++i) Cache(i);
}

void TMessages::Uncache(uint32_t n) {
  if (!CacheIds) return;
  int32_t at = CacheIds->IndexOf(n);
  if (at < 0) return;
  // The array holds only the pointer, so the text is deleted before its entry. Both arrays lose
  // the same position.
  delete[] CacheTexts.Get(at);
  CacheTexts.Delete(at);
  CacheIds->Delete(at);
}

// Works from the end, so no remaining entry has to move. Each id comes from the array itself, so
// each pass shortens it.
void TMessages::UncacheAll() {
  if (!CacheIds) return;
  while (CacheIds->Count > 0) Uncache(CacheIds->Get(static_cast<int32_t>(CacheIds->Count) - 1));
}

// Keeps the pointer and does not copy, so the caller's table must outlive its use. It must end
// with a null, which stops the count.
void TMessages::SetFormats(const char** table) {
  if (!table) {
    FormatCount = 0;
    return;
  }
  Formats = table;
  uint32_t n = 0;
  while (table[n]) ++n;
  FormatCount = n;
}

bool TMessages::FindBlock(int32_t id) {
  if (Offsets.empty()) return false;
  unsigned char raw[8];
  // Extra blocks start where the last message ends, which is the last offset of the index. Without
  // a block the read runs past the end and fails. Block is filled even if its id is not the one
  // wanted.
  if (!ReadAt(Offsets[Count], raw, sizeof raw)) return false;
  Block.Id = static_cast<int32_t>(LE32(raw));
  Block.Length = LE32(raw + 4);
  return Block.Id == id;
}

void TMessages::LoadFormats() {
  // Clearing all slots first also provides the null that ends the new table when it is shorter
  // than the old one.
  for (char*& e : FormatEntries) {
    delete[] e;
    e = nullptr;
  }
  FormatCount = 0;
  if (FindBlock(kFormatBlockId)) {
    const uint64_t start = uint64_t{Offsets[Count]} + 8;
    if (start + Block.Length <= fileSize_) {
      std::string text(Block.Length, '\0');
      if (ReadAt(static_cast<uint32_t>(start), &text[0], Block.Length)) {
        if (Key != 0 && !text.empty()) {
          TCrypt crypt(static_cast<int32_t>(Key));
          const char* plain = crypt.Scramble(text.data(), Block.Length);
          // The block is unscrambled as a whole and copied by length, because zero bytes separate
          // its entries and would stop a string copy.
          std::memcpy(&text[0], plain, Block.Length);
        }
        std::replace(text.begin(), text.end(), '\0', '#');
        // Pieces between "#"; an empty tail after the last one is dropped,
        // and so is the last piece that remains.
        TArray<char*> pieces;
        SplitByChar(pieces, text.c_str(), '#');
        // Written as i + 1 < Count because Count - 1 would wrap at 0. "e0#e1" splits into two
        // pieces, of which only e0 is kept.
        for (uint32_t i = 0; i + 1 < pieces.Count && i < kMaxFormats; ++i) {
          const char* piece = pieces.Get(static_cast<int32_t>(i));
          // A copy of its own, because FreeTexts releases the pieces below.
          FormatEntries[i] = NewText(piece, std::strlen(piece));
        }
        FreeTexts(pieces);
      }
    }
  }
  // Runs without a usable block too: Formats then points to the empty table and the count is 0.
  SetFormats(const_cast<const char**>(FormatEntries));
}
