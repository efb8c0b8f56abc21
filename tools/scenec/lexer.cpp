/*
 * Cuts one line of script text into tokens in a single pass from left to right. LexLine picks the
 * kind of token from its first character, or the first two where a sign is involved, and LexNumber
 * moves the same index on past a number. The first error ends the line with false, and the tokens
 * found before it stay in the output.
 */
#include "tools/scenec/lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace scenec {

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold for bytes from 0x80 up;
  // hence the cast, here and in the tests below.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Needs i on a digit, or on a sign with a digit after it; LexLine checks this before the call.
bool LexNumber(const std::string& line, size_t& i, Token& t, std::string& error) {
  size_t start = i;
  if (line[i] == '-' || line[i] == '+') ++i;
  bool hex = line.compare(i, 2, "0x") == 0 || line.compare(i, 2, "0X") == 0;
  bool real = false;
  if (hex) {
    i += 2;
    while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
  } else {
    // A sign belongs to the number only right after an 'e': 1.5e-3 is one number, while 1-2 gives
    // 1 and -2.
    while (i < line.size() && (IsDigit(line[i]) || line[i] == '.' || line[i] == 'e' ||
                               line[i] == 'E' ||
                               ((line[i] == '-' || line[i] == '+') &&
                                (line[i - 1] == 'e' || line[i - 1] == 'E')))) {
      if (!IsDigit(line[i])) real = true;
      ++i;
    }
  }
  t.text = line.substr(start, i - start);
  if (i < line.size() && IsIdentChar(line[i])) {
    error = "malformed number '" + t.text + line[i] + "'";
    return false;
  }
  char* end = nullptr;
  // The conversions set errno on overflow but do not clear it on success, so an old value would
  // fail a good number.
  errno = 0;
  if (real) {
    t.kind = Token::Float;
    t.fval = std::strtod(t.text.c_str(), &end);
  } else {
    t.kind = Token::Int;
    // Base 0 takes the 0x prefix, and reads a leading 0 as octal: 010 is 8.
    t.ival = std::strtoll(t.text.c_str(), &end, 0);
  }
  // The end pointer catches what the scan let through, such as 1.2.3 or a bare 0x.
  if (errno != 0 || end != t.text.c_str() + t.text.size()) {
    error = "malformed number '" + t.text + "'";
    return false;
  }
  return true;
}

}  // namespace

bool LexLine(const std::string& line, std::vector<Token>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == ';') break;
    Token t;
    if (IsIdentStart(c)) {
      size_t start = i;
      while (i < line.size() && IsIdentChar(line[i])) ++i;
      t.kind = Token::Ident;
      t.text = line.substr(start, i - start);
    } else if (IsDigit(c) || ((c == '-' || c == '+') && i + 1 < line.size() &&
                              IsDigit(line[i + 1]))) {
      if (!LexNumber(line, i, t, error)) return false;
    } else if (c == '"') {
      t.kind = Token::String;
      ++i;
      for (;;) {
        if (i >= line.size()) { error = "string without its closing quote"; return false; }
        if (line[i] == '"') {
          // Two quotes in a row are one quote of the text; a single one closes the string.
          if (i + 1 < line.size() && line[i + 1] == '"') { t.text += '"'; i += 2; continue; }
          ++i;
          break;
        }
        t.text += line[i++];
      }
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '>') {
      t.text = "->";
      i += 2;
    } else if (std::string(",.[]:=$&%@").find(c) != std::string::npos) {
      t.text = std::string(1, c);
      ++i;
    } else {
      error = std::string("unexpected character '") + c + "'";
      return false;
    }
    out.push_back(std::move(t));
  }
  return true;
}

}  // namespace scenec
