// Finished texts: inclusions, arguments and unit conversions.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/strutil.h"
#include "core/bfile.h"
#include "messages/tcrypt.h"
#include "messages/tmessages.h"

namespace {

constexpr size_t kMaxTarget = 259;

uint32_t LE32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

int HexDigit(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Reads a leading decimal number as scanf's "%d" would: blanks, an optional
// sign, digits. Values beyond 32 bits are clamped.
bool ReadNumber(const std::string& s, long* value) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  long long v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
    if (v < INT_MAX) v = v * 10 + (s[i] - '0');
  if (s[start] == '-') v = -v;
  *value = static_cast<long>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
  return true;
}

// The inclusion or conversion mark's content: "file number" or "number".
struct MarkContent {
  int items = 0;      // 2: file and number; 1: number alone; 0: nothing usable
  std::string file;
  long number = 0;
};

MarkContent ReadMark(const std::string& content) {
  MarkContent m;
  size_t i = 0;
  while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
  size_t w = i;
  while (w < content.size() && !std::isspace(static_cast<unsigned char>(content[w]))) ++w;
  std::string word = content.substr(i, w - i);
  if (!word.empty() && ReadNumber(content.substr(w), &m.number)) {
    m.items = 2;
    m.file = word;
    return m;
  }
  if (ReadNumber(content, &m.number)) m.items = 1;
  return m;
}

// A conversion a format entry may hold: %[-+ #0]*[width][.precision][l]X
// with X one of d i o x X u c s e f g E G D I O; width and precision of at
// most three digits. Returns the printf conversion to use (the "l" dropped,
// D I O as d i o) or an empty text when the conversion is refused.
std::string SafeConversion(const std::string& conv) {
  size_t i = 1;
  if (conv.empty() || conv[0] != '%') return "";
  while (i < conv.size() && std::strchr("-+ #0", conv[i])) ++i;
  size_t digits = 0;
  while (i < conv.size() && std::isdigit(static_cast<unsigned char>(conv[i]))) ++i, ++digits;
  if (digits > 3) return "";
  if (i < conv.size() && conv[i] == '.') {
    ++i;
    digits = 0;
    while (i < conv.size() && std::isdigit(static_cast<unsigned char>(conv[i]))) ++i, ++digits;
    if (digits > 3) return "";
  }
  std::string out = conv.substr(0, i);
  if (i < conv.size() && conv[i] == 'l') ++i;
  if (i + 1 != conv.size()) return "";
  char c = conv[i];
  if (!std::strchr("diouxXcsefgEGDIO", c)) return "";
  if (c == 'D' || c == 'I' || c == 'O') c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out + c;
}

}  // namespace

uint32_t TMessages::ArgType(uint32_t n, std::string* conversion, uint32_t i) const {
  conversion->clear();
  if (Formats && n < FormatCount && Formats[n]) {
    uint32_t seen = 0;
    for (const char* p = Formats[n]; *p; ++p) {
      if (*p != '%') continue;
      if (++seen != i) continue;
      const char* e = p + 1;
      while (*e && *e != ' ' && *e != '%') ++e;
      conversion->assign(p, e);
      break;
    }
  }
  if (conversion->empty()) *conversion = "%s";
  const char last = conversion->back();
  const bool longMod = conversion->size() >= 2 && (*conversion)[conversion->size() - 2] == 'l';
  switch (last) {
    case 's': return 0;
    case 'c': return 1;
    case 'd': case 'i': case 'o': case 'x': case 'X': return longMod ? 4 : 2;
    case 'u': return longMod ? 5 : 3;
    case 'D': case 'I': case 'O': return 4;
    case 'e': case 'f': case 'g': return longMod ? 7 : 6;
    case 'E': case 'G': return 7;
    default: return 5;
  }
}

// Argument k (from 1) of message n formatted with its conversion; the empty
// text when there is no such argument, when the conversion is not one a
// format entry may hold, or when the value does not fit the conversion.
std::string TMessages::FormatArg(uint32_t n, uint32_t k, const MsgArg* args, uint32_t count) const {
  if (k == 0 || k > count) return "";
  std::string conv;
  const uint32_t kind = ArgType(n, &conv, k);
  const MsgArg& a = args[k - 1];
  const std::string printfConv = SafeConversion(conv);
  if (printfConv.empty()) return "";
  const bool integer = a.kind() == MsgArg::Kind::Signed || a.kind() == MsgArg::Kind::Unsigned;
  char scratch[kArgScratch + 1] = {};
  const char* f = printfConv.c_str();
  switch (kind) {
    case 0: {
      if (a.kind() != MsgArg::Kind::Text) return "";
      const char* t = a.text() ? a.text() : "";
      if (std::strlen(t) > kArgScratch) return std::string(t, kArgScratch);
      std::snprintf(scratch, sizeof scratch, f, t);
      break;
    }
    case 1:
      if (!integer) return "";
      std::snprintf(scratch, sizeof scratch, f, static_cast<int>(static_cast<signed char>(a.integer())));
      break;
    case 2:
    case 4: {
      if (!integer) return "";
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(a.integer()));
      const char c = printfConv.back();
      if (c == 'd' || c == 'i') std::snprintf(scratch, sizeof scratch, f, static_cast<int>(v));
      else std::snprintf(scratch, sizeof scratch, f, static_cast<unsigned>(static_cast<uint32_t>(v)));
      break;
    }
    case 3:
    case 5:
      if (!integer) return "";
      std::snprintf(scratch, sizeof scratch, f, static_cast<unsigned>(static_cast<uint32_t>(a.integer())));
      break;
    case 6:
    case 7: {
      double v;
      if (a.kind() == MsgArg::Kind::Real) v = a.real();
      else if (a.kind() == MsgArg::Kind::Signed) v = static_cast<double>(a.integer());
      else if (a.kind() == MsgArg::Kind::Unsigned) v = static_cast<double>(static_cast<uint64_t>(a.integer()));
      else return "";
      if (kind == 6) v = static_cast<double>(static_cast<float>(v));
      std::snprintf(scratch, sizeof scratch, f, v);
      break;
    }
    default:
      return "";
  }
  return scratch;
}

char* TMessages::GetTextArgs(uint32_t n, const MsgArg* args, uint32_t count) {
  static char empty[1];
  if (!Text) {
    empty[0] = 0;
    return empty;
  }
  // Text arguments taken from this catalogue's own buffer are copied
  // before the buffer is reused.
  std::vector<std::string> copies;
  std::vector<MsgArg> own;
  for (uint32_t i = 0; i < count; ++i) {
    const char* t = args[i].kind() == MsgArg::Kind::Text ? args[i].text() : nullptr;
    if (t && t >= Text && t <= Text + BufferSize) {
      if (own.empty()) own.assign(args, args + count);
      copies.reserve(count);
      copies.emplace_back(t);
      own[i] = MsgArg(copies.back());
    }
  }
  if (!own.empty()) args = own.data();
  const std::string e = Expand(n);
  std::string out;
  out.reserve(e.size());
  for (size_t i = 0; i < e.size(); ++i) {
    const char c = e[i];
    if (c == '%' && i + 1 < e.size() && HexDigit(e[i + 1])) {
      out += FormatArg(n, static_cast<uint32_t>(HexDigit(e[i + 1])), args, count);
      ++i;
    } else if (c == '%' && i + 1 < e.size() && e[i + 1] == '#') {
      if (ConvertUnit(e.c_str() + i) > 0) out += Included;
      size_t close = e.find(']', i);
      i = close == std::string::npos ? e.size() : close;
    } else {
      out += c;
    }
  }
  SetText(out);
  if (Flags & kMsgNoMarkup) return Text;
  return ParseMarkup(Text);
}

void TMessages::SetTarget(const std::string& name) {
  std::string t;
  if (!name.empty() && name[0] == '.') t = std::string(File ? File->Path : "") + "\\" + name + "\\" + BaseName + ".MSG";
  else t = name + "\\" + BaseName + ".MSG";
  Target = t.substr(0, kMaxTarget);
}

// The insertion of one inclusion mark, from the text between "%@[" and "]".
std::string TMessages::Inclusion(const std::string& content) {
  MarkContent m = ReadMark(content);
  if (m.items == 2) {
    std::string file = (m.file == "?" && !Target.empty()) ? Target : m.file;
    if (m.number < 0) {
      FileBaseName(File ? File->Name : "", BaseName);
      SetTarget(file);
      return "";
    }
    std::string path = std::string(File ? File->Dir : "") + "\\" + file + ".MSG";
    return ReadFrom(path.c_str(), static_cast<uint32_t>(m.number)) ? Included : std::string();
  }
  if (m.items == 1) {
    uint8_t saved = Flags;
    Flags |= kMsgRaw;   // CR LF pairs of the whole result are handled once, below
    std::string raw = GetRaw(static_cast<uint32_t>(m.number));
    Flags = saved;
    return raw;
  }
  return "";
}

std::string TMessages::Expand(uint32_t n) {
  uint8_t saved = Flags;
  Flags |= kMsgRaw;
  std::string r = GetRaw(n);
  Flags = saved;
  if (Flags & kMsgNumbers) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%u%s", n, r.find("%@[") != std::string::npos ? "@" : "");
    return buf;
  }
  std::string out;
  if (r.find("%@[") == std::string::npos) {
    out = r;
  } else {
    size_t pos = 0;
    while (pos < r.size()) {
      size_t mark = r.find("%@[", pos);
      if (mark == std::string::npos) {
        out.append(r, pos, std::string::npos);
        break;
      }
      out.append(r, pos, mark - pos);
      const size_t body = mark + 3;
      const size_t close = r.find(']', body);
      const size_t next = r.find("%@[", body);
      if (close == std::string::npos || (next != std::string::npos && next < close)) {
        // No closing "]" before the next mark: this mark reaches to the next
        // mark or the end, and the text after it is dropped; the "]" of a
        // later mark is that mark's own.
        out += Inclusion(r.substr(body, next == std::string::npos ? std::string::npos : next - body));
        if (next == std::string::npos) break;
        pos = next;
        continue;
      }
      out += Inclusion(r.substr(body, close - body));
      pos = close + 1;
    }
  }
  if (!(Flags & kMsgRaw)) {
    std::string s;
    s.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i)
      if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) s += out[i];
    out.swap(s);
  }
  return out;
}

uint32_t TMessages::ConvertUnit(const char* mark) {
  if (!mark || std::strncmp(mark, "%#[", 3) != 0) return 0;
  const char* body = mark + 3;
  const char* close = std::strchr(body, ']');
  MarkContent m = ReadMark(close ? std::string(body, close) : std::string(body));
  std::string file;
  if (m.items == 2) {
    file = (m.file == "?" && !Target.empty()) ? Target : m.file;
  } else if (m.items == 1) {
    file = FileBaseName(File ? File->Name : "", BaseName);
  } else {
    return 0;
  }
  if (m.number < 0) return 0;
  std::string path = std::string(File ? File->Dir : "") + "\\" + file + ".CNV";
  if (ReadFrom(path.c_str(), static_cast<uint32_t>(m.number)) == 0) return 0;
  // Line UnitIndex of the message.
  TArray<char*> lines;
  SplitByChar(lines, Included.c_str(), '\n');
  const char* line = UnitIndex >= 0 ? lines.Get(UnitIndex) : nullptr;
  const bool found = line != nullptr;
  Included = found ? line : "";
  FreeTexts(lines);
  if (!found) return 0;
  if (!Included.empty() && Included.back() == '\r') Included.pop_back();
  return static_cast<uint32_t>(Included.size());
}

// Message k of another catalogue file, with that file's key (this
// catalogue's when the file's is 0) and tested modulo that file's key (this
// catalogue's check modulus when the file's key is 0).
uint32_t TMessages::ReadFrom(const char* path, uint32_t k) {
  Included.clear();
  TBFile f(new ioBFile);
  if (!f.Open(path, kOpenBinary | kOpenKeep, kShareDefault)) {
    SystemError(path, -1);
    return 0;
  }
  const long sizeL = f.Size();
  const uint64_t size = sizeL > 0 ? static_cast<uint64_t>(sizeL) : 0;
  auto readAt = [&](uint64_t offset, void* buf, uint32_t len) {
    return offset + len <= size &&
           f.ReadAt(buf, static_cast<int>(len), 1, static_cast<long>(offset), SEEK_SET) == static_cast<int>(len);
  };
  unsigned char header[sizeof(MsgHeader)];
  unsigned char word[4];
  if (!readAt(0, header, sizeof header)) return 0;
  const uint32_t indexOffset = LE32(header) >> 16;
  if (indexOffset < sizeof(MsgHeader)) return 0;
  const uint32_t fileKey = LE32(header + 4);
  if (!readAt(indexOffset, word, 4)) return 0;
  const uint32_t first = LE32(word);
  if (first < indexOffset) return 0;
  const uint32_t entries = (first - indexOffset) / 4;
  if (uint64_t{k} + 1 >= entries) return 0;
  unsigned char pair[8];
  if (!readAt(uint64_t{indexOffset} + 4ull * k, pair, 8)) return 0;
  const uint32_t from = LE32(pair), to = LE32(pair + 4);
  if (to < from || to - from < 5 || to > size) return 0;
  const uint32_t s = to - from;
  std::string text(s - 4, '\0');
  if (!readAt(from, &text[0], s - 4) || !readAt(to - 4, word, 4)) return 0;
  const uint32_t stored = LE32(word);
  text.resize(s - 5);
  const uint32_t key = fileKey ? fileKey : Key;
  if (key != 0 && !text.empty()) {
    TCrypt crypt(static_cast<int32_t>(key));
    text = crypt.Scramble(text.data(), static_cast<uint32_t>(text.size()));
  } else {
    text = text.c_str();
  }
  if (CheckModulus != 0) {
    const uint32_t c = TCrypt::Checksum(text.c_str(), fileKey ? fileKey : CheckModulus);
    if (c != stored) text.assign(text.size(), '\xFF');
  }
  f.Close();
  Included = text;
  return static_cast<uint32_t>(Included.size());
}
