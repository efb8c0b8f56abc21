// scenerun: runs a compiled scene script without a display and writes its
// trace and events to standard output (see README.md and scenerun --help).
#include <iostream>

#include "tools/scenerun/runner.h"

int main(int argc, char** argv) {
  return scenerun::Main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
