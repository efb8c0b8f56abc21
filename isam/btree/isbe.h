// Big-endian numbers: every number the engine stores in .idx, .dat and
// .lck files is written most significant byte first.
#pragma once

#include <cstdint>

// Unsigned value of n bytes (n from 1 to 4), most significant first.
inline uint32_t isbe_get(const uint8_t* b, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
  return v;
}
// Stores the low n bytes of a value.
inline void isbe_put(uint8_t* b, int n, uint32_t v) {
  for (int i = n - 1; i >= 0; --i) {
    b[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}
inline uint32_t isbe_get2(const uint8_t* b) { return isbe_get(b, 2); }
inline int32_t isbe_get4(const uint8_t* b) { return static_cast<int32_t>(isbe_get(b, 4)); }
inline void isbe_put2(uint32_t v, uint8_t* b) { isbe_put(b, 2, v); }
inline void isbe_put4(uint32_t v, uint8_t* b) { isbe_put(b, 4, v); }
