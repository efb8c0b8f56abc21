// The text scrambler of the message catalogues and the stored passwords.
//
// A stored text is made from a plain text by combining each byte with the
// decimal digits of a key (XOR, digits repeating from the first byte) and
// then reversing it; Scramble() undoes that in one call: it reverses the
// stored bytes and XORs the digits again, counting from the first byte of
// the reversed text. Encode() is the writer's side, used by the catalogue
// builder. Results live in the object's work buffer until its next use.
#pragma once

#include <cstdint>

// The program's scrambler key: four decimal digits, used as the key of the
// stored passwords and as the check modulus of the message catalogues. It is
// a setting: SetScramblerKey() wins, then the environment variable
// TOLMIX_SCRAMBLER_KEY (four digits), then the built-in default.
constexpr int32_t kDefaultScramblerKey = 7193;
int32_t ScramblerKey();
void SetScramblerKey(int32_t key);   // 0: back to the environment / default
// Reads a scrambler key: exactly four decimal digits, not starting with 0.
bool ParseScramblerKey(const char* text, int32_t* key);

class TCrypt {
 public:
  explicit TCrypt(int32_t key);
  ~TCrypt();
  TCrypt(const TCrypt&) = delete;
  TCrypt& operator=(const TCrypt&) = delete;

  void Init(int32_t key);

  // The plain text of `len` stored bytes, zero-terminated, in the work
  // buffer; "" for len 0 or when no buffer can be had.
  const char* Scramble(const void* data, uint32_t len);
  const char* ScrambleText(const char* text);
  // The stored form of `len` plain bytes: Scramble(Encode(p)) gives p back.
  const char* Encode(const void* data, uint32_t len);

  // The check value of a zero-terminated text (the string hash).
  static uint32_t Checksum(const char* text, uint32_t modulus);

  // Building blocks; data may be the work buffer itself.
  char* Reverse(const void* data, uint32_t len);
  char* XorDigits(const char* data, uint32_t len);
  bool Reserve(uint32_t len);

  int32_t Key;
  char* Buffer;
  uint32_t Size;

 private:
  // Digit value for byte i of a combined text.
  int Digit(const char* digits, uint32_t count, uint32_t i) const;
};
