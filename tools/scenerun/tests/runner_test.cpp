#include <gtest/gtest.h>

#include <sstream>

#include "platform/tests/tempdir.h"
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

TEST(SceneRunTest, RefusesBadArguments) {
  scenerun::Options o;
  std::string error;
  EXPECT_FALSE(scenerun::ParseArgs({"Q1"}, o, error));
  EXPECT_FALSE(scenerun::ParseArgs({"--data", "/x", "--set", "NOPE=1", "Q1"}, o, error));
  EXPECT_FALSE(scenerun::ParseArgs({"--data", "/x", "--ticks", "many", "Q1"}, o, error));
}

}  // namespace
