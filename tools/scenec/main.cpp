// scenec: compiles scene scripts from their text form, or prints a compiled
// script in that form (see README.md and scenec --help).
#include <iostream>

#include "tools/scenec/cli.h"

int main(int argc, char** argv) {
  return scenec::Main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
