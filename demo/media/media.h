// The demo course's media, made by program: pictures (24-bit BMP), sounds
// (16-bit PCM WAV), help documents (PDF) and learners' score files. Every
// function's output depends on its arguments alone, so the course builds
// to the same bytes every time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo_media {

// A picture in 0xRRGGBB pixels, row 0 at the top.
class Picture {
 public:
  Picture(int width, int height, uint32_t fill);
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
  void Set(int x, int y, uint32_t rgb);   // ignores points outside the picture
  void FillRect(int x, int y, int w, int h, uint32_t rgb);
  void Frame(int x, int y, int w, int h, int thickness, uint32_t rgb);
  void FillCircle(int cx, int cy, int r, uint32_t rgb);
  void Line(int x0, int y0, int x1, int y1, int thickness, uint32_t rgb);
  // Upper-case letters, digits and " .-:%/?!" in a 5x7 font, each dot scale
  // pixels wide; other characters leave a gap.
  void Text(int x, int y, const std::string& text, int scale, uint32_t rgb);
  static int TextWidth(const std::string& text, int scale) { return int(text.size()) * 6 * scale; }
  // A seven-segment digit (or "-", "." and " ") in a box of w by h.
  void SegmentDigit(int x, int y, int w, int h, char c, uint32_t on, uint32_t off);

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
};

// The picture as a Windows bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER,
// 24-bit rows bottom-up, each padded to four bytes.
std::string BmpBytes(const Picture& picture);

// The picture as a one-image Windows icon (24-bit, with an AND mask that
// leaves the pixels of colour `transparent` see-through).
// REQUIRES: width and height from 1 to 255.
std::string IcoBytes(const Picture& picture, uint32_t transparent);

// A mask for transparent drawing: black where the picture has a colour other
// than `transparent`, white elsewhere.
Picture MaskOf(const Picture& picture, uint32_t transparent);

// One tone of a sound: frequency in hertz (0 for silence) and length in ms.
struct Tone {
  int hertz;
  int ms;
};

// Mono 16-bit PCM at 22050 Hz; each tone fades in and out over 5 ms.
std::string WavBytes(const std::vector<Tone>& tones);

// A one-page PDF with a title line and text lines in Helvetica. Text is
// UTF-8; characters of Latin-1 are kept, others become "?". The document
// carries no title of its own, so that a viewer shows its file name.
std::string PdfBytes(const std::string& title, const std::vector<std::string>& lines);

// A score file from its readable source (see demo/README.md). On an error
// the result is false and `error` says "LINE: error: ...".
bool ScoreBytes(const std::string& source, std::string* out, std::string* error);

}  // namespace demo_media
