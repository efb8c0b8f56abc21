// demo-media: writes the demo course's pictures, sounds and video, and turns
// the readable sources of its help documents and score files into their
// binary forms.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/media/media.h"
#include "platform/testing/aviwriter.h"

using demo_media::Picture;

namespace {

const char kUsage[] =
    "usage: demo-media pictures DIR        the pictures into DIR/BMP and DIR/BMP/MASK\n"
    "       demo-media sounds DIR          the sounds into DIR/SND\n"
    "       demo-media videos DIR          the video clips into DIR/AVI\n"
    "       demo-media pdf SOURCE OUTPUT   a help document from its text source\n"
    "       demo-media score SOURCE OUTPUT a learner's score file from its source\n"
    "       demo-media -h | --help         this text\n";

// An existing directory counts as success, so the tool can run again over its own output. Only one
// level is created: the parent must be there first.
bool MakeDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::cerr << dir << ": error: " << std::strerror(errno) << "\n";
  return false;
}

// The stream is tested after close, because buffered bytes may reach the disk only then and a full
// disk would otherwise go unnoticed. An existing file is replaced.
bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  if (out) return true;
  std::cerr << path << ": error: cannot write\n";
  return false;
}

// Binary mode keeps CR characters, which Pdf strips itself. The target text is left alone when the
// file cannot be opened.
bool Read(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": error: cannot read\n";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// Colours of the course's pictures.
const uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kSky = 0xE8F0F8, kSteel = 0x8090A0,
               kPipe = 0x505860, kNavy = 0x1F3A68, kRed = 0xD02020, kDarkRed = 0x501010,
               kGreen = 0x20A040, kAmber = 0xFFB000, kSegOn = 0x40FF60, kSegOff = 0x103018,
               kPanel = 0x202428, kWater = 0x3070D0;

// Gathers the result of many writes. Write stands before "&& ok" so that it still runs after an
// earlier failure: the remaining pictures are written, and one failure keeps ok false to the end.
struct Output {
  std::string dir;
  bool ok = true;
  void Bmp(const std::string& name, const Picture& p) { ok = Write(dir + "/" + name + ".BMP", demo_media::BmpBytes(p)) && ok; }
  // A picture drawn on black with its mask: black is where the scene shows through.
  void Masked(const std::string& name, const Picture& p) {
    Bmp(name, p);
    // The mask is derived from the colour alone, so a visible part of a masked picture must not be
    // drawn in pure black or it turns into a hole.
    ok = Write(dir + "/MASK/" + name + ".BMP", demo_media::BmpBytes(demo_media::MaskOf(p, kBlack))) && ok;
  }
};

void CentredText(Picture* p, int y, const std::string& text, int scale, uint32_t rgb) {
  p->Text((p->Width() - Picture::TextWidth(text, scale)) / 2, y, text, scale, rgb);
}

Picture TitlePicture() {
  Picture p(700, 520, kNavy);
  for (int y = 0; y < 520; y += 4) p.FillRect(0, y, 700, 2, 0x24427A);
  CentredText(&p, 150, "TOLMIX", 12, kWhite);
  CentredText(&p, 270, "DEMO COURSE", 5, kAmber);
  CentredText(&p, 340, "GAS HANDLING BASICS", 3, kWhite);
  return p;
}

Picture LogoPicture() {
  Picture p(200, 140, kNavy);
  p.Frame(4, 4, 192, 132, 3, kAmber);
  CentredText(&p, 40, "TOLMIX", 5, kWhite);
  CentredText(&p, 90, "DEMO", 3, kAmber);
  return p;
}

// The scene's background: a nitrogen bottle feeding a tank through valve V1,
// a pressure display above the valve, the alarm lamp's place at the right.
Picture PlantPicture() {
  // Later shapes cover earlier ones, so the order below matters: the bottle's label has to follow
  // its body, and the unit text its panel.
  Picture p(700, 520, kSky);
  p.Text(20, 20, "GAS SUPPLY LINE", 3, kNavy);
  p.FillRect(40, 150, 60, 200, kSteel);             // the bottle
  p.FillCircle(70, 150, 30, kSteel);
  p.FillRect(60, 105, 20, 20, kPipe);
  p.Text(52, 240, "N2", 3, kWhite);
  // The gap between this pipe and the next, from 276 to 324, is 48 pixels, the width of the Valve
  // picture.
  p.Line(100, 250, 276, 250, 10, kPipe);            // to the valve
  p.Line(324, 250, 480, 250, 10, kPipe);            // from the valve to the tank
  p.Line(300, 226, 300, 160, 6, kPipe);             // to the pressure display
  p.FillRect(280, 100, 130, 60, kPanel);            // the display's panel
  p.Text(360, 120, "BAR", 2, kWhite);
  // 140 by 180 leaves room for the 120 by 160 Tank picture with 10 pixels on each side.
  p.Frame(470, 170, 140, 180, 4, kPipe);            // the tank's place
  p.Text(20, 470, "V1 MAIN FEED VALVE", 2, kNavy);
  p.FillRect(610, 50, 60, 60, 0xC8D0D8);            // the lamp's seat
  return p;
}

Picture Valve(uint32_t body) {
  Picture p(48, 48, kBlack);
  for (int y = 0; y < 48; ++y) {  // two triangles point to point: the valve symbol
    // The row's distance from the middle sets the width of both triangles: at y = 24 each is 20
    // wide and they meet at x = 24; at y = 14 each is 10 wide, from 4 to 14 and from 34 to 44.
    // Rows up to 8 and from 40 on are drawn black, which cuts the outer corners off and leaves
    // them transparent in the mask.
    const int half = std::abs(24 - y);
    p.FillRect(4, y, std::max(0, 20 - half), 1, y > 8 && y < 40 ? body : kBlack);
    p.FillRect(44 - std::max(0, 20 - half), y, std::max(0, 20 - half), 1, y > 8 && y < 40 ? body : kBlack);
  }
  p.FillRect(22, 4, 4, 20, kPipe);  // the stem
  p.FillRect(14, 2, 20, 4, kPipe);  // the hand wheel
  return p;
}

// The circles go from the outside in, each over the last: rim, glow, highlight. Only the glow
// varies, so all lamps share one outline.
Picture Lamp(uint32_t glow) {
  Picture p(40, 40, kBlack);
  p.FillCircle(20, 20, 18, 0x404040);
  p.FillCircle(20, 20, 15, glow);
  p.FillCircle(14, 14, 3, 0xFFE0E0);
  return p;
}

Picture Tank(int percent) {
  Picture p(120, 160, kWhite);
  p.Frame(0, 0, 120, 160, 3, kPipe);
  // 154 is the height inside the 3-pixel frame. At 20 percent h is 30 and the water runs from 127
  // down to 157; at 95 it is 146 and starts at 11. The percentage must stay within 0 to 100 or the
  // water leaves the frame.
  const int h = 154 * percent / 100;
  p.FillRect(3, 157 - h, 114, h, kWater);
  // Drawn after the water, which covers this height when the tank is nearly full.
  p.Text(36, 10, "TANK", 2, kNavy);
  return p;
}

Picture Icon(uint32_t colour, const std::string& sign) {
  Picture p(32, 32, kWhite);
  p.FillCircle(16, 16, 14, colour);
  p.Text(16 - Picture::TextWidth(sign, 3) / 2 + 1, 6, sign, 3, kWhite);
  return p;
}

// Stops at once if a directory cannot be made, but carries on past a failed picture and reports it
// at the end. BMP has to be created before the MASK directory inside it.
bool Pictures(const std::string& dir) {
  Output out{dir + "/BMP"};
  if (!MakeDir(out.dir) || !MakeDir(out.dir + "/MASK")) return false;
  out.Bmp("DEMO", TitlePicture());
  out.Bmp("DEMOLOGO", LogoPicture());
  // The window's icon (BMP\<product base>.ICO).
  Picture icon(32, 32, kBlack);
  icon.FillCircle(16, 16, 15, kNavy);
  icon.Text(7, 9, "T", 3, kAmber);
  out.ok = Write(out.dir + "/DEMO.ICO", demo_media::IcoBytes(icon, kBlack)) && out.ok;
  out.Bmp("PLANT", PlantPicture());
  // The pressure display: one strip per character; METER itself is the blank.
  const std::string chars = "0123456789#-";
  for (char c : chars) {
    // The subtraction works on each colour channel without borrowing: 0x103018 becomes 0x082010, a
    // background a little darker than the unlit segments.
    Picture d(16, 24, kSegOff - 0x081008);
    // The decimal point is stored under "#", so METER#.BMP shows a dot.
    d.SegmentDigit(0, 0, 16, 24, c == '#' ? '.' : c, kSegOn, kSegOff);
    out.Bmp(std::string("METER") + c, d);
  }
  Picture blank(16, 24, kSegOff - 0x081008);
  blank.SegmentDigit(0, 0, 16, 24, ' ', kSegOn, kSegOff);
  out.Bmp("METER", blank);
  out.Masked("VALVE", Valve(kRed));
  out.Masked("VALVEOK", Valve(kGreen));
  out.Masked("LAMP", Lamp(kRed));
  // The lamp's frames: dark to full glow and back.
  const uint32_t glow[] = {kDarkRed, 0x901818, kRed, 0xFF5050};
  for (int k = 0; k < 4; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "LAMPF#%02d", k);
    out.Bmp(name, Lamp(glow[k]));
  }
  // The numbered frames get no masks of their own; this picture has the same outline, so its mask
  // fits them too.
  out.Masked("LAMPF", Lamp(kDarkRed));
  out.Bmp("TANK", Tank(20));
  out.Bmp("TANKFULL", Tank(95));
  out.Bmp("ERROR", Icon(kRed, "X"));
  out.Bmp("WARNING", Icon(kAmber, "!"));
  out.Bmp("QUESTION", Icon(0x2060C0, "?"));
  out.Bmp("INFO", Icon(kGreen, "I"));
  Picture open(16, 16, kWhite);
  open.FillRect(2, 6, 12, 4, kGreen);
  out.Bmp("OPEN", open);
  Picture close(16, 16, kWhite);
  close.Line(3, 3, 12, 12, 3, kRed);
  close.Line(12, 3, 3, 12, 3, kRed);
  out.Bmp("CLOSE", close);
  return out.ok;
}

bool Sounds(const std::string& dir) {
  const std::string snd = dir + "/SND";
  if (!MakeDir(snd)) return false;
  using demo_media::Tone;
  const struct {
    const char* name;
    std::vector<Tone> tones;
  } kSounds[] = {
      {"HELLO", {{523, 120}, {659, 120}, {784, 200}}},
      {"BYE", {{784, 120}, {659, 120}, {523, 200}}},
      {"WARN", {{440, 150}, {0, 50}, {440, 150}}},
      {"ASK", {{587, 100}, {784, 150}}},
      {"ERROR", {{220, 300}}},
      {"INFO", {{880, 120}}},
      {"CLOSE", {{660, 60}}},
      {"CLICK", {{1200, 20}}},
      {"EVAL", {{700, 80}, {0, 40}, {700, 80}}},
      {"RIGHT", {{660, 100}, {880, 220}}},
      {"WRONG", {{300, 150}, {200, 250}}},
      {"STOP", {{500, 100}, {400, 100}, {300, 200}}},
      {"ALARM", {{900, 200}, {600, 200}, {900, 200}, {600, 200}}},
      {"HISS", {{150, 400}}},
  };
  bool ok = true;
  // The file name comes from the table, so a new sound needs only a new row.
  for (const auto& s : kSounds) ok = Write(snd + "/" + s.name + ".WAV", demo_media::WavBytes(s.tones)) && ok;
  return ok;
}

bool Videos(const std::string& dir) {
  const std::string avi = dir + "/AVI";
  if (!MakeDir(avi)) return false;
  // The tank filling: twenty frames from pale to deep blue.
  plat_test::AviClip clip;
  clip.width = 64;
  clip.height = 48;
  clip.fps = 10;
  // Makes sure the clip holds just the twenty frames added below, two seconds at 10 frames a
  // second.
  clip.frames.clear();
  for (int k = 0; k < 20; ++k) {
    // Runs from 224 down to 224 - 19 * 9 = 53, so it never drops below zero. The colour goes from
    // 0x70E0F0 to 0x1A35F0: red and green fade while blue stays.
    const uint32_t fade = uint32_t(0xE0 - k * 9);
    clip.frames.push_back((fade / 2) << 16 | fade << 8 | 0xF0);
  }
  return Write(avi + "/FILL.AVI", plat_test::AviBytes(clip));
}

// A help document's source: the first line is the title, every further line
// a line of the page (";" lines are comments).
bool Pdf(const std::string& source, const std::string& output) {
  std::string text;
  if (!Read(source, &text)) return false;
  std::istringstream in(text);
  std::string line, title;
  std::vector<std::string> lines;
  // Counts comments and blank lines too, so that the number in an error message matches the source
  // file.
  int number = 0;
  bool haveTitle = false;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == ';') continue;
    if (!haveTitle) {
      // Blank lines are skipped only before the title; after it they are kept as empty lines of
      // the page.
      if (line.empty()) continue;
      title = line;
      haveTitle = true;
    } else {
      lines.push_back(line);
    }
    // Checked inside the loop so that the message names the line that is too much: 48 lines pass,
    // the 49th stops the run before anything is written.
    if (lines.size() > 48) {
      std::cerr << source << ":" << number << ": error: more than 48 lines do not fit on the page\n";
      return false;
    }
  }
  if (!haveTitle) {
    std::cerr << source << ":" << number << ": error: no title line\n";
    return false;
  }
  return Write(output, demo_media::PdfBytes(title, lines));
}

// The output is opened only after the whole source has been converted, so a faulty source leaves
// an existing score file untouched. The error text is joined directly to the source name and a
// colon.
bool Score(const std::string& source, const std::string& output) {
  std::string text, bytes, error;
  if (!Read(source, &text)) return false;
  if (!demo_media::ScoreBytes(text, &bytes, &error)) {
    std::cerr << source << ":" << error << "\n";
    return false;
  }
  return Write(output, bytes);
}

}  // namespace

// Exits with 0 on success, 1 when a job failed and 2 when the arguments fit no command. The number
// of arguments must match exactly, and help counts only when it stands alone. Requested help goes
// to standard output, the usage after a mistake to standard error.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  bool ok = false;
  if (args.size() == 2 && args[0] == "pictures") {
    ok = Pictures(args[1]);
  } else if (args.size() == 2 && args[0] == "sounds") {
    ok = Sounds(args[1]);
  } else if (args.size() == 2 && args[0] == "videos") {
    ok = Videos(args[1]);
  } else if (args.size() == 3 && args[0] == "pdf") {
    ok = Pdf(args[1], args[2]);
  } else if (args.size() == 3 && args[0] == "score") {
    ok = Score(args[1], args[2]);
  } else {
    std::cerr << kUsage;
    return 2;
  }
  return ok ? 0 : 1;
}
