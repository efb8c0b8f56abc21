// The reference tables of tools/scenec/README.md, made from the script
// format's one command list.
#pragma once

#include <string>

namespace scenec {

// The Markdown tables of every command (code, name, operands in order with
// their kinds, object or global, result) and every block word.
std::string CommandTable();

}  // namespace scenec
