// A message catalogue held open: numbered, scrambled, check-summed texts
// (see catalogue_writer.h for the file layout), their expansion into
// finished texts, and the mark-up runs of the last parsed text.
//
// Every text is returned in the catalogue's own buffer `Text` and stays
// valid until the next request to the same catalogue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tarray.h"
#include "messages/msgarg.h"

class TBFile;

struct MsgHeader {
  uint32_t Word0;      // bits 16-31 index offset, 8-15 major, 0-7 minor
  uint32_t Key;        // scramble key, 0 = plain texts
  uint32_t Date;       // date stamp, seconds since 1970
  uint8_t Spare[12];
};
static_assert(sizeof(MsgHeader) == 24, "catalogue header is 24 bytes");

struct MsgBlock {
  int32_t Id;
  uint32_t Length;
};
static_assert(sizeof(MsgBlock) == 8, "block header is 8 bytes");

// Flags
enum : uint8_t {
  kMsgNoMarkup = 0x01,     // GetText leaves the mark-up in the text
  kMsgRaw = 0x02,          // CR LF pairs stay
  kMsgNumbers = 0x04,      // every message shows as "#<number>"
};

// Status
enum : int32_t { kMsgOpen = 0, kMsgClosed = 1, kMsgNoPath = 2, kMsgBadIndex = 3 };

// The part of `name` before its first "." into the 256-byte buffer; empty
// when the name has no ".".
const char* FileBaseName(const char* name, char* buffer);

class TMessages {
 public:
  static constexpr uint32_t kMaxFormats = 1024;
  static constexpr uint32_t kArgScratch = 80;

  // Loads the catalogue named like the program with extension ".MSG".
  explicit TMessages(uint32_t modulus);
  TMessages(const char* path, uint32_t modulus);
  ~TMessages();
  TMessages(const TMessages&) = delete;
  TMessages& operator=(const TMessages&) = delete;

  bool Load(const char* path, uint32_t modulus);
  void Close();

  char* GetRaw(uint32_t n);
  uint32_t Length(uint32_t n) const;
  bool CheckMessage(uint32_t n);
  uint32_t CheckAll();
  bool CheckVersion(int32_t major, int32_t minor);
  void SystemError(const char* caption, int32_t code);

  void Cache(uint32_t n);
  void CacheAll();
  void Uncache(uint32_t n);
  void UncacheAll();

  // Installs an argument-format table ending with a null pointer; null sets
  // the count to 0 and leaves the table pointer.
  void SetFormats(const char** table);

  // The finished text of message n with its arguments: texts (const char *,
  // std::string), integers, floating-point numbers.
  template <class... A>
  char* GetText(uint32_t n, const A&... args) {
    const MsgArg list[] = {MsgArg(args)..., MsgArg(nullptr)};
    return GetTextArgs(n, list, sizeof...(A));
  }
  char* GetTextArgs(uint32_t n, const MsgArg* args, uint32_t count);

  // The raw text of message n with its inclusions inserted.
  std::string Expand(uint32_t n);
  // The conversion of argument i (from 1) of message n and its kind 0..7.
  uint32_t ArgType(uint32_t n, std::string* conversion, uint32_t i) const;
  // For a text starting with "%#[": the conversion line into `Included`;
  // its length, 0 when there is none.
  uint32_t ConvertUnit(const char* mark);
  // Message k of another catalogue file into `Included`; its length, 0 on
  // failure.
  uint32_t ReadFrom(const char* path, uint32_t k);

  // Mark-up.
  char* ParseMarkup(char* text);
  void SetFont(int32_t style, uint32_t colour, uint32_t size, const char* name);
  char* RunFont(uint32_t position);
  int32_t RunColor(uint32_t position);
  int32_t RunStyle(uint32_t position);
  static int32_t Power(int32_t base, uint32_t exponent);

  TArray<unsigned int> RunStarts;
  TArray<unsigned int> RunLengths;
  TBFile* File = nullptr;
  MsgHeader Header{};
  uint32_t& Key = Header.Key;
  uint32_t& Date = Header.Date;
  MsgBlock Block{};
  char* Text = nullptr;
  char BaseName[256] = {};
  std::string Target;                 // redirection target, at most 259 characters
  std::string Included;               // the last text read from another file
  std::vector<uint32_t> Offsets;      // the index, Count + 1 entries
  int32_t Status = kMsgClosed;
  uint8_t Verbose = 0;
  char* FormatEntries[kMaxFormats + 1] = {};   // the last slot stays null
  const char** Formats = nullptr;
  uint32_t FormatCount = 0;
  uint32_t Longest = 0;
  uint32_t Count = 0;
  uint32_t BufferSize = 0;
  uint32_t CheckModulus = 0;
  uint8_t Flags = 0;
  TArray<unsigned long>* CheckValues = nullptr;
  TArray<unsigned int>* CacheIds = nullptr;
  TArray<char*> CacheTexts;
  TArray<unsigned int> RunAttrs;
  TArray<char*> RunFonts;
  int32_t DefaultStyle = 0;
  uint32_t DefaultColor = 0;
  uint32_t DefaultSize = 8;
  char DefaultFont[24] = {};
  int32_t UnitIndex = 0;

 private:
  void Init();
  bool LoadFrom(const char* path, uint32_t modulus, std::vector<std::string>* chain);
  bool CompletePath(const std::string& path, std::string* full);
  bool ReadIndex();
  void LoadFormats();
  bool FindBlock(int32_t id);
  void GrowBuffer(uint32_t n);
  static char* Realloc(char* text, uint32_t n);
  static char* StripCR(char* text);
  bool ReadAt(uint32_t offset, void* buffer, uint32_t len);
  void ReadIntoText(uint32_t n);
  void SetText(const std::string& s);
  std::string Inclusion(const std::string& content);
  void SetTarget(const std::string& name);
  std::string FormatArg(uint32_t n, uint32_t k, const MsgArg* args, uint32_t count) const;

  uint64_t fileSize_ = 0;
  std::vector<std::unique_ptr<char[]>> fontBuffers_;   // names of %$ marks
};
