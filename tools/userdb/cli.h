// The builder's command line: options, the command and its arguments.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace userdb {

// Exit codes of Run.
enum : int { kExitOk = 0, kExitRefused = 1, kExitUsage = 2 };

// Runs one command line (without the program name); output goes to out,
// messages to err.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace userdb
