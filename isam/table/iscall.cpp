/*
 * Holds the key descriptions and error texts that the table classes share. A description is filled
 * part by part or replaced by a predefined layout; a new table starts with no parts and flags 14.
 * Error texts are built on the heap, and the object owns the latest one until the next call or its
 * destruction.
 */
#include "isam/table/iscall.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "isam/isam.h"

namespace {
constexpr int16_t kLong = 2;
constexpr int16_t kString = 7;
}  // namespace

void isamTableKey::Init(int16_t flags) {
  std::memset(this, 0, sizeof *this);
  Flags = flags;
}

int32_t isamTableKey::AddPart(int16_t start, int16_t length, int16_t kind) {
  if (Count >= MaxParts) return -1;
  Part[Count] = isamTableKeyPart{start, length, kind};
  ++Count;
  return 0;
}

int32_t isamTableKey::RoundLength(int32_t n) {
  int32_t r = (n + 3) / 4 * 4;
  return r > 128 ? 128 : r;
}

int32_t isamTableKey::SetLayout(int32_t n) {
  // Built aside so that an unknown n leaves the description as it was; on success the flags are
  // replaced too, by 0 except in layout 10.
  isamTableKey k;
  switch (n) {
    case 0:
      k.AddPart(4, 4, kLong);
      break;
    case 1:
      k.AddPart(8, 4, kLong);
      k.AddPart(4, 4, kLong);
      break;
    case 2:
      k.AddPart(8, static_cast<int16_t>(RoundLength(21)), kString);
      k.AddPart(4, 4, kLong);
      break;
    case 3:
      k.AddPart(8, 4, kLong);
      k.AddPart(12, static_cast<int16_t>(RoundLength(21)), kString);
      break;
    case 10:
      k.Flags = 14;
      // 256 is over the cap, so this part is 128 bytes long.
      k.AddPart(4, static_cast<int16_t>(RoundLength(256)), kString);
      break;
    default:
      return -1;
  }
  *this = k;
  return Count;
}

isamCall::isamCall()
    : Handle(-1), Missing(0), Mode(0), LastError(0), ErrText(nullptr), OnCall(nullptr), Key(14) {
  Drive[0] = Name[0] = Dir[0] = Path[0] = '\0';
}

isamCall::~isamCall() { std::free(ErrText); }

const char* isamCall::ErrorString(int32_t code) {
  if (code >= 0 && code <= 48) return std::strerror(code);
  if (code >= ISAM_FIRST_ERROR && code <= ISAM_LAST_ERROR) return isamErrors[code - ISAM_FIRST_ERROR];
  return "";
}

const char* isamCall::ErrorText(const char* format, ...) {
  LastError = iserror;
  std::string text;
  if (format && *format) {
    char head[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(head, sizeof head, format, args);
    va_end(args);
    text = std::string(head) + " : ";
  }
  text += ErrorString(LastError);
  // Freed only once the new text is complete, so the old ErrText may itself be an argument.
  std::free(ErrText);
  ErrText = strdup(text.c_str());
  return ErrText;
}
