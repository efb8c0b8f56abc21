// isamsh [script]: runs a record engine script from a file or standard input.
#include "tools/isamsh/shell.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')) {
    std::fprintf(stderr, "usage: isamsh [script | -]\n");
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
