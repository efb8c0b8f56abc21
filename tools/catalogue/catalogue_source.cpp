/*
 * Translates between an editable source text and a CatalogueImage, in both directions. For
 * reading, the source is split into lines once and a single Parser walks them with one shared
 * cursor, settings first and blocks after, because the settings decide how message lines are
 * joined. The first failure records its line and reason and ends the parse. For writing,
 * backslashes and extra carriage returns are added exactly where the parser would otherwise take a
 * text line for a header, a dropped blank line or part of a line end.
 */
#include "tools/catalogue/catalogue_source.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

// Strips spaces and tabs only, so a CR that is part of a line stays; a string of blanks gives an
// empty one.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold for bytes above 0x7F,
  // hence the cast to unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Takes decimal digits only, without sign or blanks, and leaves *v alone on failure. Leading zeros
// count towards the ten characters.
bool ParseU32(const std::string& s, uint32_t* v) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + static_cast<unsigned>(c - '0');
  }
  // Ten digits fit in 64 bits, so the sum cannot wrap before this test; 4294967295 passes and
  // 4294967296 is refused.
  if (x > 0xFFFFFFFFull) return false;
  *v = static_cast<uint32_t>(x);
  return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is moved down by 399 first to land in the
  // 400-year era below it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For 1970-01-01 the year is 1969, giving era 4, yoe 369 and doy 306; doe is then 135080, and 4
  // * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A block header line: "[n]" or "[formats]", blanks around allowed.
enum class Header { None, Message, Formats };

// Tells block headers from ordinary lines: "[ 12 ]" is a message header with "12" inside, while
// "[abc]" is no header. The inside may be filled in even when None is returned, and the size of
// the number is left to ReadMessage.
Header ReadHeader(const std::string& line, std::string* inside) {
  std::string t = Trim(line);
  if (t.size() < 3 || t.front() != '[' || t.back() != ']') return Header::None;
  *inside = Trim(t.substr(1, t.size() - 2));
  if (Lower(*inside) == "formats") return Header::Formats;
  // The digit loop below would accept an empty inside, so "[ ]" has to be turned away here.
  if (inside->empty()) return Header::None;
  for (char c : *inside)
    if (c < '0' || c > '9') return Header::None;
  return Header::Message;
}

// Splits a source into lines; a CR before LF belongs to the line end, and an
// empty piece after the last LF is no line.
std::vector<std::string> SplitLines(const std::string& source) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Equality is allowed so that a source ending in LF gets one last pass, which finds the empty
  // piece and drops it.
  while (start <= source.size()) {
    size_t nl = source.find('\n', start);
    std::string l = source.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Just one CR goes: "x\r\r\n" yields "x\r", which FormatCatalogueSource relies on to keep a CR
    // that belongs to the text.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (nl == std::string::npos) {
      if (!l.empty()) lines.push_back(l);
      break;
    }
    lines.push_back(l);
    start = nl + 1;
  }
  return lines;
}

// One parse of a source: the settings part, then the blocks. Each step
// returns false after Fail has filled in the error.
struct Parser {
  Parser(uint32_t key, CatalogueImage* im, SourceError* err, std::vector<std::string> text)
      : scramblerKey(key), image(im), error(err), lines(std::move(text)) {}

  uint32_t scramblerKey;
  // Both pointers are borrowed from the caller and must outlive the parser.
  CatalogueImage* image;
  SourceError* error;
  std::vector<std::string> lines;
  size_t next = 0;          // the next line to read
  unsigned line = 0;        // the line an error is reported at
  // Keyed by lower-case name; the values are trimmed but keep their case.
  std::map<std::string, std::string> settings;
  std::map<std::string, unsigned> settingLine;
  // Set by TakeLineEnds and read by ReadMessage, so the settings must be complete before the first
  // block.
  bool crlf = false;
  bool haveFormats = false;

  // The result is false in every case, so a caller can report and leave in one statement. The
  // member line must be set beforehand.
  bool Fail(const std::string& why) {
    error->Line = line;
    error->Message = why;
    return false;
  }
  // Reports the following error at the line of a setting.
  void At(const char* name) { line = settingLine.count(name) ? settingLine[name] : 0; }
  // The index is not checked; callers make sure that it is below lines.size().
  bool AtBlockHeader(size_t i) const {
    std::string inside;
    return ReadHeader(lines[i], &inside) != Header::None;
  }

  bool ReadSettings();
  bool TakeKey();
  bool TakeDate();
  bool TakeVersion();
  bool TakeModulus();
  bool TakeLineEnds();
  bool ReadBlocks();
  bool ReadFormats();
  bool ReadMessage(const std::string& number);
};

// "name = value" lines up to the first block header.
bool Parser::ReadSettings() {
  for (; next < lines.size(); ++next) {
    line = static_cast<unsigned>(next + 1);
    const std::string& l = lines[next];
    if (l.find('\0') != std::string::npos) return Fail("zero byte in the source");
    // The header is left unread, so that ReadBlocks starts on it.
    if (AtBlockHeader(next)) break;
    std::string t = Trim(l);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    // The first "=" divides the line; later ones belong to the value.
    size_t eq = t.find('=');
    if (eq == std::string::npos) return Fail("expected \"name = value\" or a block such as [0]");
    std::string name = Lower(Trim(t.substr(0, eq)));
    std::string value = Trim(t.substr(eq + 1));
    static const char* known[] = {"key", "date", "version", "modulus", "lineends"};
    bool ok = false;
    for (const char* k : known) ok = ok || name == k;
    if (!ok) return Fail("unknown setting \"" + name + "\"");
    if (settings.count(name)) return Fail("setting \"" + name + "\" given twice");
    settings[name] = value;
    settingLine[name] = line;
  }
  // A setting with an empty value counts as present here and is refused by its own Take step,
  // which can then name the line.
  for (const char* req : {"key", "date", "version"}) {
    if (!settings.count(req)) {
      line = 0;
      return Fail(std::string("setting \"") + req + "\" is missing");
    }
  }
  // TakeKey has to come before TakeModulus, since "modulus = key" copies the key already stored in
  // the image.
  return TakeKey() && TakeDate() && TakeVersion() && TakeModulus() && TakeLineEnds();
}

bool Parser::TakeKey() {
  At("key");
  if (Lower(settings["key"]) == "default") image->Key = scramblerKey;
  else if (!ParseU32(settings["key"], &image->Key)) return Fail("key: expected a number or \"default\"");
  return true;
}

bool Parser::TakeDate() {
  At("date");
  if (!ParseDateStamp(settings["date"], &image->Date))
    return Fail("date: expected seconds since 1970 or YYYY-MM-DD [HH:MM:SS] (UTC)");
  return true;
}

bool Parser::TakeVersion() {
  At("version");
  unsigned ma, mi;
  int used = 0;
  const std::string& v = settings["version"];
  // %n is not counted in the result, so two numbers give 2, and comparing used with the length
  // refuses "1.0x". The first character is tested because %u would also accept blanks or a sign
  // before the major number.
  if (std::sscanf(v.c_str(), "%3u.%3u%n", &ma, &mi, &used) != 2 || static_cast<size_t>(used) != v.size() ||
      ma > 255 || mi > 255 || !std::isdigit(static_cast<unsigned char>(v[0])))
    return Fail("version: expected major.minor, each 0 to 255");
  image->Major = static_cast<uint8_t>(ma);
  image->Minor = static_cast<uint8_t>(mi);
  return true;
}

bool Parser::TakeModulus() {
  // Without a modulus setting the scrambler key applies, even if the key setting holds another
  // number.
  image->Modulus = scramblerKey;
  if (!settings.count("modulus")) return true;
  At("modulus");
  std::string m = Lower(settings["modulus"]);
  if (m == "default") image->Modulus = scramblerKey;
  else if (m == "key") image->Modulus = image->Key;
  else if (!ParseU32(m, &image->Modulus)) return Fail("modulus: expected a number, \"default\" or \"key\"");
  return true;
}

bool Parser::TakeLineEnds() {
  // The setting governs the texts, not the source: SplitLines has already removed the source's own
  // line ends.
  if (!settings.count("lineends")) return true;
  At("lineends");
  std::string e = Lower(settings["lineends"]);
  if (e == "crlf") crlf = true;
  else if (e != "lf") return Fail("lineends: expected \"lf\" or \"crlf\"");
  return true;
}

// Message blocks [0], [1], ... and at most one [formats] block.
bool Parser::ReadBlocks() {
  while (next < lines.size()) {
    line = static_cast<unsigned>(next + 1);
    std::string inside;
    Header h = ReadHeader(lines[next], &inside);
    // Step over the header before its reader runs; the reader stops at the next header or at the
    // end, so the loop resumes in the right place.
    ++next;
    bool ok = false;
    switch (h) {
      case Header::Formats: ok = ReadFormats(); break;
      case Header::Message: ok = ReadMessage(inside); break;
      case Header::None: ok = Fail("expected a block such as [0]"); break;
    }
    if (!ok) return false;
  }
  // Reached by a source that has settings alone, or settings and a [formats] block.
  if (image->Texts.empty()) {
    line = 0;
    return Fail("the source holds no message");
  }
  return true;
}

// The lines of a [formats] block: "n = conversions", n going up.
bool Parser::ReadFormats() {
  if (haveFormats) return Fail("a second [formats] block");
  haveFormats = true;
  image->HasFormats = true;
  // Starts below 0 so that entry 0 is accepted first; a repeated number fails the same test as a
  // falling one.
  long last = -1;
  for (; next < lines.size(); ++next) {
    line = static_cast<unsigned>(next + 1);
    if (lines[next].find('\0') != std::string::npos) return Fail("zero byte in the source");
    if (AtBlockHeader(next)) break;
    std::string t = Trim(lines[next]);
    // Only ";" starts a comment here; a line beginning with "#" is an error, unlike among the
    // settings.
    if (t.empty() || t[0] == ';') continue;
    size_t eq = t.find('=');
    uint32_t n;
    if (eq == std::string::npos || !ParseU32(Trim(t.substr(0, eq)), &n))
      return Fail("expected \"message number = conversions\", for instance 3 = %s %d");
    if (static_cast<long>(n) <= last) return Fail("format entries must go up in message order");
    // Tested before the resize below, so a huge number cannot ask for a huge vector.
    if (n >= kMaxFormatEntries)
      return Fail("format entries go up to message " + std::to_string(kMaxFormatEntries - 1));
    std::string entry = Trim(t.substr(eq + 1));
    if (entry.find('#') != std::string::npos) return Fail("a format entry cannot hold \"#\"");
    // Skipped numbers become empty entries: after "0 = %s %d" and "2 = %lf" there are three, the
    // middle one empty. As n rises, this never shrinks the vector.
    image->Formats.resize(n + 1);
    image->Formats[n] = entry;
    last = n;
  }
  return true;
}

// The body of message block [number]: every line up to the next block
// header, blank lines at the end dropped unless written with a backslash.
bool Parser::ReadMessage(const std::string& number) {
  uint32_t n;
  // The number must equal the count of texts so far, which rules out gaps, repeats and a start
  // other than 0.
  if (!ParseU32(number, &n) || n != image->Texts.size())
    return Fail("expected message " + std::to_string(image->Texts.size()) + ", found [" + number + "]");
  std::vector<std::string> body;
  std::vector<bool> kept;   // lines written with a leading backslash
  for (; next < lines.size(); ++next) {
    line = static_cast<unsigned>(next + 1);
    // Tested on the line as written, before any backslash is removed, so "\[0]" stays text.
    // Comments are not skipped in a body.
    if (AtBlockHeader(next)) break;
    if (lines[next].find('\0') != std::string::npos) return Fail("zero byte in a message text");
    bool escaped = !lines[next].empty() && lines[next][0] == '\\';
    body.push_back(escaped ? lines[next].substr(1) : lines[next]);
    kept.push_back(escaped);
  }
  // An escaped empty line stops the trimming and so protects blank lines above it: "a", "", "\"
  // becomes "a\n\n".
  while (!body.empty() && body.back().empty() && !kept.back()) {
    body.pop_back();
    kept.pop_back();
  }
  std::string text;
  for (size_t k = 0; k < body.size(); ++k) {
    // Line ends go between lines, not after the last, so a body of one line has none and an empty
    // body gives an empty text.
    if (k) text += crlf ? "\r\n" : "\n";
    text += body[k];
  }
  image->Texts.push_back(text);
  return true;
}

}  // namespace

// For 1797595200 the day is 20805 with 43200 seconds left; shifted to 740273 it gives era 5, doe
// 9788, yoe 26, doy 292 and mp 9, hence 2026-12-18 12:00:00.
std::string FormatDateStamp(uint32_t seconds) {
  int64_t days = seconds / 86400;
  unsigned rest = seconds % 86400;
  // Civil date from days (inverse of DaysFromCivil).
  days += 719468;
  const int64_t era = days / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // The last term matters only on an era's final day, 146096, where the result would otherwise be
  // 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
  // next calendar year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(y), m, d,
                rest / 3600, rest / 60 % 60, rest % 60);
  return buf;
}

bool ParseDateStamp(const std::string& text, uint32_t* seconds) {
  std::string t = Trim(text);
  // A plain number is taken as seconds, so "2026" means 2026 seconds after the epoch and not a
  // year.
  if (ParseU32(t, seconds)) return true;
  unsigned y, mo, d, h = 0, mi = 0, s = 0;
  int used = 0;
  // The first %n records the end of the date and the second, if reached, the end of the time. A
  // date alone gives 3 and a full stamp 6; "2026-12-18 12:00" gives 5 and is refused, and trailing
  // text fails the length test.
  int got = std::sscanf(t.c_str(), "%4u-%2u-%2u%n %2u:%2u:%2u%n", &y, &mo, &d, &used, &h, &mi, &s, &used);
  if (got != 3 && got != 6) return false;
  if (static_cast<size_t>(used) != t.size()) return false;
  // February has 29 here; the leap year rule is applied separately below.
  static const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 59) return false;
  if (mo == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
  int64_t v = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  // The stamp must fit 32 unsigned bits, which excludes dates before 1970 and after 2106-02-07
  // 06:28:15.
  if (v < 0 || v > 0xFFFFFFFFll) return false;
  *seconds = static_cast<uint32_t>(v);
  return true;
}

// Clears both results first. After a failure the image may hold whatever was read before the
// error, so use it only when true is returned.
bool ParseCatalogueSource(const std::string& source, uint32_t scramblerKey,
                          CatalogueImage* image, SourceError* error) {
  *image = CatalogueImage();
  *error = SourceError();
  Parser p(scramblerKey, image, error, SplitLines(source));
  return p.ReadSettings() && p.ReadBlocks();
}

std::string FormatCatalogueSource(const CatalogueImage& image) {
  // One LF without a CR before it, in any text, turns the crlf form off for the whole catalogue;
  // CRs are then written as part of their lines.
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
  // Key and modulus are written as numbers, never as "default", so the source gives the same image
  // under any scrambler key.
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
    // The split yields one empty line for an empty text; without this it would be written as a
    // needless backslash line.
    if (t.empty()) tl.clear();
    // Lines from this index on are empty and would be dropped on reading, so they get a backslash:
    // "a\n\n" is written as "a", "\", "\".
    size_t lastNonEmpty = tl.size();
    while (lastNonEmpty > 0 && tl[lastNonEmpty - 1].empty()) --lastNonEmpty;
    for (size_t k = 0; k < tl.size(); ++k) {
      std::string dummy;
      bool escape = (!tl[k].empty() && tl[k][0] == '\\') || ReadHeader(tl[k], &dummy) != Header::None ||
                    k >= lastNonEmpty;
      // One CR before the LF belongs to the line end, so a text line that
      // ends with a CR of its own gets a second one.
      const bool endsWithCr = !tl[k].empty() && tl[k].back() == '\r';
      out += (escape ? "\\" : "") + tl[k] + (endsWithCr ? "\r\n" : "\n");
    }
  }
  if (image.HasFormats) {
    out += "\n[formats]\n";
    // Empty entries are left out, except a last one, whose number tells the parser how long the
    // list is.
    for (size_t n = 0; n < image.Formats.size(); ++n)
      if (!image.Formats[n].empty() || n + 1 == image.Formats.size())
        out += std::to_string(n) + " = " + image.Formats[n] + "\n";
  }
  return out;
}
