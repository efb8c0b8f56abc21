/*
 * Picks one line of PRODUCT.DAT and stores its bracketed fields as one row across parallel
 * columns. LoadProduct takes the directory and language from AppConfig, so the configuration must
 * be loaded first. Append makes its own copies, owned by texts_, which lets the temporary field
 * list be released at once.
 */
#include "core/product.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/logerr.h"
#include "core/strutil.h"
#include "core/syserror.h"
#include "platform/dospath.h"

Product* AppProduct = nullptr;

namespace {

bool sameTextIgnoringCase(const char* a, const char* b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  // Equal only when both texts end together, so a mere prefix does not match.
  return *a == *b;
}

char programDrive() {
  std::string program = plat::ProgramPath();
  return program.empty() ? '?' : program[0];
}

template <class T>
void add(TArray<T>& column, T value) {
  column.Insert(static_cast<int32_t>(column.Count), value, 1);
}

}  // namespace

Product::Product() = default;

Product::~Product() {
  for (char* t : texts_) delete[] t;
}

char* Product::keep(const char* text) {
  char* copy = NewText(text);
  texts_.push_back(copy);
  return copy;
}

// Only the columns are emptied; the copies in texts_ live until the Product is destroyed.
void Product::Clear() {
  Name.Clear();
  Field2.Clear();
  DataDir.Clear();
  FileName.Clear();
  Version.Clear();
  List5.Clear();
  Field7.Clear();
  Language.Clear();
  List8.Clear();
}

// Each column gets exactly one entry per call, which keeps the rows aligned. The sixth field is
// not read: List5 receives the constant 1.
void Product::Append(TArray<char*>& fields) {
  add(Name, keep(fields.Get(0)));
  add(Field2, keep(fields.Get(1)));
  char* dir = keep(fields.Get(2));
  // With the program on drive C, "?:\DATA" becomes "C:\DATA".
  if (dir[0] == '?') dir[0] = programDrive();
  add(DataDir, dir);
  add(FileName, keep(fields.Get(3)));
  add(Version, keep(fields.Get(4)));
  add(List5, 1);
  add(Field7, keep(fields.Get(6)));
  add(Language, keep(fields.Get(7)));
  add(List8, 0);
}

std::string ProductBase(const char* fileName) {
  std::string name = fileName ? fileName : "";
  return name.substr(0, name.find('.'));
}

std::string ProductFilePath() {
  const char* root = AppConfig.Get(kCfgRootDir);
  std::string path = std::string(*root ? root : ".") + "\\" + NameTable[kNameProductDat];
  if (path[0] == '?') path[0] = programDrive();
  return path;
}

int LoadProduct(Product* product) {
  if (!product) return -1;
  std::string path = ProductFilePath();
  TLogerr file(path.c_str(), 32, '\n');
  if (!file.IsOpen) {
    SystemErrorBox(path.c_str(), 2);
    return -1;
  }
  std::vector<char> line(file.LineLength + 1);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%04X:%04X", kProductVersionHigh, kProductVersionLow);
  const int version = ParseVersion(expected);
  // Clearing after the open means that a file that cannot be opened leaves the product's earlier
  // contents in place.
  product->Clear();
  const char* language = AppConfig.Get(kCfgLanguage);
  while (file.ReadLine(line.data(), 0)) {
    if (!line[0] || line[0] == '#') continue;
    if (!sameTextIgnoringCase(GetField(line.data(), 8, '[', "]"), language)) continue;
    // Both sides lose the low byte of each half, so "1105:01FF" matches 1100:0100 as well.
    if (ParseVersion(GetField(line.data(), 5, '[', "]")) != version) continue;
    TArray<char*> fields;
    unsigned count = SplitBracketed(fields, line.data(), '[');
    int result = 1;
    // SplitBracketed stops at the first empty field, so an empty bracket before the eighth makes
    // the count too small.
    if (count >= 8) {
      product->Append(fields);
    } else {
      SystemErrorBox(file.Path, 19);
      result = -1;
    }
    FreeTexts(fields);
    return result;
  }
  return 0;
}
