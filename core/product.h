// The product catalogue PRODUCT.DAT and the Product record of the line
// taken from it: the first line for the configured language and the format
// version this program reads.
#pragma once

#include <string>
#include <vector>

#include "core/tarray.h"

// The format version this program reads (low bytes of each half ignored).
constexpr int kProductVersionHigh = 0x1100;
constexpr int kProductVersionLow = 0x0100;

class Product {
 public:
  // One entry per line taken; only the first is ever read.
  TArray<char*> Name;      // field 1
  TArray<char*> Field2;    // field 2
  TArray<char*> DataDir;   // field 3, a leading "?" made the program's drive
  TArray<char*> FileName;  // field 4; its part before the first "." is the product base
  TArray<char*> Version;   // field 5
  TArray<int> List5;       // the value 1
  TArray<char*> Field7;    // field 7
  TArray<char*> Language;  // field 8
  TArray<int> List8;       // the value 0

  Product();
  ~Product();
  Product(const Product&) = delete;
  Product& operator=(const Product&) = delete;

  // Empties the nine columns.
  void Clear();
  // Appends one line's fields (at least eight, field 1 first).
  void Append(TArray<char*>& fields);

 private:
  char* keep(const char* text);
  std::vector<char*> texts_;  // the copies the columns point to
};

// The program's one Product; created and deleted by the main window.
extern Product* AppProduct;

// The file-name column's text up to its first ".".
std::string ProductBase(const char* fileName);

// The path of PRODUCT.DAT: RootDir= (or "."), "\", PRODUCT.DAT; a leading
// "?" becomes the program's drive letter.
std::string ProductFilePath();

// Fills the product from PRODUCT.DAT: 1 when a line was taken, 0 when no
// line matches the language and version, -1 when the file cannot be opened
// or the matching line is malformed (a system error box has been shown).
int LoadProduct(Product* product = AppProduct);
