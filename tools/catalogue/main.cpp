// tolmix-catalogue: builds message catalogues from source files and dumps
// catalogues back to source form. See README.md.
#include <cstring>
#include <iostream>
#include <string>

#include "messages/tcrypt.h"
#include "tools/catalogue/catalogue_tool.h"

namespace {

const char kUsage[] =
    "usage: tolmix-catalogue [--scrambler-key NNNN] [--text-key NNNN] build SOURCE OUTPUT\n"
    "       tolmix-catalogue [--scrambler-key NNNN] [--text-key NNNN] dump CATALOGUE"
    " [--modulus N|default|key|none]\n"
    "  --scrambler-key  the scrambler key (default: TOLMIX_SCRAMBLER_KEY, else built in)\n"
    "  --text-key       texts scrambled under this key with the header's key word 0\n";

// Returns 2, so that a wrong command line can be told from a failed command, which returns 1.
int Usage(const std::string& why = "") {
  if (!why.empty()) std::cerr << "tolmix-catalogue: " << why << "\n";
  std::cerr << kUsage;
  return 2;
}

bool ParseU32(const std::string& s, uint32_t* v) {
  // These tests also keep std::stoull from throwing, as it does on text without digits or on a
  // number out of its range.
  if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long long x = std::stoull(s);
  if (x > 0xFFFFFFFFull) return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  int32_t key = ScramblerKey();
  int32_t textKey = 0;
  // Options are read only before the command; a lone "-" ends the loop. A repeated option
  // overrides the earlier one.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a != "--scrambler-key" && a != "--text-key") return Usage("unknown option " + a);
    int32_t* target = a == "--scrambler-key" ? &key : &textKey;
    if (i + 1 >= argc || !ParseScramblerKey(argv[i + 1], target))
      return Usage(a + " takes four decimal digits");
    // Skips the option's value; the loop's own step skips the option.
    ++i;
  }
  if (i >= argc) return Usage();
  const std::string command = argv[i++];
  if (command == "build") {
    // i already points past the command, so argc - i is the number of its arguments.
    if (argc - i != 2) return Usage();
    return BuildCatalogueFile(argv[i], argv[i + 1], static_cast<uint32_t>(key), std::cerr,
                              static_cast<uint32_t>(textKey));
  }
  if (command == "dump") {
    if (argc - i != 1 && argc - i != 3) return Usage();
    DumpModulus m;
    // The value starts as the scrambler key, so "default" and a missing --modulus need no branch
    // of their own. With "key" the mode decides and this value is not used.
    m.value = static_cast<uint32_t>(key);
    if (argc - i == 3) {
      if (std::strcmp(argv[i + 1], "--modulus") != 0) return Usage("unknown option " + std::string(argv[i + 1]));
      const std::string v = argv[i + 2];
      if (v == "key") m.mode = DumpModulus::HeaderKey;
      else if (v == "none") m.value = 0;
      else if (v != "default" && !ParseU32(v, &m.value)) return Usage();
    }
    return DumpCatalogueFile(argv[i], m, std::cout, std::cerr, static_cast<uint32_t>(textKey));
  }
  return Usage("unknown command " + command);
}
