/*
 * Tests the scene runner end to end: a script is compiled in memory, its bytes are stored under
 * LDE on a temporary drive, and the run's text output, return value and scene image are checked.
 * Compiled script and pictures must be on the drive before the run that uses them. Text checks
 * look for whole lines or runs of adjacent lines, which fix wording and order; image checks read
 * single pixels whose positions follow from where the script put each picture. Each test makes its
 * own drives and options. SCENERUN_OUT and SCENEC_README must be defined as string literals by the
 * build.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/testing/tempdrive.h"
#include "messages/tcrypt.h"
#include "platform/png.h"
#include "tools/catalogue/catalogue_tool.h"
#include "tools/scenec/compiler.h"
#include "tools/scenerun/runner.h"

namespace {

// The answer 7 must make $0 equal "NO", since only that branch calls MISSING, and the failed call
// raises the second box. The answer list is empty by then, so that box gets 1, the OK that stands
// in once the answers run out.
TEST(SceneRunTest, RunsAScriptWithAnsweredBoxesAndReportsItsEnd) {
  plat_test::TempDrive drive;
  scenec::CompileResult r = scenec::Compile(
      "DialogBox \"Open the valve?\", YESNO -> $0\n"
      "If $0 = \"NO\"\n  Call \"MISSING\"\nEndIf\n"
      "Suspend 2\nPlay \"BIP\", LOOP\nPlay \"\", STOP\nCursor \"CROSS\"\nHideCursor\n", "t");
  ASSERT_TRUE(r.ok());
  // Building the string from an iterator pair keeps zero bytes in the compiled script; a C string
  // would stop at the first.
  drive.write("LDE/Q1", std::string(r.bytes.begin(), r.bytes.end()));

  scenerun::Options o;
  std::string error;
  ASSERT_TRUE(scenerun::ParseArgs({"--data", drive.host(""), "--answers", "7", "--set",
                                   "LANG=FR", "Q1"}, o, error)) << error;
  // LANG is stored under system variable 0. Had the parse not stored it, operator[] would add an
  // empty entry and the comparison would fail.
  EXPECT_EQ(o.config[0], "FR");
  std::ostringstream out;
  EXPECT_EQ(scenerun::Run(o, out), 0);
  const std::string s = out.str();
  EXPECT_NE(s.find("LDE# open Q1 @ -1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("event: box \"scenerun\" \"Open the valve?\" buttons 8 icon 48 -> 7\n"),
            std::string::npos) << s;
  EXPECT_NE(s.find("event: box \"VTE 8()\" \"VTE 1(R:\\LDE\\MISSING)\" buttons 3 icon 16 -> 1\n"),
            std::string::npos) << s;
  // Two ticks of Suspend, then the end.
  EXPECT_NE(s.find("event: sound BIP flags 9\nLDE# read Q1 @ 73\nLDE# Play ( 3 ), param 2\n"
                   "event: sound stopped\n"), std::string::npos) << s;
  EXPECT_NE(s.find("event: screen cursor -3\n"), std::string::npos) << s;
  EXPECT_NE(s.find("event: cursor hidden\n"), std::string::npos) << s;
  EXPECT_NE(s.find("event: end of script at tick 12\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("start "), std::string::npos);

  std::ostringstream none;
  // Only the script name changes, so the result of 1 comes from the name not being found on a
  // drive that worked just before.
  o.script = "NOSUCH";
  EXPECT_EQ(scenerun::Run(o, none), 1);
}

// No picture file is put on the drive, yet the run must still return 0: picture boxes are reported
// by name, with a zoom or a size. Display without a factor counts as zoom 1.
TEST(SceneRunTest, PictureBoxesAreEvents) {
  plat_test::TempDrive drive;
  scenec::CompileResult r = scenec::Compile(
      "Display \"LAMP\"\nDisplayStretch \"LAMP\", 10, 20\nDisplayZoom \"SUB\\LAMP\", 0.5\n", "t");
  ASSERT_TRUE(r.ok());
  drive.write("LDE/Q1", std::string(r.bytes.begin(), r.bytes.end()));
  std::ostringstream out, err;
  EXPECT_EQ(scenerun::Main({"--data", drive.host(""), "Q1"}, out, err), 0);
  const std::string s = out.str();
  EXPECT_NE(s.find("event: picture LAMP zoom 1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("event: picture LAMP 10x20\n"), std::string::npos) << s;
  EXPECT_NE(s.find("event: picture SUB\\LAMP zoom 0.5\n"), std::string::npos) << s;
}

// A scene with the Background's picture, a masked picture, an opaque one,
// one loaded hidden and one asleep after it was drawn; its image written
// as a PNG to the build directory.
TEST(SceneRunTest, WritesTheSceneImage) {
  plat_test::TempDrive drive;
  // The file is made empty through the drive first, then filled through its T: path. An ASSERT
  // inside a lambda leaves only the lambda, so after a failed save the test still goes on.
  auto picture = [&](const std::string& rel, const plat::Raster& r) {
    drive.write(rel, "");
    ASSERT_TRUE(r.SaveBmp("T:\\" + rel));
  };
  plat::Raster back(200, 120, 0x0000FF);
  // Rect::At takes x, y, width and height, so this fills rows 60 to 119 and leaves the top half
  // blue.
  back.FillRect(plat::Rect::At(0, 60, 200, 60), 0x00FF00);
  picture("BMP/BACK.BMP", back);
  // The mask is black where the lamp shows and white where the background stays. The red square
  // covers 2 to 7 both ways; with the lamp at 20,30 it lands on x 22 to 27 and y 32 to 37, which
  // holds the probe at 25,35 but not the one at 20,30.
  plat::Raster lamp(10, 10, 0), mask(10, 10, 0xFFFFFF);
  lamp.FillRect(plat::Rect::At(2, 2, 6, 6), 0xFF0000);
  mask.FillRect(plat::Rect::At(2, 2, 6, 6), 0);
  picture("BMP/LAMP.BMP", lamp);
  picture("BMP/MASK/LAMP.BMP", mask);
  // VALVE gets no file under BMP/MASK, so all of its 8 x 8 pixels are drawn, its corner at 60,30
  // included.
  picture("BMP/VALVE.BMP", plat::Raster(8, 8, 0xFFFF00));
  // Bmp[3] is loaded at x -100, and the probe at 100,30 makes sure it does not show at the
  // positive x either. Background.Clear comes last, yet the probes still expect the objects over
  // the Background's picture.
  scenec::CompileResult r = scenec::Compile(
      "Bmp[1].Bmp \"LAMP\", 20, 30\nBmp[2].Bmp \"VALVE\", 60, 30\n"
      "Bmp[3].Bmp \"VALVE\", -100, 30\nBmp[4].Bmp \"VALVE\", 140, 80\nBmp[4].Sleep\n"
      "Background.Clear\n", "t");
  ASSERT_TRUE(r.ok());
  drive.write("LDE/SCENE", std::string(r.bytes.begin(), r.bytes.end()));

  scenerun::Options o;
  std::string error;
  const std::string png = std::string(SCENERUN_OUT) + "/scenerun_scene.png";
  ASSERT_TRUE(scenerun::ParseArgs({"--data", drive.host(""), "--pictures", drive.host(""),
                                   "--size", "200x120", "--background", "BACK", "--png", png,
                                   "SCENE"}, o, error)) << error;
  std::ostringstream out;
  plat::Raster image;
  ASSERT_EQ(scenerun::Run(o, out, &image), 0) << out.str();
  ASSERT_EQ(image.Width(), 200);
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {
      {5, 5, 0x0000FF},      // the Background's picture, top half
      {5, 100, 0x00FF00},    // and bottom half
      {25, 35, 0xFF0000},    // the masked lamp
      {20, 30, 0x0000FF},    // around it the background shows
      {60, 30, 0xFFFF00},    // the opaque valve
      {100, 30, 0x0000FF},   // the hidden one is not drawn
      {145, 85, 0xFFFF00},   // the sleeping one stays
  };
  for (const Probe& p : probes) EXPECT_EQ(image.Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
  std::ifstream in(png, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Encoding the returned image again must give the file's exact bytes, so the image handed back
  // and the one written are the same.
  const std::vector<uint8_t> want = plat::PngBytes(image);
  EXPECT_EQ(bytes, std::string(want.begin(), want.end()));
  EXPECT_NE(out.str().find("event: scene image written to " + png), std::string::npos);

  // The directory does not exist, so the scene runs as before but the picture cannot be written,
  // which alone must turn the result into 1.
  o.png = drive.host("no/such/dir/x.png");
  std::ostringstream failed;
  EXPECT_EQ(scenerun::Run(o, failed), 1);
}

TEST(SceneRunTest, SavesAndResumesAScene) {
  plat_test::TempDrive drive;
  auto picture = [&](const std::string& rel, const plat::Raster& r) {
    drive.write(rel, "");
    ASSERT_TRUE(r.SaveBmp("T:\\" + rel));
  };
  picture("BMP/BACK.BMP", plat::Raster(100, 80, 0x0000FF));
  picture("BMP/VALVE.BMP", plat::Raster(8, 8, 0xFFFF00));
  auto script = [&](const std::string& name, const std::string& source) {
    scenec::CompileResult r = scenec::Compile(source, name);
    ASSERT_TRUE(r.ok());
    drive.write("LDE/" + name, std::string(r.bytes.begin(), r.bytes.end()));
  };
  script("FIRST", "Bmp[1].Bmp \"VALVE\", 10, 10\nBmp[2].Bmp \"VALVE\", 40, 10\n");
  script("NEXT", "Bmp[2].Hide\n");
  const std::string ctx = drive.host("CTX.DAT");
  scenerun::Options o;
  std::string error;
  ASSERT_TRUE(scenerun::ParseArgs({"--data", drive.host(""), "--pictures", drive.host(""),
                                   "--size", "100x80", "--background", "BACK",
                                   "--save-context", ctx, "FIRST"}, o, error)) << error;
  std::ostringstream first;
  ASSERT_EQ(scenerun::Run(o, first), 0) << first.str();
  EXPECT_NE(first.str().find("event: context saved to " + ctx + "\n"), std::string::npos);
  // Four blocks of 788 bytes, 3152 in all; a change to the size of a saved block or to their
  // number breaks this check.
  EXPECT_EQ(drive.read("CTX.DAT").size(), 4u * 788u);

  // No --background is given here, so the blue found at 5,5 can come only from the context file.
  scenerun::Options r;
  ASSERT_TRUE(scenerun::ParseArgs({"--data", drive.host(""), "--pictures", drive.host(""),
                                   "--size", "100x80", "--load-context", ctx, "NEXT"}, r, error))
      << error;
  std::ostringstream next;
  plat::Raster image;
  ASSERT_EQ(scenerun::Run(r, next, &image), 0) << next.str();
  const std::string s = next.str();
  EXPECT_NE(s.find("event: context loaded from " + ctx + "\n"), std::string::npos) << s;
  // The two lines must be adjacent: the load follows an end of script at tick 0. NEXT has to act
  // after the load, or Bmp[2] would still show at 42,12.
  EXPECT_NE(s.find("event: end of script at tick 0\nevent: context loaded"), std::string::npos) << s;
  EXPECT_EQ(image.Pixel(5, 5), 0x0000FFu);     // the saved Background picture
  EXPECT_EQ(image.Pixel(12, 12), 0xFFFF00u);   // the resumed object
  EXPECT_EQ(image.Pixel(42, 12), 0x0000FFu);   // hidden by the next script

  // One block long, so its length is a multiple of the block size, but every byte is 0xFF. The run
  // must return 1 and say so in its output.
  drive.write("BAD.DAT", std::string(788, '\xff'));
  r.loadContext = drive.host("BAD.DAT");
  std::ostringstream bad;
  EXPECT_EQ(scenerun::Run(r, bad), 1);
  EXPECT_NE(bad.str().find("refused"), std::string::npos) << bad.str();
}

TEST(SceneRunTest, RefusesBadArguments) {
  scenerun::Options o;
  std::string error;
  // Each call has one fault: no data directory, an unknown configuration name, a tick count that
  // is no number, a zero width, a width beyond the limit, and a size without a height.
  EXPECT_FALSE(scenerun::ParseArgs({"Q1"}, o, error));
  EXPECT_FALSE(scenerun::ParseArgs({"--data", "/x", "--set", "NOPE=1", "Q1"}, o, error));
  EXPECT_FALSE(scenerun::ParseArgs({"--data", "/x", "--ticks", "many", "Q1"}, o, error));
  EXPECT_FALSE(scenerun::ParseArgs({"--data", "/x", "--size", "0x5", "Q1"}, o, error));
  EXPECT_FALSE(scenerun::ParseArgs({"--data", "/x", "--size", "20000x5", "Q1"}, o, error));
  EXPECT_FALSE(scenerun::ParseArgs({"--data", "/x", "--size", "20", "Q1"}, o, error));
}

TEST(SceneRunTest, HelpOnStandardOutputAndUnknownOptionsOnStandardError) {
  for (const char* help : {"-h", "--help"}) {
    std::ostringstream out, err;
    // Help alone is enough: the parse ends there, so the missing --data and script are not
    // reported.
    EXPECT_EQ(scenerun::Main({help}, out, err), 0) << help;
    EXPECT_EQ(out.str(), scenerun::kUsage);
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(scenerun::Main({"--data", "/x", "--fast", "Q1"}, out, err), 2);
  EXPECT_EQ(out.str(), "");
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix
  // and lets more text follow.
  EXPECT_EQ(err.str().rfind("scenerun: unknown option --fast\n", 0), 0u) << err.str();
}

}  // namespace

namespace {

// The indented examples of the compiler's README from its text form on,
// with "..." standing for a body.
std::vector<std::string> ReadmeExamples() {
  // If the file cannot be opened the loop never runs and the list is empty, which the caller's
  // minimum count catches.
  std::ifstream in(SCENEC_README);
  std::vector<std::string> blocks;
  std::string line, block;
  bool textForm = false;
  while (std::getline(in, line)) {
    if (line.rfind("## The text form", 0) == 0) textForm = true;
    // Only a non-empty line without the indent closes a block. A blank line is dropped and leaves
    // the block open, so snippets parted only by blank lines become one program.
    const bool code = line.rfind("    ", 0) == 0;
    if (textForm && code) {
      // A line of spaces alone is tested for first, because substr throws when given npos as its
      // start.
      std::string body = line.substr(4);
      if (body.find_first_not_of(' ') != std::string::npos &&
          body.substr(body.find_first_not_of(' ')) == "...")
        body = "Refresh";
      block += body + "\n";
    } else if (!block.empty() && !line.empty()) {
      blocks.push_back(block);
      block.clear();
    }
  }
  // A block that runs to the end of the file has no later text line to close it.
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

TEST(SceneRunTest, TheCompilersExamplesCompileAndRun) {
  const std::vector<std::string> blocks = ReadmeExamples();
  // Without a minimum, a moved or renamed heading would leave nothing to loop over and the test
  // would pass.
  ASSERT_GE(blocks.size(), 5u);
  plat_test::TempDrive drive;
  int n = 0;
  // Taken by value, since missing labels are appended to the source below.
  for (std::string source : blocks) {
    SCOPED_TRACE(source);
    scenec::CompileResult r = scenec::Compile(source, "readme");
    // Labels that an example jumps to without showing them.
    bool labelsAdded = false;
    for (const auto& e : r.errors)
      if (e.text.rfind("unknown label ", 0) == 0) {
        // "unknown label " is 14 characters long, so "unknown label DONE" adds the line "DONE:
        // NOP". The second compile waits for the loop to end, because assigning r would replace
        // the errors being walked.
        source += e.text.substr(14) + ": NOP\n";
        labelsAdded = true;
      }
    if (labelsAdded) r = scenec::Compile(source, "readme");
    ASSERT_TRUE(r.ok()) << r.errors[0].Format();
    // The examples share one drive, so each gets its own name: EX1, EX2 and so on.
    const std::string name = "EX" + std::to_string(++n);
    drive.write("LDE/" + name, std::string(r.bytes.begin(), r.bytes.end()));
    scenerun::Options o;
    o.dataDir = drive.host("");
    o.script = name;
    // An example may loop for ever; the limit ends it, and the checks ask only that it was opened
    // and that the run returned 0.
    o.ticks = 200;
    std::ostringstream out;
    EXPECT_EQ(scenerun::Run(o, out), 0);
    EXPECT_NE(out.str().find("LDE# open " + name + " @ -1\n"), std::string::npos) << out.str();
  }
}

// Seven-segment digits, 8 x 12, green on black: segments a b c d e f g.
plat::Raster Digit(const char* segments) {
  // Segments stay within columns 1 to 6, so neighbouring digits never touch. Rows 0, 5 and 11 hold
  // a, g and d; the uprights fill rows 1 to 4 and 6 to 10. An empty string gives a black cell.
  plat::Raster r(8, 12, 0x000000);
  const uint32_t on = 0x00FF00;
  for (const char* p = segments; *p; ++p) {
    switch (*p) {
      case 'a': r.FillRect(plat::Rect::At(1, 0, 6, 1), on); break;
      case 'b': r.FillRect(plat::Rect::At(6, 1, 1, 4), on); break;
      case 'c': r.FillRect(plat::Rect::At(6, 6, 1, 5), on); break;
      case 'd': r.FillRect(plat::Rect::At(1, 11, 6, 1), on); break;
      case 'e': r.FillRect(plat::Rect::At(1, 6, 1, 5), on); break;
      case 'f': r.FillRect(plat::Rect::At(1, 1, 1, 4), on); break;
      case 'g': r.FillRect(plat::Rect::At(1, 5, 6, 1), on); break;
    }
  }
  return r;
}

// An instrument panel: a digit display that runs to its value with a gauge
// under it, a valve with its pop-up menu from a tag catalogue, and a lamp
// that blinks.
TEST(SceneRunTest, InstrumentValveAndBlinkingLamp) {
  plat_test::TempDrive drive;
  auto picture = [&](const std::string& rel, const plat::Raster& r) {
    drive.write(rel, "");
    ASSERT_TRUE(r.SaveBmp("T:\\" + rel));
  };
  // The index is the digit: entry 5 is "acdfg", without b and e.
  const char* segments[] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                            "acdfg",  "acdefg", "abc", "abcdefg", "abcdfg"};
  for (int k = 0; k < 10; ++k) picture("BMP/D" + std::to_string(k) + ".BMP", Digit(segments[k]));
  picture("BMP/D#.BMP", Digit("d"));
  picture("BMP/D-.BMP", Digit("g"));
  picture("BMP/D.BMP", Digit(""));
  picture("BMP/BACK.BMP", plat::Raster(240, 160, 0xC0C0C0));
  plat::Raster valve(16, 16, 0xFFFF00);
  valve.FillRect(plat::Rect::At(6, 0, 4, 16), 0x000080);
  picture("BMP/VALVE.BMP", valve);
  picture("BMP/OPEN.BMP", plat::Raster(8, 8, 0x00FF00));
  plat::Raster lamp(12, 12, 0x000000), mask(12, 12, 0xFFFFFF);
  // The centre 5.5 lies between pixels 5 and 6. Column 0 is at least 5.5 away, and 30.25 is over
  // 30, so the disc spans 1 to 10 and the edge stays masked.
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 12; ++y)
      if ((x - 5.5) * (x - 5.5) + (y - 5.5) * (y - 5.5) <= 30) {
        lamp.SetPixel(x, y, 0xFF0000);
        mask.SetPixel(x, y, 0);
      }
  picture("BMP/LAMP.BMP", lamp);
  picture("BMP/MASK/LAMP.BMP", mask);
  drive.write("VALVE.SRC",
              "key = default\ndate = 2026-12-18\nversion = 1.0\n\n"
              "[0]\nFeed valve V1:main line\n[1]\nActions\nOpen:OPEN\nClose\n");
  std::ostringstream err;
  // The FR directory must match the LANG=FR given to the runs, or the menu texts would not be
  // found.
  drive.write("MSG/FR/VALVE.MSG", "");
  ASSERT_EQ(BuildCatalogueFile(drive.host("VALVE.SRC"), drive.host("MSG/FR/VALVE.MSG"),
                               uint32_t(ScramblerKey()), err),
            0)
      << err.str();
  scenec::CompileResult r = scenec::Compile(
      "object Display = Bmp[10]\nobject Valve = Bmp[20]\nobject Lamp = Bmp[30]\n"
      "Display.Bmp \"D\", 20, 20\nValve.Bmp \"VALVE\", 160, 20\nLamp.Bmp \"LAMP\", 180, 100\n"
      "Valve.Tag \"VALVE\"\nLamp.Mask 2\n"
      "Display.MetrixLin 0, 75, 0, 10, 1\n"
      "Display.GaugeCreateH 20, 50, 120, 0\nDisplay.GaugeTrackBar 0, 100, 75\n",
      "instrument");
  ASSERT_TRUE(r.ok()) << r.errors[0].Format();
  drive.write("LDE/PANEL", std::string(r.bytes.begin(), r.bytes.end()));

  // The display at 20,20 shows "75" in cells 8 wide: "7" on x 20 to 27, "5" on 28 to 35, so 36 is
  // already panel. Probe 32,25 is pixel 4,5 of the second cell, on segment g. The valve's stripe
  // starts 6 in from 160, so it covers 166 to 169, which holds 168.
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {
      {24, 20, 0x00FF00},    // "7": segment a
      {24, 25, 0x000000},    // no segment g
      {32, 25, 0x00FF00},    // "5": segment g
      {34, 22, 0x000000},    // no segment b
      {36, 25, 0xC0C0C0},    // two digits, then the panel
      {106, 60, 0x000000},   // the gauge's thumb at 75 of 0..100
      {30, 64, 0x808080},    // its groove
      {30, 55, 0xC0C0C0},
      {162, 22, 0xFFFF00},   // the valve
      {168, 22, 0x000080},
  };
  uint32_t lampCentre[2] = {};
  // The runs differ only in the ticks after the end and the image name. Three extra ticks give the
  // lamp one change; six would bring it back to the same state.
  for (int run = 0; run < 2; ++run) {
    const std::string png =
        std::string(SCENERUN_OUT) + "/scenerun_instrument" + (run ? "_later" : "") + ".png";
    scenerun::Options o;
    std::string error;
    ASSERT_TRUE(scenerun::ParseArgs({"--data", drive.host(""), "--pictures", drive.host(""),
                                     "--size", "240x160", "--background", "BACK", "--set",
                                     "LANG=FR", "--after-end", run ? "3" : "0", "--png", png,
                                     "PANEL"},
                                    o, error))
        << error;
    std::ostringstream out;
    plat::Raster image;
    ASSERT_EQ(scenerun::Run(o, out, &image), 0) << out.str();
    const std::string s = out.str();
    EXPECT_NE(s.find("event: menu at 160,20: \"VALVE:main line\" hidden \"Feed valve V1\" default "
                     "\"-\" \"Open\" picture BMP\\OPEN.BMP \"Close\"\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("event: gauge at 20,50 0..100 position 75\n"), std::string::npos) << s;
    EXPECT_NE(s.find("event: end of script"), std::string::npos) << s;
    EXPECT_EQ(s.find("**error**"), std::string::npos) << s;
    for (const Probe& p : probes) EXPECT_EQ(image.Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
    // The lamp lies at 180,100, so this is its pixel 6,6, well inside the disc.
    lampCentre[run] = image.Pixel(186, 106);
  }
  // The lamp changes every three ticks: on in one picture, off in the other.
  EXPECT_NE(lampCentre[0], lampCentre[1]);
  // The inequality alone would accept two wrong colours; this holds them to the lamp's red and the
  // panel's grey, in either order.
  for (uint32_t c : lampCentre) EXPECT_TRUE(c == 0xFF0000 || c == 0xC0C0C0) << std::hex << c;
}

}  // namespace
