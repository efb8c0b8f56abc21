// tolmix-userdb: builds and fills the GROUP and USERS tables of a training
// centre. See README.md beside this file.
#include <iostream>
#include <string>
#include <vector>

#include "tools/userdb/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return userdb::Run(args, std::cout, std::cerr);
}
