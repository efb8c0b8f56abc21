// The scene script compiler: the text form described in README.md into the
// compiled script the engine runs, and back (disassembly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenec {

struct CompileError {
  std::string file;
  int line = 0;
  std::string text;
  // "file:line: error: text"
  std::string Format() const;
};

struct CompileOptions {
  // Emit a Numline block word with the source line before every command.
  bool lineNumbers = false;
};

struct CompileResult {
  std::vector<uint8_t> bytes;
  std::vector<CompileError> errors;   // empty when the script compiled
  bool ok() const { return errors.empty(); }
};

// Compiles source text; file names the source in error messages.
CompileResult Compile(const std::string& source, const std::string& file,
                      const CompileOptions& options = {});

// Prints any compiled script in the text form; compiling the output gives
// the same bytes again. Instructions that the readable form cannot express
// (unknown tags, broken or cut-short instructions, unknown opcodes) come out
// as raw byte directives.
std::string Disassemble(const std::vector<uint8_t>& bytes);

}  // namespace scenec
