#include "tools/catalogue/catalogue_source.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ParseU32(const std::string& s, uint32_t* v) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + static_cast<unsigned>(c - '0');
  }
  if (x > 0xFFFFFFFFull) return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A block header line: "[n]" or "[formats]", blanks around allowed.
enum class Header { None, Message, Formats };

Header ReadHeader(const std::string& line, std::string* inside) {
  std::string t = Trim(line);
  if (t.size() < 3 || t.front() != '[' || t.back() != ']') return Header::None;
  *inside = Trim(t.substr(1, t.size() - 2));
  if (Lower(*inside) == "formats") return Header::Formats;
  if (inside->empty()) return Header::None;
  for (char c : *inside)
    if (c < '0' || c > '9') return Header::None;
  return Header::Message;
}

struct Parser {
  uint32_t scramblerKey;
  CatalogueImage* image;
  SourceError* error;
  unsigned line = 0;

  bool Fail(const std::string& why) {
    error->Line = line;
    error->Message = why;
    return false;
  }
};

}  // namespace

std::string FormatDateStamp(uint32_t seconds) {
  int64_t days = seconds / 86400;
  unsigned rest = seconds % 86400;
  // Civil date from days (inverse of DaysFromCivil).
  days += 719468;
  const int64_t era = days / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(y), m, d,
                rest / 3600, rest / 60 % 60, rest % 60);
  return buf;
}

bool ParseDateStamp(const std::string& text, uint32_t* seconds) {
  std::string t = Trim(text);
  if (ParseU32(t, seconds)) return true;
  unsigned y, mo, d, h = 0, mi = 0, s = 0;
  int used = 0;
  int got = std::sscanf(t.c_str(), "%4u-%2u-%2u%n %2u:%2u:%2u%n", &y, &mo, &d, &used, &h, &mi, &s, &used);
  if (got != 3 && got != 6) return false;
  if (static_cast<size_t>(used) != t.size()) return false;
  static const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 59) return false;
  if (mo == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
  int64_t v = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  if (v < 0 || v > 0xFFFFFFFFll) return false;
  *seconds = static_cast<uint32_t>(v);
  return true;
}

bool ParseCatalogueSource(const std::string& source, uint32_t scramblerKey,
                          CatalogueImage* image, SourceError* error) {
  Parser p{scramblerKey, image, error};
  *image = CatalogueImage();
  *error = SourceError();

  // Split into lines; a CR before LF belongs to the line end.
  std::vector<std::string> lines;
  {
    size_t start = 0;
    while (start <= source.size()) {
      size_t nl = source.find('\n', start);
      std::string l = source.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (nl == std::string::npos) {
        if (!l.empty()) lines.push_back(l);
        break;
      }
      lines.push_back(l);
      start = nl + 1;
    }
  }

  std::map<std::string, std::string> settings;
  std::map<std::string, unsigned> settingLine;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    p.line = static_cast<unsigned>(i + 1);
    const std::string& l = lines[i];
    if (l.find('\0') != std::string::npos) return p.Fail("zero byte in the source");
    std::string inside;
    if (ReadHeader(l, &inside) != Header::None) break;
    std::string t = Trim(l);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return p.Fail("expected \"name = value\" or a block such as [0]");
    std::string name = Lower(Trim(t.substr(0, eq)));
    std::string value = Trim(t.substr(eq + 1));
    static const char* known[] = {"key", "date", "version", "modulus", "lineends"};
    bool ok = false;
    for (const char* k : known) ok = ok || name == k;
    if (!ok) return p.Fail("unknown setting \"" + name + "\"");
    if (settings.count(name)) return p.Fail("setting \"" + name + "\" given twice");
    settings[name] = value;
    settingLine[name] = p.line;
  }

  auto at = [&](const char* name) {
    p.line = settingLine.count(name) ? settingLine[name] : 0;
  };
  for (const char* req : {"key", "date", "version"}) {
    if (!settings.count(req)) {
      p.line = 0;
      return p.Fail(std::string("setting \"") + req + "\" is missing");
    }
  }
  at("key");
  if (Lower(settings["key"]) == "default") image->Key = scramblerKey;
  else if (!ParseU32(settings["key"], &image->Key))
    return p.Fail("key: expected a number or \"default\"");
  at("date");
  if (!ParseDateStamp(settings["date"], &image->Date))
    return p.Fail("date: expected seconds since 1970 or YYYY-MM-DD [HH:MM:SS] (UTC)");
  at("version");
  {
    unsigned ma, mi;
    int used = 0;
    const std::string& v = settings["version"];
    if (std::sscanf(v.c_str(), "%3u.%3u%n", &ma, &mi, &used) != 2 ||
        static_cast<size_t>(used) != v.size() || ma > 255 || mi > 255 || !std::isdigit(static_cast<unsigned char>(v[0])))
      return p.Fail("version: expected major.minor, each 0 to 255");
    image->Major = static_cast<uint8_t>(ma);
    image->Minor = static_cast<uint8_t>(mi);
  }
  image->Modulus = scramblerKey;
  if (settings.count("modulus")) {
    at("modulus");
    std::string m = Lower(settings["modulus"]);
    if (m == "default") image->Modulus = scramblerKey;
    else if (m == "key") image->Modulus = image->Key;
    else if (!ParseU32(m, &image->Modulus))
      return p.Fail("modulus: expected a number, \"default\" or \"key\"");
  }
  bool crlf = false;
  if (settings.count("lineends")) {
    at("lineends");
    std::string e = Lower(settings["lineends"]);
    if (e == "crlf") crlf = true;
    else if (e != "lf") return p.Fail("lineends: expected \"lf\" or \"crlf\"");
  }

  // Blocks.
  bool haveFormats = false;
  while (i < lines.size()) {
    p.line = static_cast<unsigned>(i + 1);
    std::string inside;
    Header h = ReadHeader(lines[i], &inside);
    ++i;
    if (h == Header::Formats) {
      if (haveFormats) return p.Fail("a second [formats] block");
      haveFormats = true;
      image->HasFormats = true;
      long last = -1;
      for (; i < lines.size(); ++i) {
        p.line = static_cast<unsigned>(i + 1);
        if (lines[i].find('\0') != std::string::npos) return p.Fail("zero byte in the source");
        std::string dummy;
        if (ReadHeader(lines[i], &dummy) != Header::None) break;
        std::string t = Trim(lines[i]);
        if (t.empty() || t[0] == ';') continue;
        size_t eq = t.find('=');
        uint32_t n;
        if (eq == std::string::npos || !ParseU32(Trim(t.substr(0, eq)), &n))
          return p.Fail("expected \"message number = conversions\", for instance 3 = %s %d");
        if (static_cast<long>(n) <= last) return p.Fail("format entries must go up in message order");
        if (n >= kMaxFormatEntries)
          return p.Fail("format entries go up to message " + std::to_string(kMaxFormatEntries - 1));
        std::string entry = Trim(t.substr(eq + 1));
        if (entry.find('#') != std::string::npos) return p.Fail("a format entry cannot hold \"#\"");
        image->Formats.resize(n + 1);
        image->Formats[n] = entry;
        last = n;
      }
      continue;
    }
    if (h != Header::Message) return p.Fail("expected a block such as [0]");
    uint32_t n;
    if (!ParseU32(inside, &n) || n != image->Texts.size())
      return p.Fail("expected message " + std::to_string(image->Texts.size()) + ", found [" + inside + "]");
    // Body: every line up to the next block header.
    std::vector<std::string> body;
    std::vector<bool> kept;   // lines written with a leading backslash
    for (; i < lines.size(); ++i) {
      p.line = static_cast<unsigned>(i + 1);
      std::string dummy;
      if (ReadHeader(lines[i], &dummy) != Header::None) break;
      if (lines[i].find('\0') != std::string::npos) return p.Fail("zero byte in a message text");
      bool escaped = !lines[i].empty() && lines[i][0] == '\\';
      body.push_back(escaped ? lines[i].substr(1) : lines[i]);
      kept.push_back(escaped);
    }
    while (!body.empty() && body.back().empty() && !kept.back()) {
      body.pop_back();
      kept.pop_back();
    }
    std::string text;
    for (size_t k = 0; k < body.size(); ++k) {
      if (k) text += crlf ? "\r\n" : "\n";
      text += body[k];
    }
    image->Texts.push_back(text);
  }
  if (image->Texts.empty()) {
    p.line = 0;
    return p.Fail("the source holds no message");
  }
  return true;
}

std::string FormatCatalogueSource(const CatalogueImage& image) {
  bool anyLf = false, allCrLf = true;
  for (const std::string& t : image.Texts) {
    for (size_t k = 0; k < t.size(); ++k) {
      if (t[k] != '\n') continue;
      anyLf = true;
      if (k == 0 || t[k - 1] != '\r') allCrLf = false;
    }
  }
  const bool crlf = anyLf && allCrLf;
  std::string out;
  char buf[64];
  std::snprintf(buf, sizeof buf, "key = %u\n", image.Key);
  out += buf;
  out += "date = " + FormatDateStamp(image.Date) + "\n";
  std::snprintf(buf, sizeof buf, "version = %u.%u\n", image.Major, image.Minor);
  out += buf;
  std::snprintf(buf, sizeof buf, "modulus = %u\n", image.Modulus);
  out += buf;
  if (crlf) out += "lineends = crlf\n";
  for (size_t n = 0; n < image.Texts.size(); ++n) {
    out += "\n[" + std::to_string(n) + "]\n";
    std::string t = image.Texts[n];
    if (crlf) {
      std::string s;
      for (size_t k = 0; k < t.size(); ++k)
        if (!(t[k] == '\r' && k + 1 < t.size() && t[k + 1] == '\n')) s += t[k];
      t = s;
    }
    // One source line per text line; lines that would read as a block
    // header, that begin with a backslash, or that end the text empty are
    // written with a leading backslash.
    std::vector<std::string> tl;
    size_t start = 0;
    while (true) {
      size_t nl = t.find('\n', start);
      tl.push_back(t.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    if (t.empty()) tl.clear();
    size_t lastNonEmpty = tl.size();
    while (lastNonEmpty > 0 && tl[lastNonEmpty - 1].empty()) --lastNonEmpty;
    for (size_t k = 0; k < tl.size(); ++k) {
      std::string dummy;
      bool escape = (!tl[k].empty() && tl[k][0] == '\\') || ReadHeader(tl[k], &dummy) != Header::None ||
                    k >= lastNonEmpty;
      out += (escape ? "\\" : "") + tl[k] + "\n";
    }
  }
  if (image.HasFormats) {
    out += "\n[formats]\n";
    for (size_t n = 0; n < image.Formats.size(); ++n)
      if (!image.Formats[n].empty() || n + 1 == image.Formats.size())
        out += std::to_string(n) + " = " + image.Formats[n] + "\n";
  }
  return out;
}
