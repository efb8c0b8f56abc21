// The common base of the table classes: path pieces, handle, mode, last
// error, and the key description in the table form.
#pragma once

#include <cstdint>

// Key description as the table classes hold it: room for ten parts, of
// which the record engine reads the first eight. 72 bytes, the layout that
// also travels in the data-server block. (The engine's own description,
// isamKey in isam/iskey.h, is made from it where a table calls the engine.)
struct isamTableKeyPart {
  int16_t Start;
  int16_t Length;
  int16_t Kind;     // 2 long, 7 string, ...
};

struct isamTableKey {
  static constexpr int MaxParts = 10;
  int16_t Flags;
  int16_t Count;
  isamTableKeyPart Part[MaxParts];
  uint8_t Reserved[8];   // kept 0

  explicit isamTableKey(int16_t flags = 0) { Init(flags); }
  void Init(int16_t flags);
  // Appends a part; -1 (nothing added) when ten parts are there, else 0.
  int32_t AddPart(int16_t start, int16_t length, int16_t kind);
  // n rounded up to a multiple of 4, then at most 128.
  static int32_t RoundLength(int32_t n);
  // Replaces the description by predefined layout n (0, 1, 2, 3 or 10) and
  // returns its part count; -1, description unchanged, for any other n.
  int32_t SetLayout(int32_t n);
};
static_assert(sizeof(isamTableKey) == 72, "table key description is 72 bytes");

class isamCall;
// Observer called before Close, Flush, Read, Rewrite and Start with the
// open flag (Handle is not -1) and the table.
typedef void (*isamCallHook)(bool open, isamCall* table);

class isamCall {
 public:
  isamCall();
  ~isamCall();
  isamCall(const isamCall&) = delete;
  isamCall& operator=(const isamCall&) = delete;

  // The text of an error number: the C library's for 0 to 48, the
  // engine's for 100 to 134, "" for any other.
  static const char* ErrorString(int32_t code);
  // LastError := iserror; the new ErrText is the format filled with the
  // arguments (at most 1024 characters), " : " and the error's text, or
  // the error's text alone for an empty format. Returns ErrText.
  const char* ErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int32_t Handle;        // engine handle, -1 when closed
  char Drive[3];
  char Name[256];
  char Dir[256];         // without its trailing backslash
  char Path[260];        // drive, directory and name without extension
  uint8_t Missing;       // 1 when the data file did not exist at the last open
  int32_t Mode;          // open mode of the last open
  int32_t LastError;
  char* ErrText;         // owned; built by the error text call
  isamCallHook OnCall;   // none unless installed
  isamTableKey Key;           // key description for Build and Start
};
