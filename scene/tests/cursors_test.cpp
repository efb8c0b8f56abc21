// Cursors: the scene cursors registered when the engine gets the screen,
// the Cursor command and the object cursor by number and by name.
#include <gtest/gtest.h>

#include <map>

#include "scene/cursor_names.h"
#include "scene/tests/engine_fixture.h"

namespace {

using scene_test::EngineTest;

// Stands in for the screen's cursor handling and records calls instead of touching a mouse.
// Registrations go to order and registered, while screen cursor changes go to both screen and log,
// so a test can check the bare numbers or their place among the hide, clip and position calls.
struct FakeCursors : scene::SceneCursors {
  bool Register(int n, const std::string& resource) override {
    order.push_back(n);
    registered[n] = resource;
    // The entry is recorded before the refusal, so a missing resource still appears in order and
    // registered.
    return resource != missing;
  }
  void SetScreenCursor(int n) override {
    screen.push_back(n);
    log.push_back("screen " + std::to_string(n));
  }
  void ShowCursor(bool show) override { log.push_back(show ? "show" : "hide"); }
  void ClipCursor(int l, int t, int r, int b) override {
    log.push_back("clip " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) +
                  "," + std::to_string(b));
  }
  void ReleaseClip() override { log.push_back("release"); }
  void SetCursorPos(int x, int y) override {
    log.push_back("pos " + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> log;
  std::vector<int> order;
  std::map<int, std::string> registered;
  std::vector<int> screen;
  std::string missing;
};

scene::Ports WithCursors(scene::SceneCursors* c) {
  scene::Ports p;
  p.cursors = c;
  return p;
}

TEST(SceneCursorsOfEngine, ScreenGetsCurs01AsCursor30ToCurs50As79) {
  TVTE vte;
  FakeCursors cursors;
  cursors.missing = "curs13";
  // Numbers run from 30, so curs13 is cursor 30 + 12 = 42. Its refusal lowers the returned count
  // from 50 to 49 but does not end the loop.
  EXPECT_EQ(vte.Bind(WithCursors(&cursors)), 49);   // curs13 missing: the others are still registered
  ASSERT_EQ(cursors.order.size(), 50u);
  EXPECT_EQ(cursors.order.front(), 30);
  EXPECT_EQ(cursors.order.back(), 79);
  EXPECT_EQ(cursors.registered[30], "curs01");
  EXPECT_EQ(cursors.registered[42], "curs13");
  EXPECT_EQ(cursors.registered[79], "curs50");
  // count is used here because operator[] would insert the key it looks for.
  EXPECT_EQ(cursors.registered.count(29), 0u);
  EXPECT_EQ(cursors.registered.count(80), 0u);
  EXPECT_EQ(vte.Bind({}), 0);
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
    // A fresh object for each name, preset to 7, which no row expects. A refused name must leave
    // that 7 alone, which also tells a refusal from DEFAULT, whose accepted number is 0.
    Sprite s(1);
    s.D.Kind = 2;
    s.D.Cursor = 7;
    EXPECT_EQ(s.SetCursorName(c.name), c.accepted);
    EXPECT_EQ(s.D.Cursor, c.accepted ? c.number : 7);
  }
  Sprite s(1);
  s.D.Kind = 2;
  EXPECT_TRUE(s.SetCursor(scene::kLastSceneCursor));
  EXPECT_TRUE(s.SetCursor(-22));
  // A refused number keeps the previous cursor, so -22 is still there afterwards.
  EXPECT_FALSE(s.SetCursor(80));
  EXPECT_EQ(s.D.Cursor, -22);
}

TEST_F(EngineTest, CursorCommandSetsTheScreenCursorByKeyword) {
  FakeCursors cursors;
  BindCursors(&cursors);
  // Eight commands give five screen cursors. Just one of " ARROW " and "arrow" yields -2, and
  // "curs05" and the empty name yield nothing, although an object accepts curs names. The ignored
  // ones raise no message box.
  Script("MAIN",
         "Cursor \" ARROW \"\nCursor \"arrow\"\nCursor \"NO DROP\"\nCursor \"curs05\"\n"
         "Cursor \"HOURGLASS\"\nCursor \"\"\nCursor \"CROSS\"\nCursor \"DEFAULT\"");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  RunToEnd();
  EXPECT_EQ(cursors.screen, (std::vector<int>{-2, -13, -11, -3, 0}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(EngineTest, SetCursorCommandRefusesAnUnknownCursorWithError8) {
  // The two refused names leave cursor 79 from the first SetCursor in place and report vte7 each.
  // Bmp[2] was never made, so its command reports vte6 even though ARROW is a valid name.
  Script("MAIN",
         "Bmp[1].Bmp \"A\", 0, 0\nBmp[1].SetCursor \"curs50\"\nBmp[1].SetCursor \"curs51\"\n"
         "Bmp[1].SetCursor \"hand\"\nBmp[2].SetCursor \"ARROW\"");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  RunToEnd();
  ASSERT_NE(vte.Find(2, 1), nullptr);
  EXPECT_EQ(vte.Find(2, 1)->D.Cursor, 79);
  std::vector<std::string> texts;
  for (const auto& b : boxes.boxes) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"vte2(BMP\\A.BMP)", "vte7(50|SetCursor|MAIN|0)",
                                             "vte7(50|SetCursor|MAIN|0)",
                                             "vte6(2|SetCursor|MAIN|0)"}));
}

using Log = std::vector<std::string>;

TEST_F(EngineTest, MouseCommandsAndTheResetThatUndoesThem) {
  FakeCursors cursors;
  BindCursors(&cursors);
  // The last two ClipCursor numbers are a width and a height: 10, 20, 50, 40 becomes 110, 220 to
  // 160, 260. A negative width is passed on unclamped, 101 - 3 = 98. CursorPos gets no form
  // offset, and a single 0 releases the clip.
  Script("MAIN",
         "HideCursor\nHideCursor\nShowCursor\nClipCursor 10, 20, 50, 40\nCursorPos 5, 6\n"
         "ClipCursor 0\nClipCursor 1, 2, -3, 4\nCursor \"CROSS\"");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  RunToEnd();
  // The rectangle is one of the host form (at 100, 200).
  EXPECT_EQ(cursors.log, (Log{"hide", "hide", "show", "clip 110,220,160,260", "pos 5,6", "release",
                              "clip 101,202,98,206", "screen -3"}));
  cursors.log.clear();
  vte.Reset();   // still hidden once, confined, the cross: all undone
  EXPECT_EQ(cursors.log, (Log{"show", "release", "screen 0"}));
  cursors.log.clear();
  // The first Reset also cleared the engine's record of what to undo, so a second one makes no
  // calls.
  vte.Reset();
  EXPECT_TRUE(cursors.log.empty());

  // Shows beyond the hides are taken back as well; a new screen gets the
  // old one's mouse back first.
  Script("MORE", "ShowCursor\nShowCursor\nHideCursor");
  ASSERT_TRUE(vte.RunScript("MORE", -1));
  host.ends = 0;
  RunToEnd();
  cursors.log.clear();
  FakeCursors other;
  BindCursors(&other);
  // Two shows less one hide leave one show too many, so the old screen gets a single hide.
  EXPECT_EQ(cursors.log, (Log{"hide"}));
}

TEST_F(EngineTest, DialogBoxShowsTheCursorWhileItIsOpen) {
  FakeCursors cursors;
  BindCursors(&cursors);
  Log during;
  // Copies the log at the moment the box is open, so the hide that follows its closing is not in
  // the copy.
  boxes.during = [&] { during = cursors.log; };
  Script("MAIN", "HideCursor\nDialogBox \"Ready?\", OK -> $0");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  RunToEnd();
  EXPECT_EQ(during, (Log{"hide", "show"}));
  EXPECT_EQ(cursors.log, (Log{"hide", "show", "hide"}));

  // In automatic mode no box is shown and the cursor is left alone.
  env.flags |= 0x2;
  cursors.log.clear();
  vte.Reset();
  // The Reset takes back the HideCursor left over from MAIN and logs that, so the log is emptied
  // again before AUTO runs.
  cursors.log.clear();
  host.ends = 0;
  Script("AUTO", "DialogBox \"Ready?\", OK -> $0");
  ASSERT_TRUE(vte.RunScript("AUTO", -1));
  RunToEnd();
  EXPECT_TRUE(cursors.log.empty());
}

}  // namespace
