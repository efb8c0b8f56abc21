/*
 * Parses the arguments, reads the one source file whole and either disassembles it to out or
 * compiles it to a file. The output file is opened only after a compile without errors, so a
 * failed compile leaves an existing script as it was. Command-line mistakes return 2 with the
 * usage text, and file or compile failures return 1.
 */
#include "tools/scenec/cli.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/scenec/compiler.h"

namespace scenec {

const char* const kUsage =
    "usage: scenec [-l] [-o OUT] SOURCE    compile (OUT defaults to SOURCE without its\n"
    "                                      extension; compiled scripts have none)\n"
    "       scenec -d SCRIPT               disassemble to standard output\n"
    "  -l          a Numline word with the source line before every command\n"
    "  -o OUT      the compiled script's path\n"
    "  -h, --help  this text\n";

namespace {

int BadCommandLine(std::ostream& err, const std::string& error) {
  err << "scenec: " << error << "\n" << kUsage;
  return 2;
}

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool disassemble = false;
  CompileOptions options;
  std::string output, source;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      out << kUsage;
      return 0;
    }
    if (a == "-d") disassemble = true;
    else if (a == "-l") options.lineNumbers = true;
    else if (a == "-o") {
      // The next argument is taken as the path whatever it looks like, even with a leading dash.
      if (i + 1 >= args.size()) return BadCommandLine(err, "-o needs a value");
      output = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return BadCommandLine(err, "unknown option " + a);
    } else if (!source.empty()) {
      return BadCommandLine(err, "one source only");
    } else {
      source = a;
    }
  }
  if (source.empty()) return BadCommandLine(err, "no source named");
  std::string text;
  if (!ReadAll(source, text)) {
    err << "scenec: cannot read " << source << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (disassemble) {
    out << Disassemble(std::vector<uint8_t>(text.begin(), text.end()));
    return 0;
  }
  CompileResult r = Compile(text, source, options);
  for (const auto& e : r.errors) err << e.Format() << "\n";
  if (!r.ok()) return 1;
  // Only a dot after the last slash starts an extension: a.b/run.txt gives a.b/run, while a.b/run
  // has its last dot at 1, before the slash at 3, and stays unchanged.
  if (output.empty()) {
    output = source;
    size_t slash = output.find_last_of('/');
    size_t dot = output.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) output.erase(dot);
    if (output == source) {
      // Compiled scripts have no extension; the source must not be
      // overwritten.
      err << "scenec: " << source << " has no extension to drop: name the output with -o\n";
      return 1;
    }
  }
  std::ofstream o(output, std::ios::binary);
  o.write(reinterpret_cast<const char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
  // An open that failed shows up here too, because the stream keeps its error state through write
  // and flush.
  if (!o.flush()) {
    err << "scenec: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}

}  // namespace scenec
