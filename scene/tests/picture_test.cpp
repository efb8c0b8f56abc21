// The picture boxes of the global commands Display, DisplayStretch and
// DisplayZoom.
#include "scene/tests/engine_fixture.h"

namespace scene_test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(EngineTest, PictureBoxesShowTheirPictureAndTheScriptGoesOn) {
  struct Case {
    const char* source;
    Strings pictures;
    Strings boxes;   // error boxes
  };
  const Case cases[] = {
      {"Display \"LAMP\"", {"LAMP zoom 1"}, {}},
      {"DisplayStretch \"LAMP\", 120, 300", {"LAMP 120x300"}, {}},
      {"DisplayStretch \"LAMP\", 0, 0", {"LAMP 0x0"}, {}},
      {"DisplayZoom \"LAMP\", 0.5", {"LAMP zoom 0.5"}, {}},
      {"DisplayZoom \"LAMP\", -2", {"LAMP zoom -2"}, {}},
      // A subdirectory of the picture directory is inside it.
      {"Display \"CH2\\LAMP\"", {"CH2\\LAMP zoom 1"}, {}},
      {"Display \"CH2/..LAMP\"", {"CH2/..LAMP zoom 1"}, {}},
      // Names that leave it are a missing picture, and nothing is shown.
      {"Display \"..\\LAMP\"", {}, {"vte2(BMP\\..\\LAMP.BMP)"}},
      {"DisplayStretch \"CH2\\..\\..\\X\", 1, 1", {}, {"vte2(BMP\\CH2\\..\\..\\X.BMP)"}},
      {"DisplayZoom \"CH2/..\", 2", {}, {"vte2(BMP\\CH2/...BMP)"}},
      {"Display \"C:LAMP\"", {}, {"vte2(BMP\\C:LAMP.BMP)"}},
      {"Display \"\\LAMP\"", {}, {"vte2(BMP\\\\LAMP.BMP)"}},
      {"Display \"/LAMP\"", {}, {"vte2(BMP\\/LAMP.BMP)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    boxes.pictures.clear();
    boxes.boxes.clear();
    host.ends = 0;
    Script("MAIN", std::string(c.source) + "\nTimer 88");
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    RunToEnd();
    EXPECT_EQ(boxes.pictures, c.pictures);
    Strings shown;
    for (const Box& b : boxes.boxes) shown.push_back(b.text);
    EXPECT_EQ(shown, c.boxes);
    EXPECT_EQ(vte.Timer->Interval(), 88);   // the script went on
  }
}

TEST_F(EngineTest, ZoomThatNoBoxTakesIsARefusedValue) {
  boxes.zoomFits = false;
  Script("MAIN", "DisplayZoom \"LAMP\", 1e30\nDisplay \"HUGE\"");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  RunToEnd();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "vte7(-1|DisplayZoom|MAIN|0)");
  EXPECT_EQ(boxes.boxes[1].text, "vte7(-1|Display|MAIN|0)");
}

}  // namespace
}  // namespace scene_test
