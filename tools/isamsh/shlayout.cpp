/*
 * Converts between the text of shell commands and the bytes of a fixed-length record, driven by
 * the field list that define builds up. shsplit cuts a line into words, parse finds the field of
 * each name=value word and has put store the value, and format prints stored values through show.
 * key turns field names into key parts from the same list, so a field must be defined before a
 * record or key names it.
 */
#include "tools/isamsh/shlayout.h"

#include "isam/isam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct kindname {
  const char* name;
  int kind;
};
// A kind added here also needs its case in put and show, whose default branches treat what is left
// over as mlong.
const kindname kKinds[] = {
    {"char", ISKIND_CHAR},   {"int", ISKIND_INT},     {"long", ISKIND_LONG},
    {"double", ISKIND_DOUBLE}, {"float", ISKIND_FLOAT}, {"mint", ISKIND_MINT},
    {"mlong", ISKIND_MLONG}, {"string", ISKIND_STRING}, {"hex", shlayout::HEX},
};

// Bytes taken by one value of the kind. define accepts multiples of it as a field's length, so the
// kinds with unit 1 pass with any length from 1 up.
int unitOf(int kind) {
  switch (kind) {
    case ISKIND_INT: case ISKIND_MINT: return 2;
    case ISKIND_LONG: case ISKIND_MLONG: case ISKIND_FLOAT: return 4;
    case ISKIND_DOUBLE: return 8;
    default: return 1;
  }
}

// Base 0 lets the text choose its radix: 16, 0x10 and 020 all give 16. Empty text is refused
// first, because strtoll would leave end on the terminating zero and it would pass as 0.
bool number(const std::string& text, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtoll(text.c_str(), &end, 0);
  return *end == '\0';
}

bool real(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return *end == '\0';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool put(const shfield& f, const std::string& value, char* at, std::string* error) {
  long long n = 0;
  double d = 0;
  switch (f.kind) {
    case ISKIND_CHAR:
    case ISKIND_STRING: {
      if (value.size() > static_cast<size_t>(f.length)) {
        *error = "value too long for " + f.name;
        return false;
      }
      // The padding goes in first, so a short value leaves no old bytes behind it: Ann in 12 bytes
      // is followed by nine blanks, or by nine zeros in a string field. A string value that fills
      // its field gets no closing zero.
      std::memset(at, f.kind == ISKIND_CHAR ? ' ' : 0, static_cast<size_t>(f.length));
      std::memcpy(at, value.data(), value.size());
      return true;
    }
    case shlayout::HEX: {
      if (value.size() != 2 * static_cast<size_t>(f.length)) {
        *error = f.name + " takes " + std::to_string(2 * f.length) + " hex digits";
        return false;
      }
      for (int i = 0; i < f.length; ++i) {
        int hi = hexDigit(value[2 * i]), lo = hexDigit(value[2 * i + 1]);
        if (hi < 0 || lo < 0) {
          *error = "bad hex digit in " + f.name;
          return false;
        }
        at[i] = static_cast<char>(hi * 16 + lo);
      }
      return true;
    }
    case ISKIND_DOUBLE:
    case ISKIND_FLOAT:
      if (!real(value, &d)) break;
      if (f.kind == ISKIND_DOUBLE) isputdouble(d, at); else isputfloat(static_cast<float>(d), at);
      return true;
    default:
      if (!number(value, &n)) break;
      if (f.kind == ISKIND_INT) {
        isputint(static_cast<int>(n), at);
      } else if (f.kind == ISKIND_LONG) {
        isputlong(static_cast<int32_t>(n), at);
      } else if (f.kind == ISKIND_MINT) {
        // The machine kinds keep the processor's own byte order. memcpy is used because a field
        // may start at an odd offset.
        int16_t v = static_cast<int16_t>(n);
        std::memcpy(at, &v, 2);
      } else {
        int32_t v = static_cast<int32_t>(n);
        std::memcpy(at, &v, 4);
      }
      return true;
  }
  *error = "bad value for " + f.name + ": " + value;
  return false;
}

std::string show(const shfield& f, const char* at) {
  char buf[64];
  switch (f.kind) {
    case ISKIND_CHAR:
    case ISKIND_STRING: {
      int n = f.length;
      // strnlen stops at the field's end, as a full string field has no zero to find.
      if (f.kind == ISKIND_STRING) n = static_cast<int>(strnlen(at, static_cast<size_t>(n)));
      while (n > 0 && at[n - 1] == ' ') --n;
      std::string out = "\"";
      for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(at[i]);
        // Quote and backslash get the escape that shsplit takes off again.
        if (c == '"' || c == '\\') out += '\\';
        if (c < 32 || c > 126) {
          snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
      }
      return out + "\"";
    }
    case shlayout::HEX: {
      std::string out;
      for (int i = 0; i < f.length; ++i) {
        snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(at[i]));
        out += buf;
      }
      return out;
    }
    // 17 significant digits are enough to read back the same double, and 9 the same float.
    case ISKIND_DOUBLE: snprintf(buf, sizeof buf, "%.17g", isgetdouble(at)); return buf;
    case ISKIND_FLOAT: snprintf(buf, sizeof buf, "%.9g", static_cast<double>(isgetfloat(at))); return buf;
    case ISKIND_INT: return std::to_string(isgetint(at));
    case ISKIND_LONG: return std::to_string(isgetlong(at));
    case ISKIND_MINT: {
      int16_t v;
      std::memcpy(&v, at, 2);
      return std::to_string(v);
    }
    default: {
      int32_t v;
      std::memcpy(&v, at, 4);
      return std::to_string(v);
    }
  }
}

}  // namespace

bool shlayout::define(const std::string& name, int offset, int length, const std::string& kind,
                      std::string* error) {
  shfield f;
  f.name = name;
  f.offset = offset;
  f.length = length;
  bool known = false;
  for (const kindname& k : kKinds)
    if (kind == k.name) {
      f.kind = k.kind;
      known = true;
    }
  if (!known) {
    *error = "unknown field kind " + kind;
    return false;
  }
  // The field must hold whole values: length 6 is refused for a long, since 6 % 4 is 2.
  if (name.empty() || offset < 0 || length < 1 || length % unitOf(f.kind) != 0) {
    *error = "bad field " + name;
    return false;
  }
  // A repeated name overwrites its entry in place, so names stay unique and the field keeps its
  // position in format's output.
  for (shfield& old : fields_)
    if (old.name == name) {
      old = f;
      return true;
    }
  fields_.push_back(f);
  return true;
}

std::string shlayout::value(const shfield& f, const char* record) {
  return show(f, record + f.offset);
}

const shfield* shlayout::find(const std::string& name) const {
  for (const shfield& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

// Words apply from left to right: a field named twice ends with its last value, and after a
// failure the earlier words' values remain in the record.
bool shlayout::parse(const std::vector<std::string>& words, std::vector<char>* record,
                     std::string* error) const {
  for (const std::string& w : words) {
    size_t eq = w.find('=');
    const shfield* f = eq == std::string::npos ? nullptr : find(w.substr(0, eq));
    if (!f) {
      *error = "not a field=value word: " + w;
      return false;
    }
    // define does not know the record's length, so the upper bound is tested here, before put
    // writes.
    if (f->offset + f->length > static_cast<int>(record->size())) {
      *error = "field " + f->name + " lies past the record's end";
      return false;
    }
    if (!put(*f, w.substr(eq + 1), record->data() + f->offset, error)) return false;
  }
  return true;
}

std::string shlayout::format(const char* record, int length) const {
  std::string out;
  if (fields_.empty()) {
    shfield all{"bytes", 0, length, HEX};
    return length > 0 ? "bytes=" + show(all, record) : out;
  }
  for (const shfield& f : fields_) {
    // A field that does not fit wholly into length is left out, since show would read past the
    // record.
    if (f.offset + f.length > length) continue;
    if (!out.empty()) out += ' ';
    out += f.name + "=" + show(f, record + f.offset);
  }
  return out;
}

bool shlayout::key(const std::string& parts, const std::vector<std::string>& flags, isamKey* out,
                   std::string* error) const {
  *out = isamKey{};
  for (const std::string& word : flags) {
    static const struct {
      const char* name;
      int16_t flag;
    } kFlags[] = {{"dups", ISKEY_DUPS},   {"dupcomp", ISKEY_DUPCOMP}, {"lead", ISKEY_LEADCOMP},
                  {"trail", ISKEY_TRAILCOMP}, {"zero", ISKEY_ZEROPAD}, {"null", ISKEY_NULLTEST}};
    bool known = false;
    for (const auto& f : kFlags)
      if (word == f.name) {
        out->flags = static_cast<int16_t>(out->flags | f.flag);
        known = true;
      }
    if (!known) {
      *error = "unknown key flag " + word;
      return false;
    }
  }
  if (parts == "none") return true;
  size_t from = 0;
  // The bound is <= so that a trailing comma still yields an empty part, which find rejects: after
  // "id," from is 3, equal to the size.
  while (from <= parts.size()) {
    size_t comma = parts.find(',', from);
    std::string part = parts.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    bool desc = false;
    size_t colon = part.find(':');
    if (colon != std::string::npos) {
      if (part.substr(colon + 1) != "desc") {
        *error = "unknown part option in " + part;
        return false;
      }
      desc = true;
      part.resize(colon);
    }
    const shfield* f = find(part);
    if (!f || f->kind == HEX || out->nparts >= ISKEY_MAXPARTS) {
      *error = "not a key field: " + part;
      return false;
    }
    // With id at 0 for 4 bytes and name at 4 for 12, "id,name:desc" gives parts[0] start 0 and
    // length 4, and parts[1] start 4 and length 12 with ISKIND_DESC in its kind.
    iskeypart& p = out->parts[out->nparts++];
    p.start = static_cast<int16_t>(f->offset);
    p.length = static_cast<int16_t>(f->length);
    p.kind = static_cast<int16_t>(f->kind | (desc ? ISKIND_DESC : 0));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return true;
}

// A quote may open inside a word: name="Eve Ray" becomes the single word name=Eve Ray. A quote
// left open runs to the end of the line.
std::vector<std::string> shsplit(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        word += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      // Setting inWord here makes "" an empty word rather than no word.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}
