// The scenec command line, apart from the process so that tests run it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace scenec {

extern const char* const kUsage;

// Runs scenec with the arguments after the program name: usage and
// disassembly on out, errors on err. 0 done, 1 failed, 2 a bad command
// line.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace scenec
