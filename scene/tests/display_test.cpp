// Picture objects on the scene image: drawing through masks, the erase of
// the tick, moves and resizes, value displays, blinking and frames, and
// the engine's Background operations, checked by their pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "scene/tests/display_fixture.h"

using namespace scene_test;
using plat::Raster;

namespace {

constexpr uint32_t kGrey = 0x808080, kRed = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;

TEST_F(DisplayTest, MaskedPictureOverTheBackgroundAndOpaqueOneAsItIs) {
  // A red square of 6 x 6 in a 10 x 10 black picture, and its mask.
  Raster pic(10, 10, kBlack), mask(10, 10, kWhite);
  pic.FillRect(plat::Rect::At(2, 2, 6, 6), kRed);
  mask.FillRect(plat::Rect::At(2, 2, 6, 6), kBlack);
  Picture("BMP/LAMP.BMP", pic);
  Picture("BMP/MASK/LAMP.BMP", mask);
  Raster opaque(10, 10, kBlack);
  opaque.FillRect(plat::Rect::At(2, 2, 6, 6), kRed);
  Picture("BMP/VALVE.BMP", opaque);
  const int lamp = Object(1, "LAMP", 20, 30);
  const int valve = Object(2, "VALVE", 60, 30);
  EXPECT_TRUE(At(lamp).D.Transparent);
  EXPECT_FALSE(At(valve).D.Transparent);   // no mask file
  ASSERT_NE(At(lamp).Image, nullptr);
  EXPECT_EQ(At(lamp).Image->Tag, -1);
  EXPECT_EQ(controls.changed.size(), 1u);   // the grey fill
  controls.changed.clear();
  vte.TimerTimer();
  EXPECT_EQ(Px(25, 35), kRed);
  EXPECT_EQ(Px(20, 30), kGrey);   // around the square: the background
  EXPECT_EQ(Px(29, 39), kGrey);
  EXPECT_EQ(Px(65, 35), kRed);
  EXPECT_EQ(Px(60, 30), kBlack);  // drawn as it is
  EXPECT_EQ(Px(70, 30), kGrey);
  // What changed is handed over once per tick: both pictures' places.
  EXPECT_EQ(controls.flushes, 2);
  bool lampPart = false;
  for (const auto& r : controls.changed) lampPart |= r == plat::Rect::At(20, 30, 10, 10);
  EXPECT_TRUE(lampPart);
}

TEST_F(DisplayTest, MovesLandExactlyAndTheTickErasesWhereTheObjectWas) {
  Picture("BMP/DOT.BMP", Solid(4, 4, kRed));
  struct Case {
    const char* name;
    int code, x, y, step, tx, ty;
    std::vector<std::pair<int, int>> path;   // the place after each tick
  } cases[] = {
      {"MoveX", 5, 0, 40, 5, 12, 0, {{5, 40}, {10, 40}, {12, 40}}},
      {"MoveY", 4, 40, 0, 5, 0, 12, {{40, 5}, {40, 10}, {40, 12}}},
      {"MoveTo", 3, 0, 0, 5, 12, 7, {{5, 5}, {10, 7}, {12, 7}}},
      {"MoveX back", 5, 30, 40, -5, 12, 0, {{25, 40}, {20, 40}, {15, 40}, {12, 40}}},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vte.DeleteType(2);
    vte.SetBackground(200, 150, kGrey);
    const int slot = Object(id++, "DOT", c.x, c.y);
    Sprite& s = At(slot);
    s.D.StepX = s.D.StepY = c.step;
    s.D.TargetX = c.code == 4 ? s.D.X : c.tx;
    s.D.TargetY = c.code == 5 ? s.D.Y : c.ty;
    Animate(slot, c.code);
    vte.TimerTimer();
    int px = c.path[0].first, py = c.path[0].second;
    EXPECT_EQ(Px(px, py), kRed);
    for (size_t k = 1; k < c.path.size(); ++k) {
      EXPECT_FALSE(s.D.Complete);
      vte.TimerTimer();
      const int nx = c.path[k].first, ny = c.path[k].second;
      EXPECT_EQ(s.D.X, nx);
      EXPECT_EQ(s.D.Y, ny);
      EXPECT_EQ(Px(nx, ny), kRed);
      EXPECT_EQ(s.Image->Left(), nx);
      // The place it left is background again, unless the new one covers it.
      if (std::abs(nx - px) >= 4 || std::abs(ny - py) >= 4) {
        EXPECT_EQ(Px(px, py), kGrey);
      }
      px = nx, py = ny;
    }
    EXPECT_TRUE(s.D.Complete);
    EXPECT_EQ(vte.Active[2].Count, 0u);
  }
}

TEST_F(DisplayTest, SizeAnimationsStopOnTheirTargetAndFlatKeepsTheBottomEdge) {
  Picture("BMP/BAR.BMP", Solid(10, 50, kRed));
  struct Case {
    const char* name;
    int code, from, step, target;
    std::vector<int> sizes, places;   // size and y (or x) after each tick
  } cases[] = {
      {"Height", 10, 10, 3, 15, {13, 15}, {100, 100}},
      {"Flat", 12, 50, -10, 20, {40, 30, 20}, {110, 120, 130}},
      {"Width", 11, 10, -4, 2, {6, 2}, {20, 20}},
      {"Narrow", 13, 10, -4, 2, {6, 2}, {24, 28}},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vte.DeleteType(2);
    vte.SetBackground(200, 150, kGrey);
    const int slot = Object(id++, "BAR", 20, 100);
    Sprite& s = At(slot);
    const bool height = c.code == 10 || c.code == 12;
    (height ? s.D.H : s.D.W) = c.from;
    (height ? s.D.TargetH : s.D.TargetW) = c.target;
    (height ? s.D.StepH : s.D.StepW) = c.step;
    Animate(slot, c.code);
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      EXPECT_FALSE(s.D.Complete);
      vte.TimerTimer();
      EXPECT_EQ(height ? s.D.H : s.D.W, c.sizes[k]) << "tick " << k + 1;
      EXPECT_EQ(height ? s.D.Y : s.D.X, c.places[k]) << "tick " << k + 1;
      EXPECT_EQ(height ? s.Picture->Height() : s.Picture->Width(), c.sizes[k]);
    }
    EXPECT_TRUE(s.D.Complete);
    EXPECT_EQ(vte.Active[2].Count, 0u);
  }
  // The flat bar's pixels: its bottom row stays at 149, above it background.
  vte.DeleteType(2);
  vte.SetBackground(200, 150, kGrey);
  const int slot = Object(9, "BAR", 20, 100);
  vte.TimerTimer();
  EXPECT_EQ(Px(25, 100), kRed);
  At(slot).D.TargetH = 20;
  At(slot).D.StepH = -10;
  Animate(slot, 12);
  for (int k = 0; k < 3; ++k) vte.TimerTimer();
  EXPECT_EQ(Px(25, 149), kRed);
  EXPECT_EQ(Px(25, 130), kRed);
  EXPECT_EQ(Px(25, 129), kGrey);
  EXPECT_EQ(Px(25, 100), kGrey);
}

TEST_F(DisplayTest, DirectResizesAndMoves) {
  Picture("BMP/BAR.BMP", Solid(10, 50, kRed));
  Sprite& s = At(Object(1, "BAR", 20, 100));
  s.D.TargetH = 20;
  EXPECT_TRUE(s.SetFlat(20));
  EXPECT_EQ(s.D.Y, 130);
  EXPECT_EQ(s.D.DrawnH, 50);   // the erase still covers the old size
  EXPECT_EQ(s.D.PrevY, 100);
  EXPECT_FALSE(s.SetHeight(30));
  EXPECT_EQ(s.D.PrevH, 20);
  EXPECT_EQ(s.D.DrawnH, 20);
  EXPECT_EQ(s.Image->Height(), 30);
  EXPECT_TRUE(s.SetPos(5, 6));
  EXPECT_EQ(s.D.StartX, 20);
  EXPECT_EQ(s.D.PrevY, 130);
  EXPECT_EQ(s.Image->Left(), 5);
  s.D.TargetW = 4;
  EXPECT_TRUE(s.SetNarrow(4));
  EXPECT_EQ(s.D.X, 11);
  // Absurd sizes and places saturate instead of overflowing; the picture
  // keeps a size it can have.
  s.D.Y = INT32_MAX - 1;
  s.SetFlat(INT32_MIN + 5);
  EXPECT_EQ(s.D.Y, INT32_MAX);
  EXPECT_EQ(s.Picture->Height(), 30);
}

// The strips of a value display: digit d is 3 pixels wide in colour
// 0x10 * (d + 1); the decimal point ("#" picture) 2 wide, the minus sign
// and the blank (the base picture) 3 wide.
class ValueDisplayTest : public DisplayTest {
 protected:
  ValueDisplayTest() {
    for (int d = 0; d < 10; ++d) {
      colours[Colour(d)] = {char('0' + d), 3};
      Picture("BMP/DIGIT" + std::to_string(d) + ".BMP", Solid(3, 5, Colour(d)));
    }
    Picture("BMP/DIGIT#.BMP", Solid(2, 5, 0x00FF00));
    Picture("BMP/DIGIT-.BMP", Solid(3, 5, 0x0000FF));
    Picture("BMP/DIGIT.BMP", Solid(3, 5, kWhite));
    colours[0x00FF00] = {'.', 2};
    colours[0x0000FF] = {'-', 3};
    colours[kWhite] = {' ', 3};
    slot = Object(1, "DIGIT", 30, 40);
    EXPECT_EQ(At(slot).LoadStrip(At(slot).Resolved, "0123456789#-"), 15);
  }
  static uint32_t Colour(int d) { return uint32_t(0x10 * (d + 1)) << 16; }
  // The display as the scene image shows it.
  std::string Shown() {
    std::string out;
    for (int x = 30; x < 200;) {
      auto it = colours.find(Px(x, 42));
      if (it == colours.end()) break;
      out += it->second.first;
      x += it->second.second;
    }
    return out;
  }
  std::map<uint32_t, std::pair<char, int>> colours;
  int slot = -1;
};

TEST_F(ValueDisplayTest, RunsToItsValueUpdatingEveryPeriodAndEndsOnTheLastUpdate) {
  Sprite& s = At(slot);
  s.D.Value = 0;
  s.D.TargetValue = 10;
  s.D.ValueStep = 2.5f;
  s.D.Decimals = 1;
  s.D.Digits = 4;
  s.D.MetrixPeriod = 2;
  s.D.MetrixCount = 0;
  Animate(slot, 35);
  s.DrawValue();   // the first value is shown at once
  std::vector<std::string> shown;
  for (int tick = 1; tick <= 9; ++tick) {
    EXPECT_FALSE(s.D.Complete) << tick;
    vte.TimerTimer();
    shown.push_back(Shown());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{" 2.5", " 2.5", " 5.0", " 5.0", " 5.0", " 7.5",
                                             " 7.5", " 7.5", "10.0"}));
  EXPECT_TRUE(s.D.Complete);
  EXPECT_EQ(vte.Active[2].Count, 0u);
  EXPECT_EQ(s.D.W, 3 + 3 + 2 + 3);
  EXPECT_EQ(s.D.TargetX, s.D.W);   // the drawing offset ends at the width
}

TEST_F(ValueDisplayTest, RenderingCases) {
  struct Case {
    const char* name;
    int anim, digits, decimals;
    float value, target, step;
    std::string shown;
    float after;
  } cases[] = {
      {"blanks, digit, point, digit", 35, 5, 1, 3.14f, 3.14f, 0, "  3.1", 3.14f},
      {"no step: the target at once", 35, 3, 0, 1, 42, 0, " 42", 42},
      {"a step past the target stops on it", 35, 2, 0, 8, 9, 5, " 9", 9},
      {"a falling value", 35, 3, 0, 5, -3, -10, " -3", -3},
      {"longer than seven characters", 35, 10, 2, 1234567.5f, 1234567.5f, 0, "1234567.50",
       1234567.5f},
      {"fewer digits than the text: cut", 35, 2, 0, 123, 123, 0, "12", 123},
      {"no digits: the picture keeps what it showed", 35, 0, 0, 5, 5, 0, "12", 5},
      {"absurd width and decimals", 35, 1000000, -4, 7, 7, 0, std::string(39, ' ') + "7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sprite& s = At(slot);
    s.D.Anim = c.anim;
    s.D.Digits = c.digits;
    s.D.Decimals = c.decimals;
    s.D.Value = c.value;
    s.D.TargetValue = c.target;
    s.D.ValueStep = c.step;
    vte.SetBackground(200, 150, kGrey);
    s.DrawValue();
    EXPECT_EQ(s.D.Value, c.after);
    vte.DrawSprite(slot);
    EXPECT_EQ(Shown(), c.shown.substr(0, 56));
  }
}

TEST_F(ValueDisplayTest, MetrixExpAndRandomValues) {
  Sprite& s = At(slot);
  // MetrixExp: the k-th update adds (1 - e^(-k / tau)) of the step.
  s.D.Anim = 36;
  s.D.Value = 0;
  s.D.TargetValue = 100;
  s.D.ValueStep = 101;
  s.D.TimeConstant = 2;
  s.D.ExpCount = 0;
  s.D.Digits = 3;
  s.DrawValue();
  EXPECT_EQ(s.D.Value, 0.0f);   // k = 0 adds nothing
  s.DrawValue();
  EXPECT_FLOAT_EQ(s.D.Value, float((1 - std::exp(-0.5)) * 101));
  EXPECT_EQ(s.D.ExpCount, 2);
  s.D.TimeConstant = 0;   // no time constant: the whole step
  s.DrawValue();
  EXPECT_EQ(s.D.Value, 100.0f);

  // Random values between 0 and 1 without decimals always show 1, and
  // never complete.
  s.D.Anim = 38;
  s.D.MinValue = 0;
  s.D.MaxValue = 1;
  s.D.Decimals = 0;
  s.D.Digits = 1;
  s.D.MetrixPeriod = 0;
  s.D.Value = 7;
  Animate(slot, 38);
  s.D.Daemon = 1;
  for (int k = 0; k < 20; ++k) {
    vte.TimerTimer();
    EXPECT_EQ(Shown(), "1");
  }
  EXPECT_FALSE(s.D.Complete);
  EXPECT_EQ(s.D.Value, 7.0f);   // the record keeps its own value
  EXPECT_EQ(vte.Active[2].Count, 1u);
  // Bounds 2 and 5 with one decimal: 2.1 ... 5.0.
  s.D.MinValue = 2;
  s.D.MaxValue = 5;
  s.D.Decimals = 1;
  s.D.Digits = 3;
  for (int k = 0; k < 50; ++k) {
    vte.TimerTimer();
    const std::string t = Shown();
    ASSERT_EQ(t.size(), 3u);
    const double v = std::atof(t.c_str());
    EXPECT_GE(v, 2.1 - 1e-9);
    EXPECT_LE(v, 5.0 + 1e-9);
  }
  // Absurd bounds draw nothing outside their range and never crash.
  s.D.MinValue = -3e38f;
  s.D.MaxValue = 3e38f;
  s.D.Decimals = 9;
  vte.TimerTimer();
}

TEST_F(DisplayTest, BlinkingAndFrames) {
  Picture("BMP/LED.BMP", Solid(4, 4, kRed));
  const int slot = Object(1, "LED", 50, 50);
  Sprite& s = At(slot);
  s.D.MaskPeriod = 3;
  s.D.MaskCount = 0;
  Animate(slot, 51);
  s.D.Daemon = 1;
  std::string seen;
  for (int tick = 1; tick <= 12; ++tick) {
    vte.TimerTimer();
    seen += Px(51, 51) == kRed ? 'x' : '.';
  }
  EXPECT_EQ(seen, "xxx....xxxx.");   // inverted on every fourth tick
  EXPECT_FALSE(s.D.Complete);

  // Period 0 hides on the next tick and completes; a negative one shows.
  s.D.MaskPeriod = 0;
  vte.TimerTimer();
  EXPECT_FALSE(s.D.Visible);
  EXPECT_EQ(vte.Active[2].Count, 0u);
  EXPECT_EQ(Px(51, 51), kGrey);
  s.D.MaskPeriod = -1;
  Animate(slot, 51);
  vte.TimerTimer();
  EXPECT_TRUE(s.D.Visible);
  EXPECT_EQ(Px(51, 51), kRed);

  // Fifteen frames shown in turn, then the first again.
  for (int k = 0; k < 15; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "BMP/LED#%02d.BMP", k);
    Picture(name, Solid(4, 4, uint32_t(k + 1)));
  }
  EXPECT_EQ(s.LoadStrip("BMP\\LED.BMP", ""), 15);
  s.D.MaskPeriod = 1;
  s.D.MaskCount = 0;
  s.D.ExpCount = 0;
  Animate(slot, 52);
  std::vector<uint32_t> frames;
  for (int tick = 1; tick <= 34; ++tick) {
    vte.TimerTimer();
    if (tick % 2 == 0) frames.push_back(Px(51, 51));
  }
  std::vector<uint32_t> want;
  for (int k = 0; k < 17; ++k) want.push_back(uint32_t(k % 15 + 1));
  EXPECT_EQ(frames, want);
  // With three frames the fourth step starts again at the first.
  for (int k = 3; k < 15; ++k) s.Strips[k].reset();
  s.D.ExpCount = 3;
  s.D.MaskCount = 1;
  vte.TimerTimer();
  EXPECT_EQ(Px(51, 51), 1u);
  EXPECT_EQ(s.D.ExpCount, 1);
}

TEST_F(DisplayTest, SleepingObjectIsNeitherErasedNorDrawn) {
  Picture("BMP/DOT.BMP", Solid(4, 4, kRed));
  const int slot = Object(1, "DOT", 20, 20);
  vte.TimerTimer();
  ASSERT_EQ(Px(21, 21), kRed);
  Sprite& s = At(slot);
  s.D.Sleeping = 1;
  s.D.TargetX = 60;
  s.D.StepX = 50;
  Animate(slot, 5);
  vte.TimerTimer();
  EXPECT_EQ(s.D.X, 60);           // it moves in its fields
  EXPECT_EQ(Px(21, 21), kRed);    // its last picture stays
  EXPECT_EQ(Px(61, 21), kGrey);   // and it is not drawn at its new place
  s.D.Sleeping = 0;
  vte.TimerTimer();
  EXPECT_EQ(Px(61, 21), kRed);
  EXPECT_EQ(Px(21, 21), kRed);    // erased where it was last drawn: 60
  // Hidden objects are erased but not drawn.
  s.D.Visible = 0;
  vte.TimerTimer();
  EXPECT_EQ(Px(61, 21), kGrey);
}

TEST_F(DisplayTest, EngineOwnObjectsAndBackgroundOperations) {
  Sprite* bg = vte.Objects[0][0];
  Sprite* panel = vte.Objects[1][0];
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(bg->D.Kind, 0);
  ASSERT_NE(bg->Picture, nullptr);
  EXPECT_EQ(bg->Picture->Width(), 200);
  EXPECT_EQ(bg->Saved->Pixel(0, 0), 0x000080u);   // the scene image as first found
  EXPECT_EQ(vte.SceneImage, &controls.image);
  EXPECT_EQ(panel->PanelControl, &controls.panel);
  EXPECT_EQ(panel->D.X, 10);
  EXPECT_EQ(panel->D.TargetY, 600);
  EXPECT_EQ(panel->D.W, 300);
  EXPECT_EQ(panel->D.H, 80);

  vte.FillBackground(0x8000000F);   // the button face colour
  EXPECT_EQ(Px(0, 0), 0xC0C0C0u);
  EXPECT_EQ(bg->D.Colour, 0x8000000Fu);
  vte.SetBackground(100, 50, 0x0000FF);
  EXPECT_EQ(bg->Picture->Width(), 100);
  EXPECT_EQ(Px(99, 49), kRed);
  EXPECT_EQ(Px(100, 50), 0xC0C0C0u);   // beyond the new size: as it was
  vte.RestoreBackground();
  EXPECT_EQ(Px(150, 100), 0x000080u);

  // A second reset keeps both objects and their pictures.
  Raster* picture = bg->Picture.get();
  vte.Reset();
  EXPECT_EQ(vte.Objects[0][0], bg);
  EXPECT_EQ(bg->Picture.get(), picture);
  EXPECT_EQ(vte.Objects[1][0], panel);

  // The Panel object moves, sizes, hides and takes cursor and hint on the
  // host panel.
  panel->SetPos(5, 7);
  panel->D.TargetH = 40;
  EXPECT_TRUE(panel->SetHeight(40));
  EXPECT_EQ(controls.panel.left, 5);
  EXPECT_EQ(controls.panel.height, 40);
  EXPECT_EQ(controls.panel.width, 300);
  panel->Hide();
  EXPECT_FALSE(controls.panel.visible);
  panel->Show();
  EXPECT_TRUE(controls.panel.visible);
  EXPECT_TRUE(panel->SetCursorName("curs05"));
  EXPECT_EQ(controls.panel.cursor, 34);
  panel->SetHint("The question panel of this scene");
  EXPECT_EQ(controls.panel.hint, "The question panel of this scene");
  EXPECT_EQ(scene::Field(panel->D.Hint), "The question panel o");
  EXPECT_TRUE(controls.panel.showHint);
  panel->ShowHint(false);
  EXPECT_FALSE(controls.panel.showHint);
  EXPECT_FALSE(panel->D.ShowHint);
}

TEST_F(DisplayTest, FixPaintsIntoTheBackgroundSoThatErasingKeepsIt) {
  Picture("BMP/DOT.BMP", Solid(4, 4, kRed));
  const int slot = Object(1, "DOT", 20, 20);
  vte.FixSprite(&At(slot));
  At(slot).D.TargetX = 80;
  At(slot).D.StepX = 60;
  Animate(slot, 5);
  vte.TimerTimer();
  EXPECT_EQ(Px(21, 21), kRed);   // erased from a background that holds it
  EXPECT_EQ(Px(81, 21), kRed);
}

TEST_F(DisplayTest, RefreshWaitsForAnimationsThenReloads) {
  Picture("BMP/DOT.BMP", Solid(4, 4, kRed));
  const int slot = Object(1, "DOT", 20, 20);
  Sprite& s = At(slot);
  s.Picture->FillRect(plat::Rect::At(0, 0, 4, 4), kWhite);
  vte.Background()->Picture->FillRect(plat::Rect::At(0, 0, 200, 150), kBlack);
  vte.Ready = false;
  EXPECT_FALSE(vte.Refresh());
  EXPECT_EQ(s.Picture->Pixel(0, 0), kWhite);
  vte.Ready = true;
  EXPECT_TRUE(vte.Refresh());
  EXPECT_EQ(s.Picture->Pixel(0, 0), kRed);
  // A blank Background is refilled with its colour, not drawn.
  EXPECT_EQ(vte.Background()->Picture->Pixel(0, 0), kGrey);
}

TEST_F(DisplayTest, ReloadShowsAHiddenObjectAndKeepsASleepingOneAsleep) {
  Picture("BMP/DOT.BMP", Solid(4, 4, kRed));
  Sprite& s = At(Object(1, "DOT", 20, 20));
  s.Hide();
  s.D.Sleeping = 1;
  EXPECT_TRUE(s.Reload());
  EXPECT_TRUE(s.D.Visible);
  EXPECT_TRUE(s.D.Sleeping);
}

TEST_F(DisplayTest, LoadingPlacesResolvesAndRefusesPaths) {
  Picture("BMP/FR/A.BMP", Solid(6, 3, kRed));
  env.config[0] = "FR";
  Sprite& s = At(Object(1, "X", 0, 0));
  EXPECT_TRUE(s.LoadBitmap("BMP\\%LANG%\\A.BMP", -40, 10));
  EXPECT_EQ(s.D.X, 40);
  EXPECT_EQ(s.D.PrevX, 40);
  EXPECT_EQ(s.D.TargetX, 40);
  EXPECT_EQ(s.D.StartX, 40);
  EXPECT_EQ(s.D.Y, 10);
  EXPECT_FALSE(s.D.Visible);
  EXPECT_EQ(scene::Field(s.D.Bitmap), "BMP\\%LANG%\\A.BMP");
  EXPECT_EQ(s.Resolved, "BMP\\FR\\A.BMP");
  EXPECT_EQ(s.BaseName, "A");
  EXPECT_EQ(s.BaseDir, "BMP\\FR\\");
  EXPECT_EQ(s.D.H, 3);
  EXPECT_EQ(s.D.DrawnW, 6);
  std::string twice = "%LANG%\\%LANG%";
  EXPECT_EQ(s.ResolvePath(twice), "FR\\%LANG%");

  // A path of 259 characters fits its field; one of 260 is refused as a
  // missing file, and so is one that grows beyond it through a variable.
  auto longPath = [](size_t n) {
    const std::string dir(120, 'D');
    return "BMP\\" + dir + "\\" + std::string(n - 4 - 121 - 4, 'P') + ".BMP";
  };
  const std::string fits = longPath(259), tooLong = longPath(260);
  ASSERT_EQ(fits.size(), 259u);
  drive.write(fits.substr(0, 125), "");
  std::string rel = fits, relLong = tooLong;
  for (char& c : rel) c = c == '\\' ? '/' : c;
  for (char& c : relLong) c = c == '\\' ? '/' : c;
  Picture(rel, Solid(2, 2, kRed));
  Picture(relLong, Solid(2, 2, kRed));
  EXPECT_TRUE(s.LoadBitmap(fits, 1, 1));
  EXPECT_EQ(scene::Field(s.D.Bitmap), fits);
  EXPECT_FALSE(s.LoadBitmap(tooLong, 2, 2));
  EXPECT_EQ(s.D.X, 1);
  env.config[0] = std::string(200, 'L');
  EXPECT_FALSE(s.LoadBitmap("BMP\\%LANG%\\A.BMP", 3, 3));
  EXPECT_EQ(s.D.X, 1);
}

TEST_F(DisplayTest, BadPictureFilesAreRefusedWithTheObjectUnchanged) {
  Raster good(4, 4, kRed);
  const std::vector<uint8_t> bytes = good.BmpBytes();
  const std::string file(bytes.begin(), bytes.end());
  std::string wrongHeader = file;
  wrongHeader[14] = 99;
  std::string absurd = file;
  absurd[18] = absurd[19] = absurd[20] = '\x7F';   // width of some 8 million
  struct Case {
    const char* name;
    const char* bytes;   // null: no file
    std::string content;
  } cases[] = {
      {"missing", nullptr, ""},
      {"empty", "", ""},
      {"truncated", "x", file.substr(0, file.size() - 3)},
      {"wrong header", "x", wrongHeader},
      {"not a picture", "x", "hello, world"},
      {"absurd size", "x", absurd},
  };
  Picture("BMP/OK.BMP", good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes) drive.write("BMP/BAD.BMP", c.content);
    else std::remove("BMP/BAD.BMP");
    vte.DeleteType(2);
    const int slot = Object(1, "BAD", 10, 10);
    Sprite& s = At(slot);
    EXPECT_EQ(s.Picture, nullptr);
    EXPECT_EQ(s.Image, nullptr);
    EXPECT_EQ(s.D.X, 0);
    // Every picture operation on it does nothing.
    vte.TimerTimer();
    vte.FixSprite(&s);
    s.D.Transparent = 0;
    vte.DrawSprite(slot);
    s.D.ValueStep = 1;
    s.D.TargetValue = 3;
    s.D.Anim = 35;
    s.DrawValue();
    EXPECT_EQ(s.D.Value, 1.0f);   // the value still runs
    EXPECT_FALSE(s.SaveToFile(""));
    EXPECT_EQ(Px(10, 10), kGrey);
    // A resize still ends on its target, so that the script goes on.
    s.D.TargetH = 12;
    s.D.StepH = 5;
    Animate(slot, 10);
    for (int k = 0; k < 3; ++k) vte.TimerTimer();
    EXPECT_TRUE(s.D.Complete);
    EXPECT_EQ(s.D.H, 12);
    // A good picture loads over it afterwards.
    EXPECT_TRUE(s.LoadBitmap("BMP\\OK.BMP", 10, 10));
  }
}

TEST_F(DisplayTest, MasksAndStripsOfOtherSizesAreCopiedClipped) {
  // A 10 x 10 red picture at (20, 20) over grey; the mask, a digit strip
  // and a frame strip of other sizes. Where a black mask covers, red shows;
  // where it does not, the picture is or-ed into the background.
  struct Case {
    const char* name;
    int maskW, maskH, stripW, stripH;
    uint32_t inside, outside;   // scene pixels at (20, 20) and (28, 28)
  } cases[] = {
      {"smaller", 4, 4, 3, 30, kRed, kGrey | kRed},
      {"larger", 40, 40, 30, 3, kRed, kRed},
      {"one pixel", 1, 1, 1, 1, kRed, kGrey | kRed},
      {"far larger", 2000, 1500, 2000, 1, kRed, kRed},
  };
  Picture("BMP/BIG.BMP", Solid(10, 10, kRed));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vte.DeleteType(2);
    vte.SetBackground(200, 150, kGrey);
    Picture("BMP/MASK/BIG.BMP", Solid(c.maskW, c.maskH, kBlack));
    Picture("BMP/BIG0.BMP", Solid(c.stripW, c.stripH, 0x112233));
    Picture("BMP/BIG#00.BMP", Solid(c.stripW, c.stripH, 0x445566));
    const int slot = Object(1, "BIG", 20, 20);
    Sprite& s = At(slot);
    ASSERT_TRUE(s.D.Transparent);
    vte.TimerTimer();
    EXPECT_EQ(Px(20, 20), c.inside);
    EXPECT_EQ(Px(28, 28), c.outside);
    EXPECT_EQ(Px(30, 30), kGrey);   // nothing beyond the picture's place
    // The digit strip goes into the picture clipped to its height.
    EXPECT_EQ(s.LoadStrip("BMP\\BIG.BMP", "0"), 15);   // BIG0, then BIG itself
    s.D.Digits = 1;
    s.D.Anim = 35;
    s.D.TargetValue = 0;
    s.DrawValue();
    EXPECT_EQ(s.Picture->Width(), c.stripW);
    EXPECT_EQ(s.Picture->Height(), 10);
    EXPECT_EQ(s.Picture->Pixel(0, 0), 0x112233u);
    // A frame is copied at its own size, clipped to the picture's.
    EXPECT_EQ(s.LoadStrip("BMP\\BIG.BMP", ""), 1);
    s.D.MaskPeriod = 1;
    s.D.MaskCount = 1;
    s.AnimateMask();
    EXPECT_EQ(s.Picture->Pixel(0, 0), 0x445566u);
    EXPECT_EQ(s.Picture->Width(), c.stripW);
    vte.TimerTimer();
  }
}

TEST_F(DisplayTest, StripNamesGoBeforeTheExtensionOfTheFileName) {
  Picture("BMP/DIR.V2/NUM0.BMP", Solid(2, 2, kRed));
  Picture("BMP/DIR.V2/NUM1.BMP", Solid(2, 2, kRed));
  Picture("BMP/DIR.V2/NUM.BMP", Solid(2, 2, kRed));
  Picture("BMP/NOEXT0", Solid(2, 2, kRed));
  Sprite s(1);
  s.D.Kind = 2;
  EXPECT_EQ(s.LoadStrip("BMP\\DIR.V2\\NUM.BMP", "01"), 15);   // then the base itself
  EXPECT_EQ(s.LoadStrip("BMP\\DIR.V2\\NUM.BMP", "012"), 2);   // NUM2 is missing
  EXPECT_EQ(s.LoadStrip("BMP\\NOEXT", "0"), 1);
  EXPECT_EQ(s.LoadStrip("BMP\\NONE.BMP", ""), 0);
}

TEST_F(DisplayTest, ClearLeavesTheEngineOwnObjects) {
  Picture("BMP/A.BMP", Solid(2, 2, kRed));
  Script("MAIN", "Background.Clear\nPanel.Clear\nBmp[1].Bmp \"A\", 0, 0\nBmp[1].Clear\n");
  ASSERT_TRUE(vte.RunScript("MAIN", -1));
  for (int k = 0; k < 8; ++k) vte.TimerTimer();
  ASSERT_NE(vte.Objects[0][0], nullptr);
  ASSERT_NE(vte.Objects[1][0], nullptr);
  EXPECT_EQ(vte.Ids[0].Get(0), scene::kBackgroundId);
  EXPECT_EQ(vte.ZOrder[1].Count, 1u);
  EXPECT_EQ(vte.Find(2, 1), nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DisplayTest, TransparentWithoutMaskIsReportedOncePerObjectWithNoTickInside) {
  Picture("BMP/A.BMP", Solid(4, 4, kRed));
  Picture("BMP/B.BMP", Solid(4, 4, kRed));
  const int a = Object(1, "A", 10, 10), b = Object(2, "B", 30, 10);
  At(a).D.Transparent = At(b).D.Transparent = 1;   // as a context record leaves them
  vte.Timer->SetEnabled(true);
  int ticksInside = 0;
  boxes.during = [&] {
    if (vte.Timer->Enabled()) ++ticksInside;
  };
  for (int k = 0; k < 3; ++k) vte.TimerTimer();
  EXPECT_TRUE(boxes.boxes.empty());   // outside designer mode: no box
  EXPECT_EQ(Px(11, 11), kGrey);       // and nothing drawn
  env.flags |= 0x1;
  for (int k = 0; k < 3; ++k) vte.TimerTimer();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "vte9(|A)");
  EXPECT_EQ(boxes.boxes[1].text, "vte9(|B)");
  EXPECT_EQ(boxes.boxes[0].caption, "Tolmix");
  EXPECT_FALSE(boxes.boxes[0].timerWasEnabled);
  EXPECT_EQ(ticksInside, 0);
  EXPECT_TRUE(vte.Timer->Enabled());
  EXPECT_EQ(Px(11, 11), kGrey);
}

TEST_F(DisplayTest, MenuHintCursorZoomAndSaving) {
  Picture("BMP/A.BMP", Solid(4, 4, kRed));
  Picture("BMP/ZOOM.BMP", Solid(8, 8, kRed));
  Sprite& s = At(Object(1, "A", 10, 10));
  auto& image = static_cast<FakeControl&>(*s.Image);
  EXPECT_EQ(image.left, 10);
  EXPECT_EQ(image.width, 4);
  EXPECT_TRUE(image.visible);

  // Title, default item, separator, A, separator, B.
  s.SetMenu({{"title", false, false, ""}, {"hint", true, true, ""}, {"-", true, false, ""},
             {"A", true, false, ""}, {"-", true, false, ""}, {"B", true, false, ""}});
  EXPECT_EQ(image.menu.size(), 6u);
  struct Click {
    int item, tag;
  } clicks[] = {{3, 1}, {5, 2}, {0, -1}, {1, 0}};
  int choices = 0;
  for (const Click& c : clicks) {
    s.MenuClick(c.item);
    EXPECT_EQ(image.Tag, c.tag) << c.item;
    EXPECT_EQ(host.choices, ++choices);
  }
  s.MenuClick(-1);   // the menu opening: no choice
  EXPECT_EQ(host.choices, choices);
  EXPECT_EQ(image.Tag, 0);

  EXPECT_TRUE(s.SetCursor(79));
  EXPECT_EQ(image.cursor, 79);
  EXPECT_FALSE(s.SetCursor(80));
  EXPECT_EQ(image.cursor, 79);
  s.SetHint("valve");
  EXPECT_EQ(image.hint, "valve");
  EXPECT_TRUE(image.showHint);

  scene::SetField(s.D.ZoomFile, "BMP\\ZOOM.BMP");
  s.D.ZoomH = 30;
  s.D.ZoomW = 40;
  s.ZoomMouseDown(scene::kRightButton, 1, 2);
  EXPECT_TRUE(controls.zooms.empty());
  s.ZoomMouseDown(scene::kLeftButton, 1, 2);
  s.ZoomMouseDown(scene::kLeftButton, 3, 4);   // a second press replaces the panel
  EXPECT_EQ(controls.zooms, (std::vector<std::vector<int>>{{1, 2, 40, 30}, {3, 4, 40, 30}}));
  EXPECT_EQ(controls.openZooms, 1);
  s.ZoomMouseUp(scene::kRightButton);
  EXPECT_EQ(controls.openZooms, 1);
  s.ZoomMouseUp(scene::kLeftButton);
  EXPECT_EQ(controls.openZooms, 0);

  EXPECT_TRUE(s.SaveToFile("BMP\\SAVED.BMP"));
  Raster back;
  ASSERT_TRUE(back.LoadBmp("BMP\\SAVED.BMP"));
  EXPECT_EQ(back.Pixel(3, 3), kRed);
  EXPECT_FALSE(s.SaveToFile("NO\\SUCH\\DIR\\X.BMP"));   // a failed write is no success
  EXPECT_FALSE(s.IsBlank());
  Sprite blank(5);
  blank.D.Kind = 2;
  EXPECT_TRUE(blank.IsBlank());
  EXPECT_FALSE(blank.Reload());
}

TEST_F(DisplayTest, VideoAndVarObjectsTakeNoPictureAndShowTheirWindow) {
  Picture("BMP/DOT.BMP", Solid(4, 4, kRed));
  for (int kind : {3, 4}) {
    SCOPED_TRACE(kind);
    Sprite s(9);
    s.D.Kind = kind;
    s.Engine = &vte;
    EXPECT_TRUE(s.LoadBitmap("BMP\\DOT.BMP", 7, -8));
    EXPECT_EQ(s.Picture, nullptr);
    EXPECT_EQ(s.D.Y, 8);
    EXPECT_FALSE(s.D.Visible);
    EXPECT_FALSE(s.Reload());
    EXPECT_FALSE(s.IsBlank());
    EXPECT_FALSE(s.SaveToFile(""));
    s.Video = controls.MakeVideo(s);
    s.Show();
    EXPECT_TRUE(static_cast<FakeVideo&>(*s.Video).visible);
    s.Hide();
    EXPECT_FALSE(static_cast<FakeVideo&>(*s.Video).visible);
  }
}

TEST_F(DisplayTest, WithoutControlsObjectsChangeInTheirFieldsOnly) {
  Picture("BMP/DOT.BMP", Solid(4, 4, kRed));
  TVTE bare;
  bare.SetPanel(&panelStandIn);
  bare.SetImage(&imageStandIn);
  bare.Reset();
  ASSERT_NE(bare.Objects[0][0], nullptr);
  EXPECT_EQ(bare.Objects[0][0]->Picture, nullptr);
  EXPECT_EQ(bare.Objects[1][0]->PanelControl, nullptr);
  const int slot = bare.CreateObject(2, 1, 0, 2, "DOT");
  Sprite& s = *bare.Objects[2][slot];
  ASSERT_TRUE(s.LoadBitmap("BMP\\DOT.BMP", 0, 0));
  bare.MakeImage(s);
  EXPECT_EQ(s.Image, nullptr);
  s.D.TargetX = 10;
  s.D.Anim = 5;
  s.D.Complete = 0;
  bare.Active[2].Insert(0, slot);
  bare.TimerTimer();
  bare.TimerTimer();
  EXPECT_EQ(s.D.X, 10);
  EXPECT_TRUE(s.D.Complete);
  bare.FillBackground(0);
  bare.RestoreBackground();
  EXPECT_TRUE(bare.Refresh());
}

}  // namespace
