/*
 * Returns one option letter per call from words that may hold several letters. GetOpt and
 * GetOptList build a short-lived Parser over their own globals, differing in word source and error
 * handling; the position survives between calls only in those globals. Callers repeat the call
 * until -1 and read the option's value before calling again.
 */
#include "core/getopt.h"

#include <cerrno>
#include <cstring>

unsigned int OptInd = 1;
char* OptNext = nullptr;
char OptSwitch = 0;
char* OptArg = nullptr;

unsigned int ListOptInd = 0;
char* ListOptNext = nullptr;
char ListOptSwitch = 0;
char* ListOptArg = nullptr;

namespace {

bool isSwitch(char c) { return c == '-' || c == '/'; }

// The option letter c of the options text: null when not listed.
const char* findLetter(const char* options, char c) {
  // A ':' only marks a value, and strchr would find the terminating zero if asked for character 0.
  if (c == ':' || c == 0 || !options) return nullptr;
  return std::strchr(options, c);
}

// The word skipped by `offset` characters, never past its end.
char* skip(char* word, int offset) {
  size_t len = std::strlen(word);
  size_t n = offset > 0 ? static_cast<size_t>(offset) : 0;
  return word + (n < len ? n : len);
}

// One parser over a sequence of words; the two instances share the steps.
struct Parser {
  // References, so each step writes straight through to the caller's globals.
  unsigned int& ind;
  char*& next;
  char& sw;
  char*& arg;
  unsigned int count;
  char* (*word)(void* source, unsigned int i);
  void* source;
  int offset;
  bool listForm;  // GetOptList: errors skip the word and errno is untouched

  int end() {
    next = nullptr;
    arg = nullptr;
    return -1;
  }
  int error() {
    arg = nullptr;
    if (!listForm) errno = EINVAL;
    return '?';
  }

  // With options "ab:" and the words "-ab" and "val", the first call returns 'a' and leaves next
  // on "b"; the second returns 'b' with arg "val" and ind past both words.
  int run(const char* options) {
    if (sw == 0) {
      if (ind >= count) return end();
      char c = *skip(word(source, ind), offset);
      if (!isSwitch(c)) return end();
      sw = c;
    }
    if (ind >= count) return end();
    if (!next) {
      next = skip(word(source, ind), offset);
      // The switch character stays fixed, so after "-a" a word "/b" ends the options.
      if (next[0] != sw) return end();
      // A doubled switch such as "--" ends the options and is itself consumed, leaving ind on the
      // word after it.
      if (next[1] == sw) {
        ++ind;
        return end();
      }
      ++next;
    }
    char c = *next;
    if (c == 0) {
      ++ind;
      return end();
    }
    ++next;
    const char* letter = findLetter(options, c);
    if (!letter) {
      if (listForm) {
        ++ind;
        next = nullptr;
      }
      return error();
    }
    // The value is the rest of the word ("-ofile") or else the whole next word, even one that
    // begins with the switch.
    if (letter[1] == ':') {
      ++ind;
      if (*next) {
        arg = next;
      } else if (ind < count) {
        arg = word(source, ind);
        ++ind;
      } else {
        if (listForm) next = nullptr;
        return error();
      }
      next = nullptr;
      return c;
    }
    if (*next == 0) {
      ++ind;
      next = nullptr;
    }
    arg = nullptr;
    return c;
  }
};

char* argvWord(void* source, unsigned int i) {
  // A null word reads as empty, which has no switch and so ends the options.
  char* w = static_cast<char* const*>(source)[i];
  return w ? w : const_cast<char*>("");
}

char* listWord(void* source, unsigned int i) {
  char* w = static_cast<TArray<char*>*>(source)->Get(static_cast<int32_t>(i));
  return w ? w : const_cast<char*>("");
}

}  // namespace

int GetOpt(int argc, char* const* argv, const char* options, int offset) {
  Parser p{OptInd, OptNext, OptSwitch, OptArg,
           argc > 0 ? static_cast<unsigned int>(argc) : 0u,
           argvWord, const_cast<char**>(argv), offset, false};
  return p.run(options);
}

int GetOptList(TArray<char*>& list, const char* options) {
  Parser p{ListOptInd, ListOptNext, ListOptSwitch, ListOptArg, list.Count, listWord, &list, 0, true};
  return p.run(options);
}

void ResetOptionState() {
  OptInd = 1;
  OptNext = nullptr;
  OptSwitch = 0;
  OptArg = nullptr;
  ListOptInd = 0;
  ListOptNext = nullptr;
  ListOptSwitch = 0;
  ListOptArg = nullptr;
}
