// Mark-up of message texts: runs with colour, style and font.
#include <cstring>
#include <utility>
#include <vector>

#include "messages/tmessages.h"

namespace {

// A letter's place in the string, counted from 1, is its colour number, kept in bits 4-7 of a
// run's attributes; reordering the letters changes the numbers.
constexpr const char* kColourLetters = "rgukyw";
// A letter's place is its bit number: o is 1, l is 2, s is 4, i is 8.
constexpr const char* kStyleLetters = "olsi";
constexpr size_t kFontNameMax = 128;
constexpr size_t kDefaultFontMax = 20;

}  // namespace

int32_t TMessages::Power(int32_t base, uint32_t exponent) {
  int32_t r = 1;
  for (uint32_t i = 0; i < exponent; ++i) r *= base;
  return r;
}

void TMessages::SetFont(int32_t style, uint32_t colour, uint32_t size, const char* name) {
  DefaultStyle = style;
  DefaultColor = colour;
  DefaultSize = size;
  std::memset(DefaultFont, 0, sizeof DefaultFont);
  if (name) std::strncpy(DefaultFont, name, kDefaultFontMax);
}

// Removes the mark-up in place and records the runs. A "%" that begins no
// mark stays in the text and counts as a character, so that run positions
// are positions in the text that comes out.
char* TMessages::ParseMarkup(char* text) {
  // The run list holds pointers into fontBuffers_, so both are emptied together. Font pointers
  // obtained from an earlier parse are invalid from here on.
  RunFonts.Clear();
  RunAttrs.Clear();
  RunStarts.Clear();
  RunLengths.Clear();
  fontBuffers_.clear();
  if (!text || !*text) return text;

  struct Open {
    uint32_t start;
    uint32_t run;
  };
  std::vector<Open> stack;
  char* font = DefaultFont;
  // The default colour is not shifted here, so it must already sit in bits 4-7.
  uint32_t attr = static_cast<uint32_t>(DefaultStyle) | DefaultColor;
  uint32_t runNumber = 0;
  uint32_t position = 0;

  // Output never grows past what has been read, so w stays at or behind r and one buffer serves
  // both.
  char* w = text;
  const char* r = text;
  while (*r) {
    // A "%" ending the text is plain text. Catching it here also keeps NUL away from the strchr
    // calls below, which would match it at the end of the letter strings.
    if (r[0] != '%' || r[1] == 0) {
      *w++ = *r++;
      ++position;
      continue;
    }
    const char m = r[1];
    const char* colour = std::strchr(kColourLetters, m);
    const char* style = std::strchr(kStyleLetters, m);
    if (m == '$') {
      r += 2;
      if (*r) ++r;   // the character after "%$" is dropped whatever it is
      // The zeroed extra byte terminates a name cut at 128 characters; the loop still skips the
      // excess up to "]".
      std::unique_ptr<char[]> name(new char[kFontNameMax + 1]());
      size_t stored = 0;
      while (*r && *r != ']') {
        if (stored < kFontNameMax) name[stored++] = *r;
        ++r;
      }
      if (*r == ']') ++r;
      font = name.get();
      // Moving the pointer leaves the characters where they are, so font stays valid as the vector
      // grows.
      fontBuffers_.push_back(std::move(name));
    } else if (m == '[') {
      // All four lists gain an entry together, so the run number indexes each of them. The run
      // takes the attributes in force now; marks inside it affect only runs opened later. Its
      // length stays 0 until the matching "%]".
      stack.push_back({position, runNumber++});
      RunLengths.Insert(static_cast<int32_t>(RunLengths.Count), 0u, 1);
      RunStarts.Insert(static_cast<int32_t>(RunStarts.Count), position, 1);
      RunAttrs.Insert(static_cast<int32_t>(RunAttrs.Count), attr, 1);
      RunFonts.Insert(static_cast<int32_t>(RunFonts.Count), font, 1);
      r += 2;
    } else if (m == ']') {
      if (!stack.empty()) {
        const Open top = stack.back();
        stack.pop_back();
        RunLengths.Put(static_cast<int32_t>(top.run), position - top.start);
      }
      // Font and attributes return to those of the enclosing run, or to the defaults outside any
      // run.
      if (!stack.empty()) {
        font = RunFonts.Get(static_cast<int32_t>(stack.back().run));
        attr = RunAttrs.Get(static_cast<int32_t>(stack.back().run));
      } else {
        font = DefaultFont;
        attr = static_cast<uint32_t>(DefaultStyle) | DefaultColor;
      }
      r += 2;
    } else if (colour) {
      // A colour replaces the previous one, while styles add up: from zero defaults, "%g%o%s"
      // gives 0x25, colour 2 with style 5.
      attr = (attr & 0x0F) | static_cast<uint32_t>(colour - kColourLetters + 1) * 16;
      r += 2;
    } else if (style) {
      attr |= static_cast<uint32_t>(Power(2, static_cast<uint32_t>(style - kStyleLetters)));
      r += 2;
    } else {
      *w++ = *r++;
      ++position;
    }
  }
  *w = 0;
  return text;
}

// The position counts characters of the text with its mark-up removed, as recorded in RunStarts.
char* TMessages::RunFont(uint32_t position) {
  return RunFonts.Get(RunStarts.IndexOf(position));
}

int32_t TMessages::RunColor(uint32_t position) {
  return static_cast<int32_t>((RunAttrs.Get(RunStarts.IndexOf(position)) >> 4) & 0x0F);
}

int32_t TMessages::RunStyle(uint32_t position) {
  return static_cast<int32_t>(RunAttrs.Get(RunStarts.IndexOf(position)) & 0x0F);
}
