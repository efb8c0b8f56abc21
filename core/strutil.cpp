/*
 * Cuts texts into heap-copied fields and parses hexadecimal versions. SplitByChar and
 * SplitByString share splitAt, which clears the list first, whereas SplitBracketed and SplitFields
 * add to what is there. ParseVersion combines two parts, each split off, converted and masked by
 * ParseVersionPart. Whoever owns a list must release its texts, normally through FreeTexts.
 */
#include "core/strutil.h"

#include <cctype>
#include <cstring>

char* NewText(const char* text) { return NewText(text, text ? std::strlen(text) : 0); }

char* NewText(const char* text, size_t n) {
  char* copy = new char[n + 1];
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// Suits only lists whose texts were allocated with new char[], as NewText does; literals must not
// be in them.
void FreeTexts(TArray<char*>& list) {
  for (uint32_t i = 0; i < list.Count; ++i) delete[] list.Data[i];
  list.Clear();
}

namespace {

void append(TArray<char*>& list, const char* text, size_t n) {
  list.Insert(static_cast<int32_t>(list.Count) + list.Base, NewText(text, n), 1);
}

// Cuts the text at every occurrence of the separator of length seplen.
unsigned splitAt(TArray<char*>& list, const char* text, const char* sep, size_t seplen) {
  // Clearing drops only the pointers, so the owner must release the texts of an earlier split
  // beforehand.
  list.Clear();
  if (!text || !*text) return 0;
  // strstr finds an empty separator at the start each time, so the loop below would never advance.
  if (seplen == 0) {
    append(list, text, std::strlen(text));
    return list.Count;
  }
  const char* start = text;
  // For "a,,b," cut at "," the fields are "a", "" and "b"; nothing is added after the last comma.
  for (const char* hit; (hit = std::strstr(start, sep)) != nullptr; start = hit + seplen)
    append(list, start, static_cast<size_t>(hit - start));
  if (*start) append(list, start, std::strlen(start));
  return list.Count;
}

size_t bounded(size_t n) { return n < kFieldMax ? n : kFieldMax; }

}  // namespace

unsigned SplitByChar(TArray<char*>& list, const char* text, char separator) {
  char sep[2] = {separator, 0};
  return splitAt(list, text, sep, separator ? 1 : 0);
}

int SplitByString(TArray<char*>& list, const char* text, const char* separator) {
  return static_cast<int>(splitAt(list, text, separator ? separator : "",
                                  separator ? std::strlen(separator) : 0));
}

// In "a[b[c" the second '[' is at offset 3, so the result is 4.
int FindField(const char* text, int n, char separator) {
  if (n <= 0) return 0;
  if (!text) return -1;
  for (const char* p = text; *p; ++p)
    if (*p == separator && --n == 0) return static_cast<int>(p - text) + 1;
  return -1;
}

// The text must not be an earlier result of this function, because the shared buffer is zeroed
// before the text is read. For "[A][B]", n = 2 with '[' and "]" gives "B".
char* GetField(const char* text, int n, char separator, const char* terminators) {
  static char field[kFieldMax + 1];
  std::memset(field, 0, sizeof field);
  int at = FindField(text, n, separator);
  if (at < 0 || !text) return field;
  const char* start = text + at;
  size_t len = terminators ? std::strcspn(start, terminators) : std::strlen(start);
  std::memcpy(field, start, bounded(len));
  return field;
}

unsigned SplitBracketed(TArray<char*>& list, const char* text, char opening) {
  for (int k = 1;; ++k) {
    const char* f = GetField(text, k, opening, "]");
    if (!*f) break;
    append(list, f, std::strlen(f));
  }
  return list.Count;
}

int SplitFields(TArray<char*>& list, const char* text, char separator) {
  if (text) {
    const char* start = text;
    for (;;) {
      const char* stop = std::strchr(start, separator);
      size_t len = stop ? static_cast<size_t>(stop - start) : std::strlen(start);
      if (len) append(list, start, bounded(len));
      // With a zero separator strchr stops at the end of the text, and this test keeps start from
      // moving past it.
      if (!stop || !separator) break;
      start = stop + 1;
    }
  }
  return static_cast<int>(list.Count);
}

// Reducing at every step keeps the result below a non-zero modulus: "AB" with modulus 100 gives
// 65, then 65 * 64 + 66 = 4226, hence 26.
unsigned int StringHash(const char* text, unsigned int modulus) {
  uint32_t h = 0;
  if (text)
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
      h = h * 64u + *p;
      if (modulus) h %= modulus;
    }
  return h;
}

// Multiplies unsigned so that overflow wraps instead of being undefined; a negative exponent gives
// 1.
int IntPower(int base, int exponent) {
  uint32_t r = 1;
  for (int i = 0; i < exponent; ++i) r *= static_cast<uint32_t>(base);
  return static_cast<int>(r);
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Each digit is weighted by the count still left, so "1F" gives 1 * 16 + 15 = 31. A given count
// includes any "0x" prefix and must not exceed the characters present.
int HexToInt(const char* text, int count) {
  if (!text) return 0;
  size_t len = std::strlen(text);
  if (count == 0) count = static_cast<int>(len);
  if (len > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text += 2;
    count -= 2;
  }
  uint32_t result = 0;
  for (; *text && count > 0; ++text) {
    int d = hexDigit(*text);
    if (d < 0) return 0;
    --count;
    result += static_cast<uint32_t>(d) * static_cast<uint32_t>(IntPower(16, count));
  }
  return static_cast<int>(result);
}

int MaskVersion(int value) { return static_cast<int>(static_cast<uint32_t>(value) & ~0xFFu); }

int ParseVersionPart(const char* text, int n) {
  TArray<char*> parts;
  int result = 0;
  // Testing n for a negative value first keeps the cast from turning it into a huge index. Part 0
  // of "1105:0100" is 0x1100.
  if (n >= 0 && static_cast<unsigned>(n) < SplitByChar(parts, text, ':'))
    result = MaskVersion(HexToInt(parts.Get(n), 0));
  FreeTexts(parts);
  return result;
}

int ParseVersionPart(const std::string& text, int n) { return ParseVersionPart(text.c_str(), n); }

int ParseVersion(const char* text) {
  uint32_t high = static_cast<uint32_t>(ParseVersionPart(text, 0));
  return static_cast<int>((high << 16) + static_cast<uint32_t>(ParseVersionPart(text, 1)));
}

int ParseVersion(const std::string& text) { return ParseVersion(text.c_str()); }

// Works inwards from both ends, so the text must be writable; null and empty texts come back
// unchanged.
char* StrReverse(char* text) {
  if (text && *text)
    for (char *a = text, *b = text + std::strlen(text) - 1; a < b; ++a, --b) {
      char t = *a;
      *a = *b;
      *b = t;
    }
  return text;
}
