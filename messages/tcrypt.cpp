/*
 * Converts text between plain and stored form by XOR with a key's decimal digits plus a reversal,
 * and picks the program's key. Both directions run the same two steps in opposite order inside one
 * owned buffer, which grows but never shrinks, so a result must be copied before the object is
 * used again.
 */
#include "messages/tcrypt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/strutil.h"

namespace {

int32_t g_keySetting = 0;   // 0: not set by the program

char g_empty[1] = {0};

}  // namespace

bool ParseScramblerKey(const char* text, int32_t* key) {
  // The output key is written only on success: "0123" and "12345" both leave it untouched.
  if (!text || std::strlen(text) != 4 || text[0] < '1' || text[0] > '9') return false;
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *key = v;
  return true;
}

int32_t ScramblerKey() {
  if (g_keySetting != 0) return g_keySetting;
  int32_t key;
  if (ParseScramblerKey(std::getenv("TOLMIX_SCRAMBLER_KEY"), &key)) return key;
  return kDefaultScramblerKey;
}

void SetScramblerKey(int32_t key) { g_keySetting = key; }

TCrypt::TCrypt(int32_t key) { Init(key); }

TCrypt::~TCrypt() { delete[] Buffer; }

void TCrypt::Init(int32_t key) {
  Buffer = nullptr;
  Size = 0;
  Key = key;
}

bool TCrypt::Reserve(uint32_t len) {
  if (len == 0) return false;
  if (Size >= len) return true;
  // The extra byte holds the terminator and is not counted in Size. The old buffer goes only once
  // the new one exists, so a failed allocation leaves the object unchanged.
  char* fresh = new (std::nothrow) char[static_cast<size_t>(len) + 1]();
  if (!fresh) return false;
  delete[] Buffer;
  Buffer = fresh;
  Size = len;
  return true;
}

int TCrypt::Digit(const char* digits, uint32_t count, uint32_t i) const {
  return digits[i % count] - '0';
}

char* TCrypt::Reverse(const void* data, uint32_t len) {
  if (!Reserve(len)) return Buffer ? Buffer : g_empty;
  std::vector<char> copy(static_cast<const char*>(data), static_cast<const char*>(data) + len);
  for (uint32_t i = 0; i < len; ++i) Buffer[i] = copy[len - 1 - i];
  Buffer[len] = 0;
  return Buffer;
}

char* TCrypt::XorDigits(const char* data, uint32_t len) {
  if (!Reserve(len)) return Buffer ? Buffer : g_empty;
  char digits[16];
  int count = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(Key));
  std::vector<char> copy(data, data + len);
  // With key 7193, "AB" becomes "FC" ('A' ^ 7, 'B' ^ 1), which Encode then reverses to "CF"; byte
  // 4 would use the 7 again.
  for (uint32_t i = 0; i < len; ++i)
    Buffer[i] = static_cast<char>(copy[i] ^ Digit(digits, static_cast<uint32_t>(count), i));
  Buffer[len] = 0;
  return Buffer;
}

const char* TCrypt::Scramble(const void* data, uint32_t len) {
  // Reserving here keeps Buffer in place between the two steps, since their own Reserve calls then
  // find enough room.
  if (!Reserve(len)) return "";
  Reverse(data, len);
  return XorDigits(Buffer, len);
}

const char* TCrypt::ScrambleText(const char* text) {
  return Scramble(text, static_cast<uint32_t>(std::strlen(text)));
}

const char* TCrypt::Encode(const void* data, uint32_t len) {
  if (!Reserve(len)) return "";
  XorDigits(static_cast<const char*>(data), len);
  return Reverse(Buffer, len);
}

uint32_t TCrypt::Checksum(const char* text, uint32_t modulus) { return StringHash(text, modulus); }
