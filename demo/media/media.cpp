/*
 * Draws into pixel arrays and turns pictures, tones, text and score sources into finished file
 * contents held in strings; nothing here writes to disk. The drawing methods all end in
 * Picture::Set, which clips, while the writers read back through At, which does not check. Binary
 * data is appended front to back with U16 and U32, so a size that stands in a header is computed,
 * or the body built, beforehand. PdfBytes also notes offsets as it goes and lists them at the end.
 * ScoreBytes is the one function here that reports errors in its input.
 */
#include "demo/media/media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace demo_media {

namespace {

// Low byte first, whatever the byte order of the host: 0x1234 is appended as 34 12.
void U16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char((v >> 8) & 0xFF));
}
void U32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

// 5x7 glyphs, row by row, "#" a dot.
struct Glyph {
  char c;
  // Must hold 35 characters, since Text reads rows[r * 5 + c] up to index 34 without looking at
  // the length.
  const char* rows;
};
const Glyph kFont[] = {
    {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...#####.#...##...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....####.#....#....#....#####"}, {'F', "######....####.#....#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.###."}, {'H', "#...##...#######...##...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#.#..#.#..#..##.."},
    {'K', "#...##..#.###..#..#.#...##...##...#"}, {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...###..##.#.##..###...##...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...#.#.#..#.#...#.."},
    {'W', "#...##...##...##.#.##.#.###.###...#"}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#..##..#...#....#####"}, {'3', ".###.#...#....#..##.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', ".###.#...##....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....##...#.###."},
    {'.', "..............................##..."}, {'-', "...............###................."},
    {':', ".......##.......................##."}, {'/', "....#...#...#...#...#...#.........."},
    {'%', "##..###..#...#...#...#...#..###..##"}, {'?', ".###.#...#....#...#...#.........#.."},
    {'!', "..#....#....#....#....#.........#.."},
};

const char* GlyphOf(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return g.rows;
  return nullptr;
}

}  // namespace

// Neither side may be negative: the cast to size_t would turn -1 into a huge count.
Picture::Picture(int width, int height, uint32_t fill)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height), fill) {}

void Picture::Set(int x, int y, uint32_t rgb) {
  // The shape methods all draw through this test, so a shape may hang over an edge and just loses
  // the part outside.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[size_t(y) * size_t(width_) + size_t(x)] = rgb;
}

void Picture::FillRect(int x, int y, int w, int h, uint32_t rgb) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, rgb);
}

void Picture::Frame(int x, int y, int w, int h, int t, uint32_t rgb) {
  FillRect(x, y, w, t, rgb);
  FillRect(x, y + h - t, w, t, rgb);
  FillRect(x, y, t, h, rgb);
  FillRect(x + w - t, y, t, h, rgb);
}

void Picture::FillCircle(int cx, int cy, int r, uint32_t rgb) {
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (i * i + j * j <= r * r) Set(cx + i, cy + j, rgb);
}

void Picture::Line(int x0, int y0, int x1, int y1, int t, uint32_t rgb) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int s = 0; s <= steps; ++s) {
    // Multiplying before dividing keeps the slope in integers: from (0,0) to (4,2), step 3 gives x
    // = 3 and y = 6 / 4 = 1. Equal end points give steps = 0, which must not reach the division.
    const int x = steps ? x0 + (x1 - x0) * s / steps : x0;
    const int y = steps ? y0 + (y1 - y0) * s / steps : y0;
    FillRect(x - t / 2, y - t / 2, t, t, rgb);
  }
}

void Picture::Text(int x, int y, const std::string& text, int scale, uint32_t rgb) {
  for (size_t k = 0; k < text.size(); ++k) {
    const char* rows = GlyphOf(text[k]);
    // k still counts on, so the gap is a full cell of six dots, five for a glyph and one between.
    // At scale 2 the third character starts at x + 24. TextWidth counts the same way, in bytes.
    if (!rows) continue;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (rows[r * 5 + c] == '#')
          FillRect(x + int(k) * 6 * scale + c * scale, y + r * scale, scale, scale, rgb);
  }
}

// Paints unlit segments in the off colour, so a digit drawn over an old one in the same box
// replaces it. The point and the space return early and leave the rest of the box as it was.
void Picture::SegmentDigit(int x, int y, int w, int h, char c, uint32_t on, uint32_t off) {
  // Segments a (top) b c (right) d (bottom) e f (left) g (middle).
  static const char* const kSegments[] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                          "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
  std::string lit;
  if (c >= '0' && c <= '9') lit = kSegments[c - '0'];
  if (c == '-') lit = "g";
  const int t = std::max(2, w / 6);
  const int m = t;  // margin
  const int half = h / 2;
  auto seg = [&](char s, int sx, int sy, int sw, int sh) {
    FillRect(sx, sy, sw, sh, lit.find(s) != std::string::npos ? on : off);
  };
  if (c == '.') {
    FillRect(x + w / 2 - t / 2, y + h - m - t, t, t, on);
    return;
  }
  if (c == ' ') return;
  // The bars meet without overlapping. With w = 24 and h = 40, t and m are 4: a covers x + 8 to x
  // + 15 between uprights at x + 4 and x + 16; f covers y + 8 to y + 17, g y + 18 to y + 21 and e
  // y + 22 to y + 31.
  seg('a', x + m + t, y + m, w - 2 * m - 2 * t, t);
  seg('g', x + m + t, y + half - t / 2, w - 2 * m - 2 * t, t);
  seg('d', x + m + t, y + h - m - t, w - 2 * m - 2 * t, t);
  seg('f', x + m, y + m + t, t, half - m - t - t / 2);
  seg('b', x + w - m - t, y + m + t, t, half - m - t - t / 2);
  seg('e', x + m, y + half + t / 2, t, half - m - t - t / 2);
  seg('c', x + w - m - t, y + half + t / 2, t, half - m - t - t / 2);
}

std::string BmpBytes(const Picture& p) {
  // Rounds the row up to a multiple of four: width 5 needs 15 bytes, and (15 + 3) & ~3 is 16.
  const uint32_t stride = (uint32_t(p.Width()) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = stride * uint32_t(p.Height());
  std::string out;
  out += "BM";
  U32(&out, 54 + pixelBytes);  // file size
  U32(&out, 0);                // reserved
  U32(&out, 54);               // offset of the pixels
  U32(&out, 40);               // BITMAPINFOHEADER
  U32(&out, uint32_t(p.Width()));
  // A positive height tells readers that the bottom row comes first, hence the loop that counts y
  // down.
  U32(&out, uint32_t(p.Height()));
  U16(&out, 1);   // planes
  U16(&out, 24);  // bits per pixel
  U32(&out, 0);   // no compression
  U32(&out, pixelBytes);
  U32(&out, 2835);  // 72 dpi
  U32(&out, 2835);
  U32(&out, 0);
  U32(&out, 0);
  for (int y = p.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < p.Width(); ++x) {
      const uint32_t c = p.At(x, y);
      out.push_back(char(c & 0xFF));          // blue
      out.push_back(char((c >> 8) & 0xFF));   // green
      out.push_back(char((c >> 16) & 0xFF));  // red
    }
    for (uint32_t k = uint32_t(p.Width()) * 3; k < stride; ++k) out.push_back('\0');
  }
  return out;
}

std::string IcoBytes(const Picture& p, uint32_t transparent) {
  const uint32_t w = uint32_t(p.Width()), h = uint32_t(p.Height());
  const uint32_t stride = (w * 3 + 3) & ~3u;
  // One bit per pixel, rounded up to 32 bits: width 32 gives 4 bytes, width 33 gives 8.
  const uint32_t maskStride = ((w + 31) / 32) * 4;
  const uint32_t imageBytes = 40 + stride * h + maskStride * h;
  std::string out;
  U16(&out, 0);  // reserved
  U16(&out, 1);  // an icon
  U16(&out, 1);  // one image
  // The directory holds each side in one byte, which sets the limit of 255.
  out.push_back(char(w));
  out.push_back(char(h));
  out.push_back('\0');  // no palette
  out.push_back('\0');
  U16(&out, 1);   // planes
  U16(&out, 24);  // bits per pixel
  U32(&out, imageBytes);
  U32(&out, 22);  // the image follows the directory
  U32(&out, 40);
  U32(&out, w);
  U32(&out, 2 * h);  // the colours and the mask
  U16(&out, 1);
  U16(&out, 24);
  U32(&out, 0);
  U32(&out, stride * h + maskStride * h);
  U32(&out, 0);
  U32(&out, 0);
  U32(&out, 0);
  U32(&out, 0);
  for (int y = int(h) - 1; y >= 0; --y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Windows keeps the screen where the mask bit is 1 and then XORs the colour in, so a
      // see-through pixel must be black or it would tint the background.
      const uint32_t c = p.At(int(x), y) == transparent ? 0 : p.At(int(x), y);
      out.push_back(char(c & 0xFF));
      out.push_back(char((c >> 8) & 0xFF));
      out.push_back(char((c >> 16) & 0xFF));
    }
    for (uint32_t k = w * 3; k < stride; ++k) out.push_back('\0');
  }
  for (int y = int(h) - 1; y >= 0; --y) {
    std::string row(maskStride, '\0');
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
    for (uint32_t x = 0; x < w; ++x)
      if (p.At(int(x), y) == transparent) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    out += row;
  }
  return out;
}

Picture MaskOf(const Picture& p, uint32_t transparent) {
  Picture m(p.Width(), p.Height(), 0xFFFFFF);
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      if (p.At(x, y) != transparent) m.Set(x, y, 0x000000);
  return m;
}

std::string WavBytes(const std::vector<Tone>& tones) {
  const double kPi = 3.14159265358979323846;
  const uint32_t rate = 22050;
  std::string samples;
  for (const Tone& t : tones) {
    const uint32_t n = uint32_t(t.ms) * rate / 1000;
    const uint32_t fade = rate / 200;  // 5 ms
    for (uint32_t i = 0; i < n; ++i) {
      double v = 0;
      if (t.hertz > 0) {
        double gain = 1.0;
        if (i < fade) gain = double(i) / fade;
        // Tested last, so it wins in a tone shorter than two fades. The phase restarts with each
        // tone; without the ramps the joins between tones would click.
        if (n - i < fade) gain = double(n - i) / fade;
        v = 0.4 * gain * std::sin(2.0 * kPi * t.hertz * double(i) / rate);
      }
      // The factor 0.4 keeps the peak near 13107, well inside 16 bits. Going through int16_t gives
      // negative samples their two's complement: -1 is written as FF FF.
      U16(&samples, uint32_t(int16_t(std::lround(v * 32767.0))) & 0xFFFF);
    }
  }
  std::string out = "RIFF";
  // Counts what follows this field: 36 more header bytes and the samples, which is why those are
  // built first.
  U32(&out, 36 + uint32_t(samples.size()));
  out += "WAVEfmt ";
  U32(&out, 16);
  U16(&out, 1);  // PCM
  U16(&out, 1);  // mono
  U32(&out, rate);
  U32(&out, rate * 2);
  U16(&out, 2);
  U16(&out, 16);
  out += "data";
  U32(&out, uint32_t(samples.size()));
  return out + samples;
}

namespace {

// A PDF string literal of UTF-8 text in Latin-1, with ( ) \ escaped.
std::string PdfString(const std::string& utf8) {
  std::string out = "(";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
      // Joins a two-byte sequence: C3 A9 gives (3 << 6) | 0x29 = E9, which is then written as
      // \351.
      c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    } else if (c >= 0x80) {
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
      // The continuation bytes are skipped first, so a three-byte character becomes one question
      // mark, not three.
      c = '?';
    }
    if (c > 0xFF) c = '?';
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char oct[8];
      // Three digits are written even for small codes, so that a digit coming next in the text is
      // not read as part of the code.
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += char(c);
    }
  }
  return out + ")";
}

}  // namespace

std::string PdfBytes(const std::string& title, const std::vector<std::string>& lines) {
  // Td moves relative to the start of the current line. The first text line sits at 780 - 30 = 750
  // and each next one 15 lower, without wrapping or a second page, so the fiftieth sits at 15.
  std::string content = "BT\n/F1 18 Tf\n56 780 Td\n" + PdfString(title) + " Tj\n/F1 11 Tf\n0 -30 Td\n";
  for (const std::string& l : lines) content += PdfString(l) + " Tj\n0 -15 Td\n";
  content += "ET\n";
  // An object's number is its place here plus one, and references such as 5 0 R are written by
  // hand: reordering means changing them, and /Root and /Info in the trailer too.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      // No /Title: viewers then name their window after the file, which is
      // how the program finds the viewer of a topic again (COMMON 54).
      "<< /Producer (tolmix demo-media) >>",
  };
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t k = 0; k < objects.size(); ++k) {
    // Taken before the object is appended, because the xref table needs the byte where its number
    // starts.
    offsets.push_back(out.size());
    out += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    char entry[24];
    // Readers index into the table, so an entry must be exactly 20 bytes, counting the space
    // before the newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\n";
  out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Parses line by line into one list per block, then writes the lists in kBlocks order, whatever
// their order in the source. On failure *out keeps its old content.
bool ScoreBytes(const std::string& source, std::string* out, std::string* error) {
  // The eight blocks in file order: name, number of values (0 = the question count).
  static const struct {
    const char* name;
    int count;
  } kBlocks[] = {{"step-questions", 2}, {"step-state", 2}, {"result", 0},   {"possible", 0},
                 {"reserved", 0},       {"seconds", 0},    {"showings", 0}, {"level-at", 0}};
  const int kBlockCount = int(sizeof kBlocks / sizeof kBlocks[0]);
  std::vector<std::vector<int32_t>> values(kBlockCount);
  std::vector<bool> seen(kBlockCount, false);
  long questions = -1;
  std::istringstream in(source);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    *error = std::to_string(number) + ": error: " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected NAME = VALUES");
    std::string name = line.substr(first, eq - first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    std::istringstream fields(line.substr(eq + 1));
    std::vector<int32_t> numbers;
    std::string word;
    while (fields >> word) {
      char* end = nullptr;
      const long v = std::strtol(word.c_str(), &end, 10);
      // The whole word must be consumed, so 12x and 1.5 are refused.
      if (*end != '\0' || end == word.c_str() || v < INT32_MIN || v > INT32_MAX)
        return fail("not a number: " + word);
      numbers.push_back(int32_t(v));
    }
    if (name == "questions") {
      if (questions >= 0) return fail("questions given twice");
      if (numbers.size() != 1 || numbers[0] < 1 || numbers[0] > 1023)
        return fail("questions must be one number from 1 to 1023");
      questions = numbers[0];
      continue;
    }
    int block = -1;
    for (int k = 0; k < kBlockCount; ++k)
      if (name == kBlocks[k].name) block = k;
    if (block < 0) return fail("unknown name: " + name);
    if (seen[size_t(block)]) return fail(name + " given twice");
    // Such a block's length is the question count, so it cannot be checked before that is known;
    // the two fixed blocks may come earlier.
    if (kBlocks[block].count == 0 && questions < 0) return fail("questions must come before " + name);
    const size_t want = kBlocks[block].count ? size_t(kBlocks[block].count) : size_t(questions);
    if (numbers.size() != want)
      return fail(name + " needs " + std::to_string(want) + " values, not " +
                  std::to_string(numbers.size()));
    seen[size_t(block)] = true;
    values[size_t(block)] = numbers;
  }
  // A source that never gives questions fails here too, since result cannot have been accepted
  // without it. The line reported is the last one read.
  for (int k = 0; k < kBlockCount; ++k)
    if (!seen[size_t(k)]) {
      *error = std::to_string(number) + ": error: " + std::string(kBlocks[k].name) + " is missing";
      return false;
    }
  out->clear();
  // Four fixed values and six per question, four bytes each: 5 questions give 16 + 24 x 5 = 136
  // bytes.
  for (const auto& block : values)
    for (int32_t v : block) U32(out, uint32_t(v));
  return true;
}

}  // namespace demo_media
