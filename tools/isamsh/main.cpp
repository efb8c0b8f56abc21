// isamsh [script]: runs a record engine script from a file or standard input.
#include "tools/isamsh/shell.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {
const char kUsage[] =
    "usage: isamsh [script | -]\n"
    "Runs a record engine script from the file, or from standard input when\n"
    "none or \"-\" is given. See README.md beside this program.\n";
}  // namespace

// Returns 0 when the whole script went well, 1 when a line failed, and 2 for wrong arguments or a
// script that can't be opened.
int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A lone "-" has nothing after the dash, so it passes this test and goes on to mean standard
  // input.
  if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0') {
    std::fprintf(stderr, "isamsh: unknown option %s\n%s", argv[1], kUsage);
    return 2;
  }
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  isamshell shell(std::cout);
  if (argc == 2 && std::string(argv[1]) != "-") {
    std::ifstream in(argv[1]);
    if (!in) {
      std::fprintf(stderr, "isamsh: cannot read %s\n", argv[1]);
      return 2;
    }
    return shell.run(in);
  }
  return shell.run(std::cin);
}
