// tolmix-catalogue: builds message catalogues from source files and dumps
// catalogues back to source form. See README.md.
#include <cstring>
#include <iostream>
#include <string>

#include "messages/tcrypt.h"
#include "tools/catalogue/catalogue_tool.h"

namespace {

int Usage() {
  std::cerr << "usage: tolmix-catalogue [--scrambler-key NNNN] build SOURCE OUTPUT\n"
               "       tolmix-catalogue [--scrambler-key NNNN] dump CATALOGUE"
               " [--modulus N|default|key|none]\n";
  return 2;
}

bool ParseU32(const std::string& s, uint32_t* v) {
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
  if (i < argc && std::strcmp(argv[i], "--scrambler-key") == 0) {
    if (i + 1 >= argc || !ParseScramblerKey(argv[i + 1], &key)) {
      std::cerr << "tolmix-catalogue: --scrambler-key takes four decimal digits\n";
      return 2;
    }
    i += 2;
  }
  if (i >= argc) return Usage();
  const std::string command = argv[i++];
  if (command == "build") {
    if (argc - i != 2) return Usage();
    return BuildCatalogueFile(argv[i], argv[i + 1], static_cast<uint32_t>(key), std::cerr);
  }
  if (command == "dump") {
    if (argc - i != 1 && argc - i != 3) return Usage();
    DumpModulus m;
    m.value = static_cast<uint32_t>(key);
    if (argc - i == 3) {
      if (std::strcmp(argv[i + 1], "--modulus") != 0) return Usage();
      const std::string v = argv[i + 2];
      if (v == "key") m.mode = DumpModulus::HeaderKey;
      else if (v == "none") m.value = 0;
      else if (v != "default" && !ParseU32(v, &m.value)) return Usage();
    }
    return DumpCatalogueFile(argv[i], m, std::cout, std::cerr);
  }
  return Usage();
}
