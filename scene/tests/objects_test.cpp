// The object commands and the global commands on groups of objects, run
// as compiled scripts in the engine on fake controls: one table of cases
// per family of commands.
#include <sys/stat.h>

#include <climits>
#include <functional>

#include "core/config.h"
#include "platform/colour.h"
#include "platform/winerror.h"
#include "scene/tests/display_fixture.h"

namespace scene_test {
namespace {

using Strings = std::vector<std::string>;

// Pixels are read as 0xRRGGBB. The Colour field of an object has the opposite byte order, so RED
// is 0x0000FF there and kRed here. kGrey is the colour of the empty scene.
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

// Holds what the cases share: a few one-colour pictures, ways to run a script for a fixed number
// of ticks, and ways to look into the engine's tables afterwards. Nothing moves between ticks, so
// a tick count decides exactly how far a script has got.
class ObjectsTest : public DisplayTest {
 protected:
  // Sizes and colours differ from picture to picture, so one pixel tells which picture lies on
  // top, and a height or width tells which one was loaded. Solid takes the width first: B is 6
  // wide and 4 high.
  ObjectsTest() {
    Picture("BMP/A.BMP", Solid(10, 10, kRed));     // 10 x 10 at (20, 30) in most cases
    Picture("BMP/B.BMP", Solid(6, 4, kGreen));
    Picture("BMP/BIG.BMP", Solid(30, 20, kBlue));
    Picture("BMP/OPEN.BMP", Solid(8, 8, kBlue));
  }

  // Compiles the script, starts it and runs ticks of the engine timer.
  void Run(const std::string& source, int ticks = 12) {
    Script("MAIN", source);
    // Boxes are dropped before each run, so Texts() afterwards lists those of the latest script.
    // The engine is not reset here: objects from an earlier Run stay, and cases that need an empty
    // scene call vte.Reset() themselves.
    boxes.boxes.clear();
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    Ticks(ticks);
  }
  // Runs bytes compiled from source with the last two bytes (the object
  // type of its last instruction) replaced.
  void RunWithType(const std::string& source, int16_t type, int ticks = 4) {
    scenec::CompileResult r = scenec::Compile(source, "MAIN");
    ASSERT_TRUE(r.ok()) << source;
    // The type is stored low byte first: -1 becomes FF FF and 5 becomes 05 00. This reaches types
    // that a script cannot be relied on to name.
    r.bytes[r.bytes.size() - 2] = uint8_t(type & 0xFF);
    r.bytes[r.bytes.size() - 1] = uint8_t((type >> 8) & 0xFF);
    Raw("MAIN", r.bytes);
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    Ticks(ticks);
  }
  // Calls the timer handler by hand. The clock moves on by 50 after each tick, so the first tick
  // still sees the old time and n ticks advance it by 50 * n.
  void Ticks(int n) {
    for (int k = 0; k < n; ++k) {
      vte.TimerTimer();
      clock.now += 50;
    }
  }
  // Gives null when there is no such object. Type 2 is the table of objects written Bmp[..], type
  // 3 that of Avi[..].
  Sprite* Obj(int id, int type = 2) { return vte.Find(type, id); }
  // A missing object counts as a failure with its id, but the test goes on with an empty record
  // instead of reading through a null pointer. The reference is to the live record, so it follows
  // later ticks.
  Data& D(int id, int type = 2) {
    Sprite* s = vte.Find(type, id);
    EXPECT_NE(s, nullptr) << id;
    static Data none{};
    return s ? s->D : none;
  }
  Strings Texts() const {
    Strings t;
    for (const auto& b : boxes.boxes) t.push_back(b.text);
    return t;
  }
  // The active list holds slots, not ids, so the id is looked up first. An object that does not
  // exist has a negative slot and counts as not active.
  bool InActive(int id, int type = 2) {
    const int slot = vte.FindSlot(type, id);
    return slot >= 0 && vte.Active[type].IndexOf(slot) >= 0;
  }
  // Needs an object that has an image: both pointers are followed unchecked. An object whose
  // picture failed to load has none.
  FakeControl& Image(int id) { return static_cast<FakeControl&>(*Obj(id)->Image); }
  // Looks at the host's file system directly, so the answer does not depend on the engine's own
  // file handling.
  bool Exists(const std::string& rel) {
    struct stat st;
    return ::stat(drive.host(rel).c_str(), &st) == 0;
  }
};

// The line break at the end matters, because the cases append their own commands straight after
// it. Creating this object takes one tick.
const char* const kA = "Bmp[1].Bmp \"A\", 20, 30\n";

// ---------------------------------------------------------------------------
// Creating and deleting objects.

TEST_F(ObjectsTest, CreatingAPictureObject) {
  Run(kA, 2);
  Data& d = D(1);
  EXPECT_EQ(d.Kind, 2);
  EXPECT_EQ(d.Anim, 0);
  EXPECT_EQ(scene::Field(d.Script), "MAIN");
  EXPECT_EQ(scene::Field(d.Bitmap), "BMP\\A.BMP");
  // The record keeps the height before the width. Both are 10 here, so the order shows up in the
  // tests with B, which is 6 x 4.
  EXPECT_EQ((std::vector<int>{d.X, d.Y, d.H, d.W}), (std::vector<int>{20, 30, 10, 10}));
  EXPECT_EQ(controls.images, 1);
  EXPECT_EQ((std::vector<int>{Image(1).left, Image(1).top, Image(1).width, Image(1).height}),
            (std::vector<int>{20, 30, 10, 10}));
  // The picture covers 20 to 29 across and 30 to 39 down, so (25, 35) is well inside it.
  EXPECT_EQ(Px(25, 35), kRed);
  EXPECT_TRUE(Texts().empty());
}

// A picture that cannot be loaded still leaves an object, but one without an image. A second
// creation under the same id leaves the first object and its image in place, and id -1 creates
// nothing at all.
TEST_F(ObjectsTest, CreationErrors) {
  // 251 characters make a path of 259 characters, which fits its field.
  const std::string fits(251, 'x'), over(252, 'x');
  Picture("BMP/" + fits + ".BMP", Solid(2, 2, kRed));
  struct Case {
    const char* name;
    std::string script;
    Strings errors;
    bool exists;   // object 1 afterwards
    bool image;
  } cases[] = {
      {"missing picture", "Bmp[1].Bmp \"NOPE\", 0, 0", {"vte2(BMP\\NOPE.BMP)"}, true, false},
      {"existing id", std::string(kA) + "Bmp[1].Bmp \"B\", 0, 0", {"vte5(B|1|Bmp|MAIN|0)"}, true, true},
      {"longest name", "Bmp[1].Bmp \"" + fits + "\", 0, 0", {}, true, true},
      {"name too long", "Bmp[1].Bmp \"" + over + "\", 0, 0", {"vte2(BMP\\" + over + ".BMP)"}, true,
       false},
      {"id -1", "Bmp[-1].Bmp \"A\", 0, 0", {"vte7(-1|Bmp|MAIN|0)"}, false, false},
  };
  for (const Case& c : cases) {
    vte.Reset();
    Run(c.script, 4);
    EXPECT_EQ(Texts(), c.errors) << c.name;
    // Must stop the test on a mismatch, because the next check reads through Obj(1).
    ASSERT_EQ(Obj(1) != nullptr, c.exists) << c.name;
    if (c.exists) {
      EXPECT_EQ(Obj(1)->Image != nullptr, c.image) << c.name;
    }
  }
}

// Slots are reused but never shifted while other objects live: clearing object 1 must leave object
// 2 where it is, and the next new object takes the gap.
TEST_F(ObjectsTest, ClearErasesAndFreesTheSlot) {
  Run(std::string(kA) + "Bmp[2].Bmp \"B\", 100, 100\n", 3);
  EXPECT_EQ(Px(25, 35), kRed);
  Run("Bmp[1].Clear\n", 1);
  EXPECT_EQ(Px(25, 35), kGrey);   // erased at once from the Background picture
  EXPECT_EQ(Obj(1), nullptr);
  // A free slot is marked with id -1. Were the list closed up instead, object 2 would have moved
  // to slot 0 and its id would be read here.
  EXPECT_EQ(vte.Ids[2].Get(0), -1);
  Run("Bmp[3].Bmp \"A\", 0, 0\n", 1);
  EXPECT_EQ(vte.FindSlot(2, 3), 0);   // the freed slot again
  Run("ClearAllBmp\n", 1);
  // These two points lie in object 3 at (0, 0) and object 2 at (100, 100), so both pictures must
  // be gone from the scene.
  EXPECT_EQ(Px(2, 2), kGrey);
  EXPECT_EQ(Px(102, 101), kGrey);
  // With the count back at zero the numbering starts again, which is why object 9 gets slot 0
  // below.
  EXPECT_EQ(vte.Ids[2].Count, 0u);
  Run("Bmp[9].Bmp \"A\", 0, 0\n", 1);
  EXPECT_EQ(vte.FindSlot(2, 9), 0);
}

// ---------------------------------------------------------------------------
// Moves and resizes.

struct Geometry {
  // Same order as in the record, height before width, so the tables below read x, y, h, w.
  int x, y, h, w;
  bool operator==(const Geometry& o) const { return x == o.x && y == o.y && h == o.h && w == o.w; }
};
// Lets a failed comparison print readable values. The size is printed width first, so {20, 30, 4,
// 10} appears as 20,30 10x4.
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.x << "," << g.y << " " << g.w << "x" << g.h;
}

// The last operand of an animated command is its step, and 0 means jump. MoveTo 50 with step 10
// goes from 20 to 30 in the command's own tick, then to 40 and 50, so it needs two more ticks and
// then leaves the active list.
TEST_F(ObjectsTest, MovesAndResizes) {
  struct Case {
    const char* script;   // after kA
    int ticks;            // after the commands
    // Flat keeps the bottom edge at 30 + 10 = 40, so height 4 puts the top at 36. Narrow keeps the
    // right edge at 20 + 10 = 30, so width 6 puts the left at 24. Trunc does both at once.
    Geometry want;
    bool active;          // still in the active list
  } cases[] = {
      {"Bmp[1].MoveTo 50, 60, 0", 0, {50, 60, 10, 10}, false},
      {"Bmp[1].MoveTo 50, 30, 10", 0, {30, 30, 10, 10}, true},    // one step in the command's tick
      {"Bmp[1].MoveTo 50, 30, 10", 2, {50, 30, 10, 10}, false},
      {"Bmp[1].MoveTo 0, 30, 10", 1, {0, 30, 10, 10}, false},      // turned towards the target
      // Jumped to 100 with the previous target still 20: the step points
      // away from 50 and the object reaches it at the next tick.
      {"Bmp[1].MoveTo 100, 30, 0\nBmp[1].MoveTo 50, 30, 10", 0, {50, 30, 10, 10}, false},
      {"Bmp[1].MoveY 70, 0", 0, {20, 70, 10, 10}, false},
      {"Bmp[1].MoveX 5, 0", 0, {5, 30, 10, 10}, false},
      {"Bmp[1].MoveY 50, 5", 4, {20, 50, 10, 10}, false},
      {"Bmp[1].Height 4, 0", 0, {20, 30, 4, 10}, false},
      {"Bmp[1].Width 16, 3", 2, {20, 30, 10, 16}, false},
      {"Bmp[1].Flat 4, 2", 4, {20, 36, 4, 10}, false},             // the bottom edge stays
      {"Bmp[1].Narrow 6, 2", 3, {24, 30, 10, 6}, false},           // the right edge stays
      {"Bmp[1].SetHeight 4", 0, {20, 30, 4, 10}, false},
      {"Bmp[1].SetFlat 4", 0, {20, 36, 4, 10}, false},
      {"Bmp[1].SetNarrow 4", 0, {26, 30, 10, 4}, false},
      {"Bmp[1].Size 5, 6", 0, {20, 30, 5, 6}, false},
      {"Bmp[1].Trunc 4, 4", 0, {26, 36, 4, 4}, false},
      {"Bmp[1].Size 5, 6\nBmp[1].Restore", 0, {20, 30, 10, 10}, false},
      {"Bmp[1].Size 5, 6\nBmp[1].Restore\nBmp[1].Restore", 0, {20, 30, 5, 6}, false},   // one change back
      {"Bmp[1].SetPos 7, 8", 0, {7, 8, 10, 10}, false},
      {"Bmp[1].SetPosX 7", 0, {7, 30, 10, 10}, false},
      {"Bmp[1].SetPosY 8", 0, {20, 8, 10, 10}, false},
  };
  for (const Case& c : cases) {
    vte.Reset();
    std::string src = std::string(kA) + c.script + "\n";
    int lines = 1;
    // One tick is spent per command, and commands are separated by line breaks. "Size 5, 6"
    // followed by "Restore" has one break, so two lines, and with the tick for kA the run lasts
    // three ticks plus c.ticks.
    for (const char* p = c.script; *p; ++p) lines += *p == '\n';
    Run(src, 1 + lines + c.ticks);
    const Data& d = D(1);
    EXPECT_EQ((Geometry{d.X, d.Y, d.H, d.W}), c.want) << c.script;
    EXPECT_EQ(InActive(1), c.active) << c.script;
  }
}

// Step sets the step of all four dimensions at once. Anim keeps the code of the latest move or
// resize even when that command has already finished.
TEST_F(ObjectsTest, StepAndAnimationCodes) {
  Run(std::string(kA) + "Bmp[1].Step 7\n", 3);
  EXPECT_EQ((std::vector<int>{D(1).StepX, D(1).StepY, D(1).StepH, D(1).StepW}),
            (std::vector<int>{7, 7, 7, 7}));
  // Object 1 is still there from the first run, so these commands need no kA before them.
  Run("Bmp[1].MoveTo 90, 30, 0\nBmp[1].Size 3, 3\n", 3);
  EXPECT_EQ(D(1).Anim, int(scene::kCmdSize));
  Run("Bmp[1].Trunc 2, 2\n", 2);
  EXPECT_EQ(D(1).Anim, int(scene::kCmdTrunc));
}

TEST_F(ObjectsTest, AnimationsOfOtherTypesEndAtOnce) {
  // A picture object in the Avi table: the tick does not advance it, so
  // its moves and resizes take their final value at once and the next
  // command on it does not wait.
  Run("Avi[3].Bmp \"A\", 20, 30\nAvi[3].MoveTo 80, 90, 5\nAvi[3].Height 4, 2\n"
      "Avi[3].Narrow 6, 1\nAvi[3].MetrixLin 0, 40, 0, 10, 1\nAvi[3].Ident \"done\"\n",
      7);
  const Data& d = D(3, 3);
  // Narrow comes last: the object stands at 80 and is 10 wide, so its right edge is 90, and width
  // 6 moves the left edge to 84.
  EXPECT_EQ((Geometry{d.X, d.Y, d.H, d.W}), (Geometry{84, 90, 4, 6}));
  // Six commands in seven ticks: had one of them held the script, this last one would not have
  // been reached.
  EXPECT_EQ(scene::Field(d.Ident), "done");
  EXPECT_FLOAT_EQ(d.Value, 40);
  EXPECT_TRUE(d.Complete);
  EXPECT_EQ(vte.Active[3].Count, 0u);
  EXPECT_TRUE(vte.IsFinished());
}

// ---------------------------------------------------------------------------
// Value displays and random values.

class ValueTest : public ObjectsTest {
 protected:
  // A display called D takes its digits from pictures named D plus the character, so all of these
  // files must exist before the script creates the object.
  ValueTest() {
    // Digit pictures 4 x 6: "0" .. "9", "#" (the point), "-" and the
    // display's own picture for a blank.
    const char* chars = "0123456789#-";
    for (int k = 0; chars[k]; ++k)
      Picture(std::string("BMP/D") + chars[k] + ".BMP", Solid(4, 6, Colour(k)));
    Picture("BMP/D.BMP", Solid(4, 6, 0xFFFFFF));
  }
  // Gives each picture its own shade of grey, so that a pixel identifies the character: 0 is
  // 0x101010, 1 is 0x202020 and the point, index 10, is 0xB0B0B0.
  static uint32_t Colour(int k) { return 0x101010u * uint32_t(k + 1); }
};

// The linear step is period * (to - from) / (3 * duration): 2 * 100 / 30 for the first case. The
// exponential one starts with the distance plus one away from zero, so 50 gives 51 and -50 gives
// -51, and keeps the duration as its time constant. Digits is the longest text needed: 12345 with
// two decimals is 12345.00, eight characters.
TEST_F(ValueTest, ValueStepsAndDigits) {
  struct Case {
    const char* command;
    float step;
    int digits;
    float timeConstant;
  } cases[] = {
      {"MetrixLin 0, 100, 1, 10, 2", float(2.0 * 100 / 30), 5, 0},
      {"MetrixLin 5, 5, 0, 10, 2", 1, 1, 0},          // a step of 0 becomes +1
      {"MetrixLin 10, 0, 0, 10, 2", float(2.0 * -10 / 30), 2, 0},
      {"MetrixLin 0, 100, 0, 0, 2", 0, 3, 0},          // no duration: no step
      {"MetrixLin -5, 12345, 2, 10, 1", float(1.0 * 12350 / 30), 8, 0},
      {"MetrixExp 0, 50, 0, 5, 1", 51, 2, 5},
      {"MetrixExp 50, 0, 0, 5, 1", -51, 2, 5},
      {"MetrixExp 0, 50, 0, 0, 1", 0, 2, 0},
  };
  for (const Case& c : cases) {
    vte.Reset();
    // One tick each for the creation and the command, so the fields are read just after the
    // command has set them.
    Run(std::string("Bmp[1].Bmp \"D\", 10, 10\nBmp[1].") + c.command + "\n", 2);
    const Data& d = D(1);
    EXPECT_FLOAT_EQ(d.ValueStep, c.step) << c.command;
    EXPECT_EQ(d.Digits, c.digits) << c.command;
    EXPECT_FLOAT_EQ(d.TimeConstant, c.timeConstant) << c.command;
    // The period is the last operand and a single digit in each case, so the last character of the
    // command gives the expected value.
    EXPECT_EQ(d.MetrixPeriod, std::string(c.command).back() - '0') << c.command;
  }
}

// A value display holds its script: the command after it must not run until the end value is
// reached. Five ticks are enough to start the display but not to finish it.
TEST_F(ValueTest, DigitDisplayRunsToItsValueAndHoldsTheScript) {
  Run("Bmp[1].Bmp \"D\", 10, 10\nBmp[1].MetrixLin 0, 100, 1, 10, 2\nBmp[1].Ident \"after\"\n", 5);
  EXPECT_EQ(D(1).Anim, int(scene::kCmdMetrixLin));
  EXPECT_GT(D(1).Value, 0.f);
  EXPECT_LT(D(1).Value, 100.f);
  EXPECT_EQ(scene::Field(D(1).Ident), "");   // waits for the display
  // The way from 0 to 100 takes 15 steps of 100 / 15, so 60 ticks leave ample room for the end
  // value and for the waiting Ident.
  Ticks(60);
  EXPECT_FLOAT_EQ(D(1).Value, 100.f);
  EXPECT_TRUE(D(1).Complete);
  EXPECT_FALSE(InActive(1));
  EXPECT_EQ(scene::Field(D(1).Ident), "after");
  // "100.0": 1, 0, 0, the point, 0, each 4 pixels wide.
  const int digit[] = {1, 0, 0, 10, 0};
  // Digit k starts at x = 10 + 4 * k, and the sample is taken one pixel further in. For the point,
  // k = 3, that is x = 23.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Px(10 + 4 * k + 1, 12), Colour(digit[k])) << k;
  // The object is now as wide as its digits, 5 * 4 pixels, not as the single picture it was
  // created with.
  EXPECT_EQ(D(1).W, 20);
}

// Alea has no end value, so it must not hold the script: Daemon is set, Complete stays false, and
// the object remains active while Ident runs. AleaTerminate is what takes it out of the active
// list.
TEST_F(ValueTest, RandomValuesRunWithoutHoldingTheScript) {
  Run("Bmp[1].Bmp \"D\", 10, 10\nBmp[1].Alea 1, 9, 0, 1\nBmp[1].Ident \"going on\"\n", 8);
  Data& d = D(1);
  EXPECT_EQ(d.Anim, int(scene::kCmdAlea));
  EXPECT_TRUE(d.Daemon);
  EXPECT_FALSE(d.Complete);
  EXPECT_EQ(d.Digits, 1);
  EXPECT_FLOAT_EQ(d.MinValue, 1);
  EXPECT_FLOAT_EQ(d.MaxValue, 9);
  EXPECT_EQ(scene::Field(d.Ident), "going on");
  EXPECT_TRUE(InActive(1));
  bool digitShown = false;
  for (int k = 1; k <= 9; ++k) digitShown |= Px(11, 12) == Colour(k);
  EXPECT_TRUE(digitShown);
  Run("Bmp[1].AleaTerminate\n", 2);
  EXPECT_FALSE(InActive(1));
  // Bounds the other way round, and digits kept from an earlier display.
  Run("Bmp[2].Bmp \"D\", 50, 10\nBmp[2].MetrixLin 0, 100, 1, 0, 1\nBmp[2].Alea 9, -3, 0, 1\n", 5);
  // The bounds are sorted when the command is run, so Alea 9, -3 gives -3 as the minimum and 9 as
  // the maximum.
  EXPECT_FLOAT_EQ(D(2).MinValue, -3);
  EXPECT_FLOAT_EQ(D(2).MaxValue, 9);
  // The display of 100 with one decimal needed five characters, and Alea keeps that width although
  // its own bounds are shorter.
  EXPECT_EQ(D(2).Digits, 5);
}

// The identifiers are read as whole numbers and the result has no sign: 12 and 30 give 18 either
// way round. Text that is no number counts as 0, so abc and 5 give 5, but a lone "-" on either
// side makes the result 0. Numbers too large stop at the 64-bit limits, and their distance, 2^64 -
// 1, fits only an unsigned 64-bit result.
TEST_F(ObjectsTest, ReadMetrixValueGivesTheDistanceOfTwoIdentifiers) {
  struct Case {
    const char *a, *b, *want;
  } cases[] = {
      {"12", "30", "18"}, {"30", "12", "18"}, {"-", "30", "0"}, {"12", "-", "0"},
      {"abc", "5", "5"},  {"", "", "0"},
      {"99999999999999999999", "-9999999999999999999", "18446744073709551615"},
  };
  int count = 0;
  for (const Case& c : cases) {
    vte.Reset();
    Run(std::string(kA) + "Bmp[2].Bmp \"A\", 0, 0\nBmp[1].Ident \"" + c.a + "\"\nBmp[2].Ident \"" +
            c.b + "\"\nBmp[1].ReadMetrixValue 1, 2 -> $0\n",
        6);
    EXPECT_EQ(Var(0), c.want) << c.a << " " << c.b;
    // The reset before each case sets the counter back to zero, so one measurement makes it 1.
    EXPECT_EQ(vte.MeasureCount, 1);
    ++count;
  }
  // A missing object is error 15 with its id; the count goes up anyway.
  Run("Bmp[1].ReadMetrixValue 1, 77 -> $0\nBmp[1].ReadMetrixValue 78, 1 -> $0\n", 3);
  EXPECT_EQ(Texts(), (Strings{"vte6(77|ReadMetrixValue|MAIN|0)", "vte6(78|ReadMetrixValue|MAIN|0)"}));
  // There was no reset since the last case: its 1 plus the two failed measurements make 3.
  EXPECT_EQ(vte.MeasureCount, 3);
}

// ---------------------------------------------------------------------------
// Hints and tag menus.

std::string Describe(const std::vector<scene::MenuItem>& items) {
  std::string s;
  // Joins the items with a bar and adds marks for what differs from a plain item, in a fixed
  // order: a hidden item A with picture P reads A(hidden)[P].
  for (const auto& m : items)
    s += (s.empty() ? "" : "|") + m.caption + (m.visible ? "" : "(hidden)") +
         (m.isDefault ? "(default)" : "") + (m.picture.empty() ? "" : "[" + m.picture + "]");
  return s;
}

// The record has room for 20 characters of a hint, while the control gets the whole text. Showing
// and hiding must change both the record and the control.
TEST_F(ObjectsTest, HintCommands) {
  Run(std::string(kA) + "Bmp[1].Hint \"a hint longer than twenty\"\nBmp[1].HideHint\n", 4);
  EXPECT_EQ(scene::Field(D(1).Hint), "a hint longer than t");
  EXPECT_EQ(Image(1).hint, "a hint longer than twenty");
  EXPECT_FALSE(D(1).ShowHint);
  EXPECT_FALSE(Image(1).showHint);
  Run("Bmp[1].ShowHint\n", 2);
  EXPECT_TRUE(Image(1).showHint);
}

// The first catalogue text is split at its colon: the part before it becomes the hint and the
// default item, the part after it joins the tag name in the first item. Of the second text the
// heading line is dropped, and each further line is an item with an optional picture name, where
// NONE means no picture.
TEST_F(ObjectsTest, TagMenus) {
  // The language is a directory in the catalogue's path, so these three are looked up under
  // MSG\FR.
  env.config[kCfgLanguage] = "FR";
  texts.catalogues["MSG\\FR\\VALVE.MSG"] = {"Valve V1:main line", "Heading\nOpen:OPEN\nClose:NONE\nCheck"};
  texts.catalogues["MSG\\FR\\PUMP.MSG"] = {"Pump", "Heading\nStart"};
  texts.catalogues["MSG\\FR\\EMPTY.MSG"] = {"", ""};
  struct Case {
    const char* script;   // after kA
    uint32_t flags;
    const char* hint;
    const char* menu;
  } cases[] = {
      {"Bmp[1].Tag \"VALVE\"", 0x100, "Valve V1",
       "VALVE:main line(hidden)|Valve V1(default)|-|Open[BMP\\OPEN.BMP]|Close|Check"},
      {"Bmp[1].Tag \"VALVE\"", 0x101, "Valve V1",
       "VALVE:main line|Valve V1(default)|-|Open[BMP\\OPEN.BMP]|Close|Check"},
      // A second tag replaces the menu: the item numbers stay those of one tag.
      {"Bmp[1].Tag \"VALVE\"\nBmp[1].Tag \"PUMP\"", 0x100, "Pump", "PUMP(hidden)|Pump(default)|-|Start"},
      {"Bmp[1].Hint \"mine\"\nBmp[1].Tag \"EMPTY\"", 0x100, "mine", "EMPTY(hidden)|mine(default)|-"},
  };
  for (const Case& c : cases) {
    vte.Reset();
    // The two VALVE cases differ in the lowest bit of the flags: with it set, the first item,
    // which carries the tag name, is visible.
    env.flags = c.flags;
    int lines = 1;
    for (const char* p = c.script; *p; ++p) lines += *p == '\n';
    Run(std::string(kA) + c.script + "\n", 2 + lines);
    EXPECT_EQ(scene::Field(D(1).Hint), c.hint) << c.script;
    EXPECT_EQ(Image(1).hint, c.hint) << c.script;
    EXPECT_EQ(Describe(Image(1).menu), c.menu) << c.script;
    EXPECT_TRUE(Texts().empty()) << c.script;
  }
  // The first item after the separator is choice 1.
  Run("Bmp[1].Tag \"PUMP\"\n", 2);
  // Menu positions count from 0: the tag name, the hint and the separator take 0 to 2, so position
  // 3, Start, is choice 1. The choice is left in the control's Tag and reported to the host once.
  Obj(1)->MenuClick(3);
  EXPECT_EQ(Image(1).Tag, 1);
  EXPECT_EQ(host.choices, 1);
}

// A menu belongs to the control, and an object whose picture is missing has no control. The hint
// and the tag are still stored in the record.
TEST_F(ObjectsTest, TagWithoutImageSetsOnlyTheHint) {
  // No language is set in this test, so its directory name is empty and the path has two
  // backslashes in a row.
  texts.catalogues["MSG\\\\VALVE.MSG"] = {"Valve V1:main", "H\nOpen"};
  Run("Bmp[1].Bmp \"NOPE\", 0, 0\nBmp[1].Tag \"VALVE\"\n", 3);
  EXPECT_EQ(scene::Field(D(1).Hint), "Valve V1");
  EXPECT_TRUE(Obj(1)->Menu.empty());
  EXPECT_EQ(scene::Field(D(1).Tag), "VALVE");
}

TEST_F(ObjectsTest, MissingTagCatalogueGivesItsBoxAndTraceLineAndTheScriptGoesOn) {
  struct Case {
    const char* tag;
    const char* path;
  } cases[] = {
      {"NOCAT", "MSG\\\\NOCAT.MSG"},
      {"..\\..\\NOCAT", "MSG\\\\..\\..\\NOCAT.MSG"},   // names outside the directory never open
      {"SUB\\VALVE", "MSG\\\\SUB\\VALVE.MSG"},
  };
  for (const Case& c : cases) {
    vte.Reset();
    // Without this, Lines() below would also find the error lines of the earlier cases.
    trace.lines.clear();
    std::string tag = c.tag;
    std::string quoted;
    for (char ch : tag) quoted += ch;
    Run(std::string(kA) + "Bmp[1].Tag \"" + quoted + "\"\nBmp[1].Ident \"on\"\n", 4);
    // Exactly one box is required before its fields are read by index.
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.tag;
    EXPECT_EQ(boxes.boxes[0].text, std::string("vte3(") + c.path + ")");
    // The box shows the path as its text, and the system's message for error 2, file not found, as
    // its caption.
    EXPECT_EQ(boxes.boxes[0].caption, plat::SystemMessageText(2));
    // The timer is already stopped when the box opens, so the script does not run on behind it.
    EXPECT_FALSE(boxes.boxes[0].timerWasEnabled);
    EXPECT_EQ(Lines("LDE# **error**"),
              Strings{std::string("LDE# **error** ") + c.path + " not found @ 0 (idx 37, Tag " +
                      c.tag + ", id 1, type 2)"});
    EXPECT_EQ(scene::Field(D(1).Ident), "on");
    EXPECT_TRUE(Image(1).menu.empty());
  }
}

// ---------------------------------------------------------------------------
// Pictures: zoom, load, colour, update, save, transparency, fix.

TEST_F(ObjectsTest, ZoomViews) {
  struct Case {
    const char* command;
    const char* file;
    // Sizes are cut, not rounded up: 10 * 0.33 gives 3. BIG is 30 wide and 20 high, so half of it
    // is height 10 and width 15. Products beyond the integer range stop at its limits instead of
    // wrapping round.
    int h, w;
  } cases[] = {
      {"Zoom 2.5", "BMP\\A.BMP", 25, 25},
      {"Zoom 0.33", "BMP\\A.BMP", 3, 3},
      {"ZoomBmp \"BIG\", 0.5", "BMP\\BIG.BMP", 10, 15},
      {"ZoomBmp \"NONE\", 2", "BMP\\NONE.BMP", 0, 0},   // skipped without a box
      {"ZoomBmp \"\", 3", "BMP\\A.BMP", 30, 30},
      {"Zoom 1e30", "BMP\\A.BMP", INT32_MAX, INT32_MAX},
      {"Zoom -1e30", "BMP\\A.BMP", INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    vte.Reset();
    Run(std::string(kA) + "Bmp[1]." + c.command + "\n", 3);
    EXPECT_EQ(scene::Field(D(1).ZoomFile), c.file) << c.command;
    EXPECT_EQ(D(1).ZoomH, c.h) << c.command;
    EXPECT_EQ(D(1).ZoomW, c.w) << c.command;
    EXPECT_TRUE(Image(1).zoomable) << c.command;
    EXPECT_TRUE(Texts().empty()) << c.command;
  }
}

// Load without a position keeps the object's corner and takes the size of the new picture. With a
// position the object is erased at the old place first, or its former picture would stay on the
// scene.
TEST_F(ObjectsTest, LoadingPictures) {
  Run(std::string(kA) + "Bmp[1].Load \"B\"\n", 3);
  EXPECT_EQ((Geometry{D(1).X, D(1).Y, D(1).H, D(1).W}), (Geometry{20, 30, 4, 6}));
  EXPECT_EQ(Px(21, 31), kGreen);
  EXPECT_EQ(Image(1).width, 6);
  Run("Bmp[1].Load \"A\", 100, 50\n", 1);
  EXPECT_EQ(Px(21, 31), kGrey);   // erased where it was
  EXPECT_EQ(Px(105, 55), kRed);
  // Both forms of Load report a missing picture with the same box, and so does a name one
  // character too long for the path field. Each failure leaves the script running, hence three
  // boxes.
  Run("Bmp[1].Load \"NOPE\"\nBmp[1].Load \"NOPE\", 0, 0\nBmp[1].Load \"" + std::string(252, 'y') +
          "\"\n",
      4);
  EXPECT_EQ(Texts(), (Strings{"vte2(BMP\\NOPE.BMP)", "vte2(BMP\\NOPE.BMP)",
                              "vte2(BMP\\" + std::string(252, 'y') + ".BMP)"}));
}

TEST_F(ObjectsTest, ColourFillsThePicture) {
  struct Case {
    const char* keyword;
    // The engine's value has blue in the high byte, the pixel has red there: BLUE is 0xFF0000 as a
    // colour and 0x0000FF as a pixel. GRAY is not such a triple, so its expected pixel comes from
    // the platform's own conversion.
    uint32_t colour, pixel;
  } cases[] = {
      {"WHITE", 0xFFFFFF, 0xFFFFFF}, {"BLACK", 0, 0},           {"RED", 0x0000FF, kRed},
      {"BLUE", 0xFF0000, kBlue},     {"YELLOW", 0x00FFFF, 0xFFFF00}, {"GREEN", 0x00FF00, kGreen},
      {"GRAY", 0x8000000F, plat::ColourToPixel(0x8000000F)},
  };
  for (const Case& c : cases) {
    vte.Reset();
    Run(std::string("Bmp[1].Bmp \"B\", 20, 30\nBmp[1].Color ") + c.keyword + "\n", 3);
    EXPECT_EQ(D(1).Colour, c.colour) << c.keyword;
    EXPECT_EQ(Px(22, 31), c.pixel) << c.keyword;
  }
  // An index outside the list does nothing.
  vte.Reset();
  Run("Bmp[1].Bmp \"B\", 20, 30\n", 2);
  // The keywords above are numbered 0 to 6, so 7 is the first index outside them. 300 needs both
  // bytes of the operand: taken by its low byte alone it would be 44.
  for (int16_t k : {7, -1, 300}) {
    scenec::CompileResult r = scenec::Compile("Bmp[1].Color 0", "MAIN");
    ASSERT_TRUE(r.ok());
    // The colour index lies in the sixth and fifth bytes from the end, low byte first. It is
    // written into the compiled bytes because the script language has no keyword for such a value.
    r.bytes[r.bytes.size() - 6] = uint8_t(k & 0xFF);
    r.bytes[r.bytes.size() - 5] = uint8_t(k >> 8);
    Raw("MAIN", r.bytes);
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    Ticks(2);
    EXPECT_EQ(D(1).Colour, 0u) << k;
    EXPECT_EQ(Px(22, 31), kGreen) << k;
  }
  // No picture: nothing changes.
  Run("Bmp[2].Bmp \"NOPE\", 0, 0\nBmp[2].Color RED\n", 3);
  EXPECT_EQ(D(2).Colour, 0u);
}

// The picture files are changed while the object is shown. Update reads the file of one object
// again, while Refresh also paints the whole scene anew, so a stray pixel outside the object
// disappears.
TEST_F(ObjectsTest, UpdateAndRefreshReadThePicturesAgain) {
  Run(kA, 2);
  Picture("BMP/A.BMP", Solid(10, 10, kBlue));
  Run("Bmp[1].Update\n", 2);
  EXPECT_EQ(Px(25, 35), kBlue);
  Picture("BMP/A.BMP", Solid(10, 10, kGreen));
  controls.image.SetPixel(150, 100, 0x123456);   // something stale on the scene
  Run("Refresh\n", 2);
  EXPECT_EQ(Px(25, 35), kGreen);
  EXPECT_EQ(Px(150, 100), kGrey);
}

// A name with a path separator, a drive colon or two dots is refused with a box, and nothing is
// written. The plain name OUT gets the picture directory and the extension added.
TEST_F(ObjectsTest, SaveToFileStaysInThePictureDirectory) {
  Run(kA, 2);
  struct Case {
    const char* name;
    const char* file;   // written, or null: refused
  } cases[] = {
      {"OUT", "BMP/OUT.BMP"}, {"..\\OUT", nullptr}, {"SUB\\OUT", nullptr}, {"C:OUT", nullptr},
      {"a/b", nullptr},       {"..", nullptr},       {"", nullptr},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    Script("MAIN", std::string("Bmp[1].SaveToFile \"") + c.name + "\"\n");
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    Ticks(2);
    if (c.file) {
      EXPECT_TRUE(Exists(c.file)) << c.name;
      EXPECT_TRUE(boxes.boxes.empty()) << c.name;
    } else {
      EXPECT_EQ(Texts(), Strings{std::string("vte7(1|SaveToFile|MAIN|0)")}) << c.name;
    }
  }
  // This is where ..\OUT would have ended up, one directory above BMP.
  EXPECT_FALSE(Exists("OUT.BMP"));
  plat::Raster back;
  // Reads the file back through the platform's own loader, so it must be a valid bitmap and not
  // merely exist.
  ASSERT_TRUE(back.LoadBmp("T:\\BMP\\OUT.BMP"));
  EXPECT_EQ(back.Pixel(3, 3), kRed);
}

// An object is transparent when a mask of the same name lies in BMP/MASK. Picture A has one, so
// its flag can be switched both ways. Picture B has none, so SetTransparent leaves it opaque and
// its picture is still drawn.
TEST_F(ObjectsTest, OpaqueAndTransparentTakeEffectAfterTheReload) {
  plat::Raster mask(10, 10, 0x000000);   // black: the picture shows everywhere
  Picture("BMP/MASK/A.BMP", mask);
  Run(kA, 2);
  EXPECT_TRUE(D(1).Transparent);
  Run("Bmp[1].SetOpaque\n", 2);
  EXPECT_FALSE(D(1).Transparent);
  EXPECT_EQ(Px(25, 35), kRed);
  Run("Bmp[1].SetTransparent\n", 2);
  EXPECT_TRUE(D(1).Transparent);
  Run("Bmp[2].Bmp \"B\", 100, 100\nBmp[2].SetTransparent\n", 3);   // no mask
  EXPECT_FALSE(D(2).Transparent);
  EXPECT_EQ(Px(101, 101), kGreen);
}

// Clear erases by copying from the Background picture. Fix has painted the object into that
// picture, so the red stays on the scene after the object is gone.
TEST_F(ObjectsTest, FixPaintsIntoTheBackground) {
  Run(std::string(kA) + "Bmp[1].Fix\nBmp[1].Clear\n", 4);
  EXPECT_EQ(Px(25, 35), kRed);   // the erase copies the fixed picture back
  EXPECT_EQ(vte.Background()->Picture->Pixel(25, 35), kRed);
}

// The point (23, 33) lies in both pictures: A covers 20 to 29 by 30 to 39, B covers 22 to 27 by 32
// to 35. Its colour therefore tells which object is in front, or that B is hidden.
TEST_F(ObjectsTest, ShowHideSleepAndDrawingOrder) {
  Run(std::string(kA) + "Bmp[2].Bmp \"B\", 22, 32\nBmp[2].Hide\n", 4);
  EXPECT_EQ(Px(23, 33), kRed);
  Run("Bmp[2].Show\n", 2);
  EXPECT_EQ(Px(23, 33), kGreen);   // in front
  Run("Bmp[2].SendBack\n", 2);
  EXPECT_EQ(Px(23, 33), kRed);
}

// ---------------------------------------------------------------------------
// Masks and the global commands on blinking objects.

TEST_F(ObjectsTest, MaskPeriods) {
  struct Case {
    const char* script;   // after kA
    // A period of 0 hides the object and -1 shows it, both at once and with no blink left to run.
    // ShowMask and HideMask end a running blink in the state they name, clear Daemon and take the
    // object out of the active list.
    bool visible, complete, daemon, active;
  } cases[] = {
      {"Bmp[1].Mask 0", false, true, false, false},
      {"Bmp[1].Hide\nBmp[1].Mask -1", true, true, false, false},
      {"Bmp[1].Mask 3\nShowMask", true, true, false, false},
      {"Bmp[1].Mask 3\nHideMask", false, true, false, false},
      // SetPos ends the blink, as it stands.
      {"Bmp[1].Mask 100\nBmp[1].SetPos 20, 30", true, true, true, false},
  };
  for (const Case& c : cases) {
    vte.Reset();
    Run(std::string(kA) + c.script + "\n", 8);
    const Data& d = D(1);
    EXPECT_EQ(bool(d.Visible), c.visible) << c.script;
    EXPECT_EQ(bool(d.Complete), c.complete) << c.script;
    EXPECT_EQ(bool(d.Daemon), c.daemon) << c.script;
    EXPECT_EQ(InActive(1), c.active) << c.script;
    // The record alone is not enough: the scene must agree with Visible, red when shown and the
    // empty grey when not.
    EXPECT_EQ(Px(25, 35), c.visible ? kRed : kGrey) << c.script;
  }
}

// Like random values, a blink must let the next command run. A period of 3 changes the picture
// every fourth tick, so 16 ticks hold both states, and five shown ticks in a row would mean a
// change came too late.
TEST_F(ObjectsTest, BlinkingGoesOnWithoutHoldingTheScript) {
  Run(std::string(kA) + "Bmp[1].Mask 3\nBmp[1].Ident \"on\"\n", 2);
  std::string seen;
  for (int k = 0; k < 16; ++k) {
    Ticks(1);
    seen += Px(25, 35) == kRed ? 'X' : '.';
  }
  EXPECT_EQ(scene::Field(D(1).Ident), "on");
  EXPECT_NE(seen.find('X'), std::string::npos) << seen;
  EXPECT_NE(seen.find('.'), std::string::npos) << seen;
  EXPECT_EQ(seen.find("XXXXX"), std::string::npos) << seen;   // changes every 4 ticks
}

// Mask with a name plays numbered pictures, F#00 and F#01, and the operand 1 is the last index.
// Such strips and the blinks of Mask with a number are separate things: ShowMask and ClearAllMask
// act on the blinks and leave the strips running.
TEST_F(ObjectsTest, FrameStripsAndClearAllMask) {
  Picture("BMP/F#00.BMP", Solid(10, 10, kBlue));
  Picture("BMP/F#01.BMP", Solid(10, 10, kGreen));
  Run(std::string(kA) + "Bmp[2].Bmp \"A\", 60, 30\nBmp[3].Bmp \"A\", 100, 30\n"
                        "Bmp[1].Mask 100\nBmp[2].Mask \"F\", 1\n",
      10);
  EXPECT_EQ(scene::Field(D(2).ZoomFile), "BMP\\F.BMP");
  EXPECT_EQ(D(2).Anim, int(scene::kCmdMaskFrames));
  ASSERT_TRUE(Obj(2)->Strips[1] != nullptr);
  EXPECT_EQ(Obj(2)->Strips[2], nullptr);
  // Which of the two frames is shown depends on the tick, so either colour is accepted.
  const uint32_t frame = Px(65, 35);
  EXPECT_TRUE(frame == kBlue || frame == kGreen) << std::hex << frame;
  Run("ShowMask\n", 3);   // frame strips are not touched
  EXPECT_TRUE(D(2).Daemon);
  // ShowMask has just ended the blink of object 1, so it is started again to give ClearAllMask
  // something to remove. Objects 2, a strip, and 3, which has no mask, must survive.
  Run("Bmp[1].Mask 100\nClearAllMask\n", 4);
  EXPECT_EQ(Obj(1), nullptr);
  EXPECT_NE(Obj(2), nullptr);
  EXPECT_NE(Obj(3), nullptr);
  EXPECT_EQ(Px(25, 35), kRed);   // the last picture stays on the scene
  EXPECT_EQ(vte.Ids[2].Get(0), -1);
  // The drawing order holds slots, so slot 0 must leave it too, or a freed slot would still be
  // drawn.
  EXPECT_EQ(vte.ZOrder[2].IndexOf(0), -1);
}

// ---------------------------------------------------------------------------
// Gauges.

TEST_F(ObjectsTest, Gauges) {
  Run(std::string(kA) + "Bmp[1].GaugeCreateH 10, 20, 100, 0\nBmp[1].GaugeCreateV 1, 2, 3, 0\n"
                        "Bmp[1].GaugeTrackBar 0, 50, 25\n",
      5);
  ASSERT_EQ(controls.gauges.size(), 1u);   // a second gauge for the object: nothing
  const GaugeRecord& g = *controls.gauges[0];
  EXPECT_EQ((std::vector<int>{g.x, g.y, g.length, g.vertical, g.visible, g.min, g.max, g.position}),
            (std::vector<int>{10, 20, 100, 0, 1, 0, 50, 25}));
  // Five live gauges at most; a sixth is not created.
  std::string src;
  // Object 1 already has a gauge, so objects 2 to 5 fill the five places and the request of object
  // 6 is dropped without a box.
  for (int id = 2; id <= 6; ++id)
    src += "Bmp[" + std::to_string(id) + "].Bmp \"A\", 0, 0\nBmp[" + std::to_string(id) +
           "].GaugeCreateV 5, 5, 50, 0\n";
  Run(src, 12);
  EXPECT_EQ(controls.gauges.size(), 5u);
  EXPECT_EQ(controls.gauges[1]->vertical, true);
  EXPECT_EQ(vte.GaugeSlots.Count, 5u);
  Run("Bmp[6].GaugeTrackBar 1, 2, 3\n", 2);   // no gauge: nothing
  // Deleting one keeps the others on their own bars; the place is free again.
  Run("Bmp[3].GaugeDelete\nBmp[4].GaugeTrackBar 0, 9, 7\nBmp[6].GaugeCreateH 0, 0, 10, 0\n", 4);
  // The fake keeps a record of each bar in order of creation, deleted ones included: index 2 is
  // the bar of object 3 and index 3 that of object 4.
  EXPECT_FALSE(controls.gauges[2]->alive);
  EXPECT_EQ(controls.gauges[3]->position, 7);
  EXPECT_TRUE(controls.gauges[3]->visible);
  // One bar was deleted and object 6 now gets its own, so the number is five again.
  EXPECT_EQ(controls.LiveGauges(), 5);
  // Freed with their objects, by ClearAllBmp and by a reset.
  Run("Bmp[1].Clear\n", 2);
  EXPECT_FALSE(controls.gauges[0]->alive);
  EXPECT_EQ(controls.LiveGauges(), 4);
  Run("ClearAllBmp\n", 2);
  EXPECT_EQ(controls.LiveGauges(), 0);
  EXPECT_EQ(vte.GaugeSlots.Count, 0u);
  Run(std::string(kA) + "Bmp[1].GaugeCreateH 0, 0, 10, 0\n", 3);
  EXPECT_EQ(controls.LiveGauges(), 1);
  vte.Reset();
  EXPECT_EQ(controls.LiveGauges(), 0);
}

// Bmp[1] and Avi[1] are both the first object in their own table and so share slot 0. If gauges
// were found by slot alone, deleting the first would hit the wrong bar or the track command would
// miss its own.
TEST_F(ObjectsTest, GaugesAreKeyedByTypeAndSlot) {
  Run(std::string(kA) + "Avi[1].Bmp \"A\", 0, 0\nBmp[1].GaugeCreateH 0, 0, 10, 0\n"
                        "Avi[1].GaugeCreateH 0, 40, 10, 0\nBmp[1].GaugeDelete\n"
                        "Avi[1].GaugeTrackBar 0, 5, 4\n",
      7);
  ASSERT_EQ(controls.gauges.size(), 2u);
  EXPECT_FALSE(controls.gauges[0]->alive);
  EXPECT_TRUE(controls.gauges[1]->alive);
  EXPECT_EQ(controls.gauges[1]->position, 4);
  Run("ClearAllAvi\n", 2);
  EXPECT_EQ(controls.LiveGauges(), 0);
}

// ---------------------------------------------------------------------------
// Videos.

TEST_F(ObjectsTest, Videos) {
  // The fake player does not decode anything, so a few bytes are enough for a file that exists.
  drive.write("AVI/CLIP.AVI", "RIFF");
  drive.write("AVI/CLIPFR.AVI", "RIFF");
  drive.write("AVI/" + std::string(251, 'v') + ".AVI", "RIFF");
  env.config[kCfgLanguage] = "FR";
  struct Case {
    std::string script;
    Strings errors;
    // What the fake player was asked to do. SYNC, ASYNC and LOOP arrive as modes 0, 1 and 2, and a
    // negative position is played at its absolute value, -40 as 40. Id 0 takes no mode and goes to
    // the host's video. %LANG% in a name is replaced by the language, so CLIP%LANG% opens CLIPFR.
    Strings videos;
  } cases[] = {
      {"Avi[5].Avi \"CLIP\", -40, 50, LOOP", {}, {"play AVI\\CLIP.AVI at 40,50 mode 2"}},
      {"Avi[5].Avi \"CLIP%LANG%\", 1, 2, SYNC", {}, {"play AVI\\CLIPFR.AVI at 1,2 mode 0"}},
      {"Avi[5].Avi \"CLIP\", 1, 2, SYNC\nAvi[5].Avi \"CLIP\", 1, 2, SYNC",
       {"vte5(CLIP|5|Avi|MAIN|0)"}, {"play AVI\\CLIP.AVI at 1,2 mode 0"}},
      {"Avi[5].Avi \"NONE\", 1, 2, SYNC", {"vte2(AVI\\NONE.AVI)"}, {}},
      {"Avi[5].Avi \"" + std::string(251, 'v') + "\", 0, 0, ASYNC", {},
       {"play AVI\\" + std::string(251, 'v') + ".AVI at 0,0 mode 1"}},
      {"Avi[5].Avi \"" + std::string(252, 'v') + "\", 0, 0, ASYNC",
       {"vte2(AVI\\" + std::string(252, 'v') + ".AVI)"}, {}},
      {"Avi[0].Avi \"CLIP\", 15, 25", {}, {"host AVI\\CLIP.AVI at 15,25"}},
      {"Avi[0].Avi \"NONE\", 15, 25", {"vte2(AVI\\NONE.AVI)"}, {}},
      {"Avi[0].Avi \"" + std::string(252, 'v') + "\", 0, 0",
       {"vte2(AVI\\" + std::string(252, 'v') + ".AVI)"}, {}},
  };
  for (const Case& c : cases) {
    vte.Reset();
    controls.videos.clear();
    Run(c.script + "\n", 4);
    EXPECT_EQ(Texts(), c.errors) << c.script;
    EXPECT_EQ(controls.videos, c.videos) << c.script;
  }
  vte.Reset();
  controls.videos.clear();
  Run("Avi[5].Avi \"CLIP\", -40, 50, LOOP\nAvi[5].MoveTo 1, 2, 3\nAvi[5].Hide\n", 5);
  const Data& d = D(5, 3);
  EXPECT_EQ(d.Kind, 3);
  EXPECT_EQ(d.Anim, int(scene::kCmdMoveTo));
  EXPECT_TRUE(d.Complete);   // a move the tick does not advance: done at once
  EXPECT_EQ(scene::Field(d.Bitmap), "AVI\\CLIP.AVI");
  EXPECT_EQ(Obj(5, 3)->Resolved, "AVI\\CLIP.AVI");
  EXPECT_TRUE(vte.IsFinished());
  Run("ClearAllAvi\n", 2);
  // Clearing the objects must also close the player, and it is the last thing the player hears.
  EXPECT_EQ(controls.videos.back(), "closed");
  EXPECT_EQ(vte.Ids[3].Count, 0u);
}

TEST_F(ObjectsTest, AVideoThatCannotPlayIsErrorTwoAndTheScriptGoesOn) {
  drive.write("AVI/CLIP.AVI", "not a video");
  // The file exists, so the check for a missing file passes and the box comes from the player's
  // own failure, once for the object and once for the host's video.
  controls.playResult = 2;
  Run("Avi[5].Avi \"CLIP\", 1, 2, SYNC\nAvi[0].Avi \"CLIP\", 3, 4\nBmp[1].Bmp \"A\", 0, 0\n", 5);
  EXPECT_EQ(Texts(), (Strings{"vte2(AVI\\CLIP.AVI)", "vte2(AVI\\CLIP.AVI)"}));
  EXPECT_NE(Obj(5, 3), nullptr);   // the object stays, as a picture object without picture
  EXPECT_NE(Obj(1), nullptr);
  EXPECT_TRUE(vte.IsFinished());
}

// The video table holds 100 objects. The box carries 100, the number already held, and not the
// refused id 101.
TEST_F(ObjectsTest, TheHundredAndFirstVideoIsRefused) {
  drive.write("AVI/CLIP.AVI", "RIFF");
  std::string src;
  for (int id = 1; id <= 101; ++id) src += "Avi[" + std::to_string(id) + "].Avi \"CLIP\", 0, 0, SYNC\n";
  // Needs more than one tick per command, as the default of 12 would stop the script long before
  // the limit.
  Run(src, 105);
  EXPECT_EQ(Texts(), Strings{"vte7(100|Avi|MAIN|0)"});
  EXPECT_EQ(vte.Ids[3].Count, 100u);
}

// A mode outside the list is dropped before anything is created: no object, no call to the player
// and no box.
TEST_F(ObjectsTest, PlayModeOutsideItsListDoesNothing) {
  drive.write("AVI/CLIP.AVI", "RIFF");
  for (int16_t mode : {4, -1}) {
    vte.Reset();
    controls.videos.clear();
    scenec::CompileResult r = scenec::Compile("Avi[5].Avi \"CLIP\", 0, 0, SYNC", "MAIN");
    ASSERT_TRUE(r.ok());
    r.bytes[r.bytes.size() - 6] = uint8_t(mode & 0xFF);
    r.bytes[r.bytes.size() - 5] = uint8_t(mode >> 8);
    Raw("MAIN", r.bytes);
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    Ticks(2);
    EXPECT_EQ(Obj(5, 3), nullptr) << mode;
    EXPECT_TRUE(controls.videos.empty()) << mode;
    EXPECT_TRUE(boxes.boxes.empty()) << mode;
  }
}

// ---------------------------------------------------------------------------
// Objects that do not exist: id -1, and types outside the tables.

TEST_F(ObjectsTest, MissingObjectsFindNothingForEveryCommand) {
  Run(kA, 2);
  // A copy, not a reference, so that it can be compared with the live record after all the
  // commands.
  const Data before = D(1);
  // Every object command but the creating ones, with operands of its kinds.
  const char* commands[] = {
      "Ident \"x\"", "Clear", "MoveTo 1, 2, 3", "MoveY 1, 2", "MoveX 1, 2", "Fix", "Step 3",
      "Show", "Hide", "Height 1, 2", "Width 1, 2", "Flat 1, 2", "Narrow 1, 2", "SetHeight 1",
      "SetWidth 1", "SetFlat 1", "SetNarrow 1", "Size 1, 2", "Trunc 1, 2", "Restore", "Sleep",
      "Awake", "Random", "Random 3", "SetCursor \"ARROW\"", "ShowHint", "HideHint", "Hint \"h\"",
      "BringFront", "SendBack", "Insert 0", "SetPos 1, 2", "SetPosX 1", "SetPosY 2",
      "MetrixLin 0, 1, 0, 1, 1", "MetrixExp 0, 1, 0, 1, 1", "Tag \"VALVE\"", "Alea 0, 1, 0, 1",
      "AleaTerminate", "Zoom 2", "ZoomBmp \"A\", 2", "Load \"A\"", "Load \"A\", 1, 2", "Color RED",
      "Update", "SaveToFile \"X\"", "SetOpaque", "SetTransparent", "FadeTo", "FadeBack",
      "Mask 3", "Mask \"F\", 3", "GaugeCreateH 1, 2, 3, 0", "GaugeCreateV 1, 2, 3, 0",
      "GaugeDelete", "GaugeTrackBar 1, 2, 3", "ReadMetrixValue 1, 1 -> $0",
  };
  // These commands pass over a missing object without a box; the others must show exactly one.
  const std::string silent[] = {"Clear", "Random", "Random 3", "FadeTo", "FadeBack"};
  for (const char* command : commands) {
    const std::string name = std::string(command).substr(0, std::string(command).find(' '));
    bool quiet = false;
    // Compares the whole command with its operands, so both forms of Random have to be in the
    // list.
    for (const auto& s : silent) quiet |= s == command;
    // One type below the tables, one just above and one far above. None of them may be used as an
    // index.
    for (int16_t type : {int16_t(-1), int16_t(5), int16_t(0x7FFF)}) {
      boxes.boxes.clear();
      RunWithType(std::string("Bmp[1].") + command, type);
      EXPECT_EQ(boxes.boxes.size(), quiet ? 0u : 1u) << command << " type " << type;
    }
    boxes.boxes.clear();
    // The type is valid here, but -1 is also the mark of a free slot, so a search for it must not
    // return a freed slot as an object.
    RunWithType(std::string("Bmp[-1].") + command, 2);
    if (name == "ReadMetrixValue") continue;   // looks up its own operands, which exist
    EXPECT_EQ(boxes.boxes.size(), quiet ? 0u : 1u) << command << " id -1";
    if (!quiet) {
      // Checks only the start of the text, the error and the id, because the command name that
      // follows varies.
      EXPECT_EQ(boxes.boxes[0].text.rfind("vte6(-1|", 0), 0u) << command;
    }
  }
  ASSERT_NE(Obj(1), nullptr);
  // Compares the raw bytes, so a change in any field of the one existing object shows, whichever
  // command caused it.
  EXPECT_EQ(std::memcmp(&before, &D(1), sizeof before), 0);
  EXPECT_EQ(controls.gauges.size(), 0u);
}

// ---------------------------------------------------------------------------
// The timer's interval.

TEST_F(ObjectsTest, TimerIntervalStaysAboveZero) {
  struct Case {
    // Values below 1 are raised to 1 and the others are kept. The two extremes are the limits of a
    // 16-bit operand.
    int interval, want;
  } cases[] = {{20, 20}, {1, 1}, {0, 1}, {-5, 1}, {-32768, 1}, {32767, 32767}};
  for (const Case& c : cases) {
    // There is no reset between the cases: each script replaces the interval that the one before
    // it has set.
    Run("Timer " + std::to_string(c.interval) + "\n", 1);
    EXPECT_EQ(vte.Timer->Interval(), c.want) << c.interval;
  }
}

}  // namespace
}  // namespace scene_test
