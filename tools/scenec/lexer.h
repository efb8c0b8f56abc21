// Tokens of one line of the scene script text form.
#pragma once

#include <string>
#include <vector>

namespace scenec {

struct Token {
  enum Kind { Ident, Int, Float, String, Punct } kind = Punct;
  std::string text;      // identifier, string contents, punctuation
  long long ival = 0;
  double fval = 0.0;
};

// Splits a line into tokens; a ';' outside a string starts a comment.
// Strings are written between double quotes, a quote inside doubled.
// Returns false with an error text for a malformed line.
bool LexLine(const std::string& line, std::vector<Token>& out, std::string& error);

std::string Lower(std::string s);

}  // namespace scenec
