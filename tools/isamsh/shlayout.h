// The shell's record layout: named fields of a fixed-length record, the
// text form of records (name=value words) and of key descriptions.
#pragma once

#include "isam/iskey.h"

#include <string>
#include <vector>

struct shfield {
  std::string name;
  int offset = 0;
  int length = 0;
  int kind = ISKIND_CHAR;  // a key part kind, or shlayout::HEX for raw bytes
};

class shlayout {
 public:
  static constexpr int HEX = 100;

  // Adds (or replaces) a field; false with a message when it is malformed.
  bool define(const std::string& name, int offset, int length, const std::string& kind,
              std::string* error);
  const shfield* find(const std::string& name) const;
  bool empty() const { return fields_.empty(); }

  // Fills record (length bytes, zeros where no word says otherwise) from
  // name=value words.
  bool parse(const std::vector<std::string>& words, std::vector<char>* record,
             std::string* error) const;
  // The fields' values as name=value words; without fields the bytes in hex.
  std::string format(const char* record, int length) const;
  // One field's value in its printed form.
  static std::string value(const shfield& f, const char* record);

  // A key description: "none", or parts joined by "," where each part is a
  // field name, optionally followed by ":desc"; flag words add flags.
  bool key(const std::string& parts, const std::vector<std::string>& flags, isamKey* out,
           std::string* error) const;

 private:
  std::vector<shfield> fields_;
};

// Splits a command line into words; double quotes group, \" and \\ escape.
std::vector<std::string> shsplit(const std::string& line);
