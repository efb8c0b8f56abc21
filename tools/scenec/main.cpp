// scenec: compiles scene scripts from their text form, or prints a compiled
// script in that form.
//
//   scenec [-l] [-o OUT] SOURCE      compile (OUT defaults to SOURCE without
//                                    its extension; script files have none)
//   scenec -d SCRIPT                 disassemble to standard output
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/scenec/compiler.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: scenec [-l] [-o OUT] SOURCE\n       scenec -d SCRIPT\n");
  return 2;
}

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  bool disassemble = false;
  scenec::CompileOptions options;
  std::string out, source;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-d")) disassemble = true;
    else if (!std::strcmp(argv[i], "-l")) options.lineNumbers = true;
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] == '-' || !source.empty()) return Usage();
    else source = argv[i];
  }
  if (source.empty()) return Usage();
  std::string text;
  if (!ReadAll(source, text)) {
    std::fprintf(stderr, "scenec: cannot read %s: %s\n", source.c_str(), std::strerror(errno));
    return 1;
  }
  if (disassemble) {
    std::cout << scenec::Disassemble(std::vector<uint8_t>(text.begin(), text.end()));
    return 0;
  }
  scenec::CompileResult r = scenec::Compile(text, source, options);
  for (const auto& e : r.errors) std::fprintf(stderr, "%s\n", e.Format().c_str());
  if (!r.ok()) return 1;
  if (out.empty()) {
    out = source;
    size_t slash = out.find_last_of('/');
    size_t dot = out.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.erase(dot);
    if (out == source) {
      // Compiled scripts have no extension; the source must not be
      // overwritten.
      std::fprintf(stderr, "scenec: %s has no extension to drop: name the output with -o\n",
                   source.c_str());
      return 1;
    }
  }
  std::ofstream o(out, std::ios::binary);
  o.write(reinterpret_cast<const char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
  if (!o.flush()) {
    std::fprintf(stderr, "scenec: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
