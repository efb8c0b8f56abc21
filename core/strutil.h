// String utilities: heap copies for lists, splitting into fields, picking
// one field, the text hash, hexadecimal and version parsing, reversal.
//
// Lists are TArray<char *> holding heap copies (NewText) that the list never
// releases; their owner may release them with FreeTexts. Fields handled by
// GetField, SplitBracketed and SplitFields have at most 127 characters: a
// longer field is cut there.
#pragma once

#include <cstdint>
#include <string>

#include "core/tarray.h"

constexpr unsigned kFieldMax = 127;

// A heap copy of the text (of its first n bytes when n is given), released
// with delete[]; null gives the empty text.
char* NewText(const char* text);
char* NewText(const char* text, size_t n);
// Releases every text of the list (delete[]) and clears it.
void FreeTexts(TArray<char*>& list);

// Clears the list, then appends every field before a separator (empty ones
// included) and the field after the last separator when it is not empty.
// Returns the list's count.
unsigned SplitByChar(TArray<char*>& list, const char* text, char separator);
// The same with a separator text; an empty separator leaves the text whole.
int SplitByString(TArray<char*>& list, const char* text, const char* separator);

// Offset just after the n-th occurrence of the separator; 0 for n = 0; -1
// when the text has fewer occurrences.
int FindField(const char* text, int n, char separator);
// The characters after the n-th separator up to the first of the terminator
// characters or the end, in one static buffer shared by all calls (copy the
// result before the next call); empty when there are fewer separators.
char* GetField(const char* text, int n, char separator, const char* terminators);
// Appends GetField(text, k, opening, "]") for k = 1, 2, ... up to the first
// empty field; returns the list's count (the list is not cleared).
unsigned SplitBracketed(TArray<char*>& list, const char* text, char opening);
// Appends every non-empty field of the text cut at the separator; returns
// the list's count (the list is not cleared).
int SplitFields(TArray<char*>& list, const char* text, char separator);

// h := (h * 64 + byte) mod modulus over the bytes of the text, in unsigned
// 32-bit arithmetic. A modulus of 0 leaves the value unreduced.
unsigned int StringHash(const char* text, unsigned int modulus);

// 1 multiplied by the base `exponent` times (32-bit, wrapping).
int IntPower(int base, int exponent);
// The hexadecimal value of the first `count` characters (0: all), with an
// optional 0x prefix; any other character makes the value 0.
int HexToInt(const char* text, int count);
// The value with its low 8 bits cleared.
int MaskVersion(int value);
// Part n of a version text cut at ':' (hexadecimal, low byte cleared); 0
// when the text has no such part.
int ParseVersionPart(const char* text, int n);
int ParseVersionPart(const std::string& text, int n);
// Part 0 shifted left by 16 plus part 1: "1100:0100" gives 0x11000100.
int ParseVersion(const char* text);
int ParseVersion(const std::string& text);

// Reverses the text in place and returns it.
char* StrReverse(char* text);
