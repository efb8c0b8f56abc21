// Cursors: the scene cursors registered when the engine gets the screen,
// the Cursor command and the object cursor by number and by name.
#include <gtest/gtest.h>

#include <map>

#include "scene/cursor_names.h"
#include "scene/tests/engine_fixture.h"

namespace {

using scene_test::EngineTest;

struct FakeCursors : scene::SceneCursors {
  bool Register(int n, const std::string& resource) override {
    order.push_back(n);
    registered[n] = resource;
    return resource != missing;
  }
  void SetScreenCursor(int n) override { screen.push_back(n); }
  std::vector<int> order;
  std::map<int, std::string> registered;
  std::vector<int> screen;
  std::string missing;
};

TEST(SceneCursorsOfEngine, ScreenGetsCurs01AsCursor30ToCurs50As79) {
  TVTE vte;
  FakeCursors cursors;
  cursors.missing = "curs13";
  EXPECT_EQ(vte.SetCursors(&cursors), 49);   // curs13 missing: the others are still registered
  ASSERT_EQ(cursors.order.size(), 50u);
  EXPECT_EQ(cursors.order.front(), 30);
  EXPECT_EQ(cursors.order.back(), 79);
  EXPECT_EQ(cursors.registered[30], "curs01");
  EXPECT_EQ(cursors.registered[42], "curs13");
  EXPECT_EQ(cursors.registered[79], "curs50");
  EXPECT_EQ(cursors.registered.count(29), 0u);
  EXPECT_EQ(cursors.registered.count(80), 0u);
  EXPECT_EQ(vte.SetCursors(nullptr), 0);
}

TEST(SceneCursorsOfEngine, ObjectCursorByNumberAndByName) {
  struct Case {
    const char* name;
    bool accepted;
    int number;
  };
  const Case cases[] = {
      {"DEFAULT", true, 0},     {"ARROW", true, -2},    {"HOURGLASS", true, -11},
      {"CROSS", true, -3},      {"NODROP", true, -13},  {"curs01", true, 30},
      {"curs50", true, 79},     {"curs5", true, 34},    {"curs51", false, 0},
      {"curs99", false, 0},     {"arrow", false, 0},    {"Arrow", false, 0},
      {" ARROW", false, 0},     {"ARROW ", false, 0},   {"CURS01", false, 0},
      {"curs", false, 0},       {"cursor", false, 0},   {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sprite s(1, 2);
    s.D.Cursor = 7;
    EXPECT_EQ(s.SetCursorName(c.name), c.accepted);
    EXPECT_EQ(s.D.Cursor, c.accepted ? c.number : 7);
  }
  Sprite s(1, 2);
  EXPECT_TRUE(s.SetCursor(scene::kLastSceneCursor));
  EXPECT_TRUE(s.SetCursor(-22));
  EXPECT_FALSE(s.SetCursor(80));
  EXPECT_EQ(s.D.Cursor, -22);
}

TEST_F(EngineTest, CursorCommandSetsTheScreenCursorByKeyword) {
  FakeCursors cursors;
  vte.SetCursors(&cursors);
  Script("MAIN",
         "Cursor \" ARROW \"\nCursor \"arrow\"\nCursor \"NO DROP\"\nCursor \"curs05\"\n"
         "Cursor \"HOURGLASS\"\nCursor \"\"\nCursor \"CROSS\"\nCursor \"DEFAULT\"");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  RunToEnd();
  EXPECT_EQ(cursors.screen, (std::vector<int>{-2, -13, -11, -3, 0}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(EngineTest, SetCursorCommandRefusesAnUnknownCursorWithError8) {
  Script("MAIN",
         "Bmp[1].Bmp \"A\", 0, 0\nBmp[1].SetCursor \"curs50\"\nBmp[1].SetCursor \"curs51\"\n"
         "Bmp[1].SetCursor \"hand\"\nBmp[2].SetCursor \"ARROW\"");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  RunToEnd();
  ASSERT_NE(vte.Find(2, 1), nullptr);
  EXPECT_EQ(vte.Find(2, 1)->D.Cursor, 79);
  std::vector<std::string> texts;
  for (const auto& b : boxes.boxes) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"vte7(50|SetCursor|MAIN|0)", "vte7(50|SetCursor|MAIN|0)",
                                             "vte6(2|SetCursor|MAIN|0)"}));
}

}  // namespace
