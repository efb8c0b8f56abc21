#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/testing/tempdrive.h"
#include "platform/png.h"
#include "tools/scenec/compiler.h"
#include "tools/scenerun/runner.h"

namespace {

TEST(SceneRunTest, RunsAScriptWithAnsweredBoxesAndReportsItsEnd) {
  plat_test::TempDrive drive;
  scenec::CompileResult r = scenec::Compile(
      "DialogBox \"Open the valve?\", YESNO -> $0\n"
      "If $0 = \"NO\"\n  Call \"MISSING\"\nEndIf\n"
      "Suspend 2\nPlay \"BIP\", LOOP\nPlay \"\", STOP\nCursor \"CROSS\"\nHideCursor\n", "t");
  ASSERT_TRUE(r.ok());
  drive.write("LDE/Q1", std::string(r.bytes.begin(), r.bytes.end()));

  scenerun::Options o;
  std::string error;
  ASSERT_TRUE(scenerun::ParseArgs({"--data", drive.host(""), "--answers", "7", "--set",
                                   "LANG=FR", "Q1"}, o, error)) << error;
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
  o.script = "NOSUCH";
  EXPECT_EQ(scenerun::Run(o, none), 1);
}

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
  auto picture = [&](const std::string& rel, const plat::Raster& r) {
    drive.write(rel, "");
    ASSERT_TRUE(r.SaveBmp("T:\\" + rel));
  };
  plat::Raster back(200, 120, 0x0000FF);
  back.FillRect(plat::Rect::At(0, 60, 200, 60), 0x00FF00);
  picture("BMP/BACK.BMP", back);
  plat::Raster lamp(10, 10, 0), mask(10, 10, 0xFFFFFF);
  lamp.FillRect(plat::Rect::At(2, 2, 6, 6), 0xFF0000);
  mask.FillRect(plat::Rect::At(2, 2, 6, 6), 0);
  picture("BMP/LAMP.BMP", lamp);
  picture("BMP/MASK/LAMP.BMP", mask);
  picture("BMP/VALVE.BMP", plat::Raster(8, 8, 0xFFFF00));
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
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t> want = plat::PngBytes(image);
  EXPECT_EQ(bytes, std::string(want.begin(), want.end()));
  EXPECT_NE(out.str().find("event: scene image written to " + png), std::string::npos);

  o.png = drive.host("no/such/dir/x.png");
  std::ostringstream failed;
  EXPECT_EQ(scenerun::Run(o, failed), 1);
}

TEST(SceneRunTest, RefusesBadArguments) {
  scenerun::Options o;
  std::string error;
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
    EXPECT_EQ(scenerun::Main({help}, out, err), 0) << help;
    EXPECT_EQ(out.str(), scenerun::kUsage);
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(scenerun::Main({"--data", "/x", "--fast", "Q1"}, out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str().rfind("scenerun: unknown option --fast\n", 0), 0u) << err.str();
}

}  // namespace

namespace {

// The indented examples of the compiler's README from its text form on,
// with "..." standing for a body.
std::vector<std::string> ReadmeExamples() {
  std::ifstream in(SCENEC_README);
  std::vector<std::string> blocks;
  std::string line, block;
  bool textForm = false;
  while (std::getline(in, line)) {
    if (line.rfind("## The text form", 0) == 0) textForm = true;
    const bool code = line.rfind("    ", 0) == 0;
    if (textForm && code) {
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
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

TEST(SceneRunTest, TheCompilersExamplesCompileAndRun) {
  const std::vector<std::string> blocks = ReadmeExamples();
  ASSERT_GE(blocks.size(), 5u);
  plat_test::TempDrive drive;
  int n = 0;
  for (std::string source : blocks) {
    SCOPED_TRACE(source);
    scenec::CompileResult r = scenec::Compile(source, "readme");
    // Labels that an example jumps to without showing them.
    bool labelsAdded = false;
    for (const auto& e : r.errors)
      if (e.text.rfind("unknown label ", 0) == 0) {
        source += e.text.substr(14) + ": NOP\n";
        labelsAdded = true;
      }
    if (labelsAdded) r = scenec::Compile(source, "readme");
    ASSERT_TRUE(r.ok()) << r.errors[0].Format();
    const std::string name = "EX" + std::to_string(++n);
    drive.write("LDE/" + name, std::string(r.bytes.begin(), r.bytes.end()));
    scenerun::Options o;
    o.dataDir = drive.host("");
    o.script = name;
    o.ticks = 200;
    std::ostringstream out;
    EXPECT_EQ(scenerun::Run(o, out), 0);
    EXPECT_NE(out.str().find("LDE# open " + name + " @ -1\n"), std::string::npos) << out.str();
  }
}

}  // namespace
