// scenerun: runs a compiled scene script without a display and writes its
// trace and events to standard output.
#include <cstdio>
#include <iostream>

#include "tools/scenerun/runner.h"

int main(int argc, char** argv) {
  scenerun::Options o;
  std::string error;
  if (!scenerun::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
    std::fprintf(stderr, "scenerun: %s\n%s", error.c_str(), scenerun::kUsage);
    return 2;
  }
  return scenerun::Run(o, std::cout);
}
