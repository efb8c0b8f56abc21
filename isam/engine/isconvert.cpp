// Value conversions for record fields: integers big-endian, floating point
// in the machine's own byte order, texts blank-padded without terminator.
#include "isam/btree/isbe.h"
#include "isam/isam.h"

#include <cmath>
#include <cstring>

namespace {
uint8_t* bytes(char* p) { return reinterpret_cast<uint8_t*>(p); }
const uint8_t* bytes(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
}  // namespace

int isgetint(const char* field) noexcept { return static_cast<int>(isbe_get2(bytes(field))); }
// Only two bytes are stored, so a value outside 16 bits loses its high part: 70000 goes in as
// 4464.
void isputint(int value, char* field) noexcept {
  isbe_put2(static_cast<uint32_t>(value), bytes(field));
}
int32_t isgetlong(const char* field) noexcept { return isbe_get4(bytes(field)); }
void isputlong(int32_t value, char* field) noexcept {
  isbe_put4(static_cast<uint32_t>(value), bytes(field));
}

// The blanks go in first and the text over them, so "AB" in a width of 4 becomes "AB" and two
// blanks. Longer text is cut at width, and a null text leaves the field blank.
void isputchar(const char* text, char* field, int width) noexcept {
  if (width <= 0) return;
  std::memset(field, ' ', static_cast<size_t>(width));
  for (int i = 0; text && i < width && text[i]; ++i) field[i] = text[i];
}

// text needs room for width + 1 bytes even when the value is short, since the whole field is
// copied before trailing blanks are cut. Blanks that ended the original text are lost too.
void isgetchar(const char* field, int width, char* text) noexcept {
  if (width < 0) width = 0;
  std::memcpy(text, field, static_cast<size_t>(width));
  while (width > 0 && text[width - 1] == ' ') --width;
  text[width] = '\0';
}

float isgetfloat(const char* field) noexcept {
  float v;
  // Copied bytewise because a field may start at any offset in a record, aligned for a float or
  // not.
  std::memcpy(&v, field, sizeof v);
  return v;
}
void isputfloat(float value, char* field) noexcept { std::memcpy(field, &value, sizeof value); }
double isgetdouble(const char* field) noexcept {
  double v;
  std::memcpy(&v, field, sizeof v);
  return v;
}
void isputdouble(double value, char* field) noexcept {
  std::memcpy(field, &value, sizeof value);
}

void isputfloatnull(float value, char* field, int16_t null) noexcept {
  isputfloat(null ? 0.0f : value, field);
}
float isgetfloatnull(const char* field, int16_t* null) noexcept {
  float v = isgetfloat(field);
  // Null has no mark of its own in the field: a stored 0.0 reads back as null, as does a NaN.
  if (null) *null = (v == 0.0f || std::isnan(v)) ? 1 : 0;
  return v;
}
void isputdoublenull(double value, char* field, int16_t null) noexcept {
  isputdouble(null ? 0.0 : value, field);
}
double isgetdoublenull(const char* field, int16_t* null) noexcept {
  double v = isgetdouble(field);
  if (null) *null = (v == 0.0 || std::isnan(v)) ? 1 : 0;
  return v;
}
