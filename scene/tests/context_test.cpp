// Context files: a scene saved, reset and loaded again comes back record by
// record and pixel by pixel, with its animations going on; files that are
// no context file are refused before the scene is touched; the replay scan
// of a creating script reads it without running it and always ends.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "core/config.h"
#include "scene/tests/display_fixture.h"

namespace scene_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
// The same file that FileBytes and WriteFile reach as "CTX.DAT", so a test can save through the
// engine, change bytes on the drive and load again.
constexpr const char* kFile = "T:\\CTX.DAT";

// Offers three views of a scene to compare across a save and a load: the file's bytes, the records
// of the live objects and the pixels drawn. The helpers for single records let a test spoil one
// field of a file that is otherwise good.
class ContextTest : public DisplayTest {
 protected:
  ContextTest() {
    env.config[kCfgLanguage] = "FR";
    Picture("BMP/A.BMP", Solid(10, 10, kRed));
    Picture("BMP/B.BMP", Solid(6, 4, kGreen));
    Picture("BMP/V.BMP", Solid(4, 6, kBlue));
    // Digits of the value displays beside V, and two frames of a strip.
    const std::string pieces = "0123456789#-";
    // Counting from k + 1 keeps each piece from being black: '0' is 0x101010 and '-', the twelfth,
    // is 0xC0C0C0.
    for (size_t k = 0; k < pieces.size(); ++k)
      Picture("BMP/V" + std::string(1, pieces[k]) + ".BMP", Solid(3, 6, 0x101010 * uint32_t(k + 1)));
    Picture("BMP/FR#00.BMP", Solid(10, 10, kGreen));
    Picture("BMP/FR#01.BMP", Solid(10, 10, kBlue));
    drive.write("AVI/CLIP.AVI", "RIFF");
    // Gives a menu of five items: title, hint, separator, B and C. "A" is the heading line and
    // makes no item.
    texts.catalogues["MSG\\FR\\TAGA.MSG"] = {"Tap:the valve", "A\nB\nC"};
  }

  // Replaces MAIN and starts it in the present scene, without a reset, so calls build on each
  // other. The number of ticks decides whether animations are finished or still on their way when
  // it returns.
  void Run(const std::string& source, int ticks = 12) {
    Script("MAIN", source);
    ASSERT_TRUE(vte.RunScript("MAIN", -1));
    Ticks(ticks);
  }
  void Ticks(int n) {
    for (int k = 0; k < n; ++k) {
      vte.TimerTimer();
      clock.now += 50;
    }
  }
  // A fresh scene, as the main window starts one.
  void Fresh() {
    vte.Reset();
    vte.SetBackground(200, 150, 0x808080);
    // The end count, the boxes and the trace are kept by the fakes; emptied here, they show only
    // what happens after the fresh start.
    host.ends = 0;
    boxes.boxes.clear();
    trace.lines.clear();
  }
  Bytes FileBytes(const std::string& rel = "CTX.DAT") {
    const std::string s = drive.read(rel);
    return Bytes(s.begin(), s.end());
  }
  void WriteFile(const Bytes& b, const std::string& rel = "CTX.DAT") {
    drive.write(rel, std::string(b.begin(), b.end()));
  }
  // The records of every object by type and drawing order.
  std::vector<Bytes> Records() {
    std::vector<Bytes> out;
    for (int t = 0; t < scene::kTypeCount; ++t)
      for (uint32_t k = 0; k < vte.ZOrder[t].Count; ++k) {
        // The drawing order gives slots, which lead to the objects. This is also the order in
        // which a context file lists its records, so index k here matches record k there.
        Bytes b(Data::kSize);
        vte.Objects[t][vte.ZOrder[t].Get(int32_t(k))]->D.ToBytes(b.data());
        out.push_back(b);
      }
    return out;
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> p;
    // Row by row from the top, so equal vectors mean equal pictures when the size is the same.
    for (int y = 0; y < controls.image.Height(); ++y)
      for (int x = 0; x < controls.image.Width(); ++x) p.push_back(controls.image.Pixel(x, y));
    return p;
  }
  // Type 2 is Bmp. The result is null when there is no such object, so tests check it before they
  // look inside.
  Sprite* Obj(int id, int type = 2) { return vte.Find(type, id); }
  // Record k must lie wholly within the file. The result is a copy: changes to it reach the file
  // only through PutRecord.
  static Data RecordAt(const Bytes& file, size_t k) {
    Data d;
    d.FromBytes(&file[k * Data::kSize]);
    return d;
  }
  // Overwrites in place and never grows the file, so room for record k must be there already.
  static void PutRecord(Bytes& file, size_t k, const Data& d) { d.ToBytes(&file[k * Data::kSize]); }
  // Record k of the file with `change` applied to it.
  static void ChangeRecord(Bytes& file, size_t k, const std::function<void(Data&)>& change) {
    Data d = RecordAt(file, k);
    change(d);
    PutRecord(file, k, d);
  }
  // One more record at the file's end.
  static void AppendRecord(Bytes& file, const Data& d) {
    // The file must consist of whole records: four become five, and the new one is written at
    // index 4.
    file.resize(file.size() + Data::kSize);
    PutRecord(file, file.size() / Data::kSize - 1, d);
  }
};

// Every kind of object with what a script gives it, but no running
// animation: record for record and pixel for pixel the same after a reset.
TEST_F(ContextTest, AStillSceneComesBackByteForByte) {
  Run("Bmp[1].Bmp \"A\", 20, 30\nBmp[1].Tag \"TAGA\"\nBmp[1].SetCursor \"curs05\"\n"
      "Bmp[1].Zoom 2\nBmp[2].Bmp \"B\", 50, 60\nBmp[2].Height 8, 0\nBmp[2].Hint \"two\"\n"
      "Bmp[3].Bmp \"B\", -70, 80\nPanel.MoveTo 20, 500, 0\nPanel.Height 90, 0\n"
      "Avi[5].Avi \"CLIP\", 40, 50, SYNC\n");
  const std::vector<Bytes> before = Records();
  const std::vector<uint32_t> pixels = Pixels();
  // A copy, because the control that owns the menu does not outlive the reset below.
  const std::vector<scene::MenuItem> menu =
      static_cast<FakeControl*>(Obj(1)->Image.get())->menu;
  ASSERT_EQ(menu.size(), 5u);
  ASSERT_TRUE(vte.SaveContext(kFile));
  // The file has no header or trailer; its size is the number of objects times the record size.
  EXPECT_EQ(FileBytes().size(), before.size() * Data::kSize);

  Fresh();
  // Emptied so that the check at the end of the test speaks only of videos started by the load.
  controls.videos.clear();
  ASSERT_TRUE(vte.LoadContext(kFile));
  const std::vector<Bytes> after = Records();
  // Asserted, since the loop below indexes both lists by the length of the first.
  ASSERT_EQ(after.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(after[k], before[k]) << "record " << k;
  EXPECT_EQ(Pixels(), pixels);
  EXPECT_EQ(host.ends, 1);   // nothing runs: the end is reported
  EXPECT_FALSE(vte.Timer->Enabled());

  auto* image = static_cast<FakeControl*>(Obj(1)->Image.get());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->menu.size(), menu.size());
  for (size_t k = 0; k < menu.size(); ++k) {
    EXPECT_EQ(image->menu[k].caption, menu[k].caption);
    EXPECT_EQ(image->menu[k].visible, menu[k].visible);
    EXPECT_EQ(image->menu[k].isDefault, menu[k].isDefault);
  }
  EXPECT_EQ(image->cursor, 34);
  EXPECT_TRUE(image->zoomable);
  auto* two = static_cast<FakeControl*>(Obj(2)->Image.get());
  EXPECT_EQ(two->hint, "two");
  EXPECT_TRUE(two->showHint);
  EXPECT_EQ(two->height, 8);
  EXPECT_EQ(controls.panel.Top(), 500);
  EXPECT_EQ(controls.panel.Height(), 90);
  // The video object is a video window again, not playing.
  ASSERT_NE(Obj(5, 3), nullptr);
  EXPECT_NE(Obj(5, 3)->Video, nullptr);
  EXPECT_TRUE(controls.videos.empty());
}

TEST_F(ContextTest, RunningAnimationsGoOn) {
  Run("Bmp[1].Bmp \"V\", 10, 10\nBmp[1].MetrixLin 0, 80, 0, 40, 1\n"
      "Bmp[2].Bmp \"V\", 60, 10\nBmp[2].Alea 5, 2, 0, 1\n"
      "Bmp[3].Bmp \"A\", 100, 10\nBmp[3].Mask 2\n"
      "Bmp[4].Bmp \"A\", 140, 10\nBmp[4].Mask \"FR\", 1\n"
      "Bmp[5].Bmp \"B\", 0, 100\nBmp[5].MoveTo 150, 100, 1\n",
      14);
  ASSERT_NE(Obj(1), nullptr) << ::testing::PrintToString(trace.lines);
  // Copied before the reset. The asserts on it make sure that the save falls in the middle of the
  // count from 0 to 80; a finished display would prove nothing about resuming.
  const Data half = Obj(1)->D;
  ASSERT_GT(half.Value, 0.0f);
  ASSERT_LT(half.Value, 80.0f);   // saved halfway
  ASSERT_FALSE(Obj(5)->D.Complete);
  ASSERT_TRUE(vte.SaveContext(kFile));

  Fresh();
  ASSERT_TRUE(vte.LoadContext(kFile));
  EXPECT_EQ(host.ends, 0);   // animations run: no end yet
  EXPECT_TRUE(vte.Timer->Enabled());
  const Data& metrix = Obj(1)->D;
  // The load puts the value at its target straight away, although the file was saved below 80.
  EXPECT_EQ(metrix.Value, 80.0f);
  EXPECT_EQ(metrix.TargetValue, 80.0f);
  // The widest value, 80, takes two digits.
  EXPECT_EQ(metrix.Digits, 2);
  const Data& alea = Obj(2)->D;
  // The script gave the bounds as 5 and 2; they come back in ascending order.
  EXPECT_EQ(alea.MinValue, 2.0f);
  EXPECT_EQ(alea.MaxValue, 5.0f);
  EXPECT_EQ(alea.MetrixPeriod, 1);
  EXPECT_TRUE(alea.Daemon);
  // The move saved halfway is at its target, complete.
  EXPECT_EQ(Obj(5)->D.X, 150);
  EXPECT_TRUE(Obj(5)->D.Complete);
  // Five objects were animated. The move is finished by the load, which leaves the display, the
  // random value, the blink and the frames.
  EXPECT_EQ(vte.Active[2].Count, 4u);

  std::vector<int> shown;
  // Kept as the starting point; each tick is compared with it, not only the last, because a strip
  // of two frames may be back where it began by then.
  int32_t frames = Obj(4)->D.ExpCount;
  bool frameMoved = false;
  for (int k = 0; k < 8; ++k) {
    Ticks(1);
    // One sample per tick; a working blink must show both states within the eight ticks.
    shown.push_back(Obj(3)->D.Visible);
    frameMoved |= Obj(4)->D.ExpCount != frames;
    const float v = Obj(2)->D.ValueStep;   // the drawn value less the lower bound
    EXPECT_TRUE(v >= 1.0f && v <= 4.0f) << v;
  }
  EXPECT_NE(std::count(shown.begin(), shown.end(), 0), 0);   // the blink goes on
  EXPECT_NE(std::count(shown.begin(), shown.end(), 1), 0);
  EXPECT_TRUE(frameMoved);                                     // so do the frames
  EXPECT_TRUE(Obj(1)->D.Complete);                             // the display completed

  // A later script is not held by the restored objects.
  Run("Bmp[5].Hide\nBmp[1].Ident \"done\"\n", 6);
  // Ident is set by the script's last command, so finding it there shows that the script was run
  // through.
  EXPECT_EQ(std::string(Obj(1)->D.Ident), "done");
}

// The edge cases of the format and the load, one row each, every row on a
// fresh scene.
TEST_F(ContextTest, EdgeCases) {
  struct Row {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Row> rows = {
      {"four records in type and drawing order",
       [&] {
         // BringFront makes the drawing order differ from the order of creation; otherwise a file
         // written in slot order would pass too.
         Run("Bmp[7].Bmp \"A\", 0, 0\nBmp[8].Bmp \"B\", 0, 0\nBmp[7].BringFront\n", 4);
         ASSERT_EQ(vte.ZOrder[2].Count, 2u);
         const int first = vte.ZOrder[2].Get(0);
         ASSERT_TRUE(vte.SaveContext(kFile));
         const Bytes f = FileBytes();
         // Four records of 788 bytes: Background, Panel and the two Bmp objects.
         ASSERT_EQ(f.size(), 3152u);
         EXPECT_EQ(RecordAt(f, 0).Kind, 0);
         EXPECT_EQ(RecordAt(f, 1).Kind, 1);
         // The drawing order names a slot, while the file holds the id, so the slot is looked up
         // in Ids first.
         EXPECT_EQ(RecordAt(f, 2).Id, vte.Ids[2].Get(first));
         EXPECT_EQ(RecordAt(f, 3).Id, vte.Ids[2].Get(vte.ZOrder[2].Get(1)));
         Fresh();
         ASSERT_TRUE(vte.LoadContext(kFile));
         // Back in file order: the record saved first is in slot 0, drawn first.
         EXPECT_EQ(vte.Ids[2].Get(0), RecordAt(f, 2).Id);
         EXPECT_EQ(vte.ZOrder[2].Get(0), 0);
         EXPECT_EQ(vte.ZOrder[2].Get(1), 1);
       }},
      {"no animation: the end is reported; a value display: the timer runs",
       [&] {
         Run("Bmp[1].Bmp \"V\", 0, 0\n", 3);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Fresh();
         scene::Append(vte.Active[2], 42);   // a stale entry the load empties
         ASSERT_TRUE(vte.LoadContext(kFile));
         EXPECT_EQ(host.ends, 1);
         EXPECT_EQ(vte.Active[2].Count, 0u);
         // Run without a reset: the loaded object 1 gets a value display, and the second save
         // catches it while still running.
         Run("Bmp[1].MetrixLin 0, 9, 0, 40, 1\n", 3);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Fresh();
         ASSERT_TRUE(vte.LoadContext(kFile));
         EXPECT_EQ(host.ends, 0);
         EXPECT_TRUE(vte.Timer->Enabled());
       }},
      {"two Bmp commands: the later wins; a Bmp in a Loop body is not seen",
       [&] {
         // MOVE is stored but never started, so whatever reaches the record comes from the scan
         // alone. The 30, 40 of the second command replace 5, 6, and the 90, 90 inside the loop
         // leaves no trace.
         Script("MOVE", "Bmp[1].Bmp \"V\", 5, 6\nBmp[1].Bmp \"V\", 30, 40\nLoop 2\n"
                        "  Bmp[1].Bmp \"V\", 90, 90\nEndLoop\nBmp[1].MetrixLin 0, 7, 1, 0, 1\n");
         Data d = Sprite(1).D;
         scene::SetField(d.Script, "MOVE");
         vte.ReplayObject(d);
         EXPECT_EQ(d.X, 30);
         EXPECT_EQ(d.TargetY, 40);
         EXPECT_EQ(d.PrevX, 30);
         EXPECT_EQ(d.TargetValue, 7.0f);
         EXPECT_EQ(d.Decimals, 1);
         EXPECT_EQ(d.Digits, 3);   // "7.0"
       }},
      {"If and Case decide what the scan sees",
       [&] {
         // The language is FR, so the first branch of the If gives 1 and not 2, and the second
         // Case gives period 5 and not 3.
         Script("COND", "If %LANG% = \"FR\"\n  Bmp[1].Bmp \"V\", 1, 1\nElse\n"
                        "  Bmp[1].Bmp \"V\", 2, 2\nEndIf\nSwitch\nCase %LANG% = \"DE\"\n"
                        "  Bmp[1].Alea 1, 2, 0, 3\nEndCase\nCase %LANG% = \"FR\"\n"
                        "  Bmp[1].Alea 9, 4, 1, 5\nEndCase\nEndSwitch\n");
         Data d = Sprite(1).D;
         scene::SetField(d.Script, "COND");
         vte.ReplayObject(d);
         EXPECT_EQ(d.X, 1);
         EXPECT_EQ(d.MinValue, 9.0f);   // the command orders them, not the scan
         EXPECT_EQ(d.MaxValue, 4.0f);
         EXPECT_EQ(d.MetrixPeriod, 5);
       }},
      {"saved in the middle of a resize: back at its target, complete",
       [&] {
         Run("Bmp[1].Bmp \"A\", 0, 0\nBmp[1].Height 40, 1\nBmp[2].Bmp \"A\", 50, 50\n"
             "Bmp[2].Flat 30, 1\n", 6);
         // These asserts prove that six ticks are too few for either resize; had one finished, the
         // row would test a plain load.
         ASSERT_FALSE(Obj(1)->D.Complete);
         ASSERT_FALSE(Obj(2)->D.Complete);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Fresh();
         ASSERT_TRUE(vte.LoadContext(kFile));
         EXPECT_EQ(Obj(1)->D.H, 40);
         EXPECT_TRUE(Obj(1)->D.Complete);
         EXPECT_EQ(Obj(2)->D.H, 30);
         // The picture is 10 high at 50, so its bottom is at 60; with the target height of 30 the
         // top has to move up to 30.
         EXPECT_EQ(Obj(2)->D.Y + Obj(2)->D.H, 60);   // the bottom edge stays
         EXPECT_TRUE(Obj(2)->D.Complete);
         EXPECT_EQ(host.ends, 1);
       }},
      {"the tag menu: title, default item, separator, B, C",
       [&] {
         Run("Bmp[1].Bmp \"A\", 0, 0\nBmp[1].Tag \"TAGA\"\n", 3);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Fresh();
         ASSERT_TRUE(vte.LoadContext(kFile));
         const auto& menu = static_cast<FakeControl*>(Obj(1)->Image.get())->menu;
         ASSERT_EQ(menu.size(), 5u);
         // The tag replaces the part of "Tap:the valve" before the colon. The title is in the menu
         // but not visible here.
         EXPECT_EQ(menu[0].caption, "TAGA:the valve");
         EXPECT_FALSE(menu[0].visible);
         EXPECT_TRUE(menu[1].isDefault);
         EXPECT_EQ(menu[2].caption, "-");
         EXPECT_EQ(menu[3].caption, "B");
         EXPECT_EQ(menu[4].caption, "C");
       }},
      {"a missing tag catalogue: its box, the load goes on",
       [&] {
         Run("Bmp[1].Bmp \"A\", 0, 0\nBmp[1].Tag \"NOCAT\"\nBmp[2].Bmp \"B\", 9, 9\n", 4);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Fresh();
         ASSERT_TRUE(vte.LoadContext(kFile));
         // The script's own run meets the missing catalogue too, but Fresh emptied the boxes, so
         // this one comes from the load.
         ASSERT_EQ(boxes.boxes.size(), 1u);
         EXPECT_EQ(boxes.boxes[0].text, "vte3(MSG\\FR\\NOCAT.MSG)");
         EXPECT_NE(Obj(2), nullptr);
       }},
      {"a missing creating script: its box, the saved values stay",
       [&] {
         Run("Bmp[1].Bmp \"V\", 0, 0\nBmp[1].MetrixLin 0, 50, 0, 40, 1\n", 5);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Bytes f = FileBytes();
         // Record 2 is the first Bmp, after Background and Panel. The name is changed in the file
         // because the real script, MAIN, is still on the drive.
         ChangeRecord(f, 2, [](Data& d) { scene::SetField(d.Script, "GONE"); });
         WriteFile(f);
         Fresh();
         ASSERT_TRUE(vte.LoadContext(kFile));
         ASSERT_EQ(boxes.boxes.size(), 1u);
         EXPECT_EQ(boxes.boxes[0].text, "vte3(T:\\DATA\\LDE\\GONE)");
         // With no script to scan, the target stays as the record holds it.
         EXPECT_EQ(Obj(1)->D.TargetValue, 50.0f);
         EXPECT_EQ(Lines("LDE# **error** T:\\DATA\\LDE\\GONE not found").size(), 1u);
       }},
      {"a missing picture stops the load, the objects so far stay",
       [&] {
         Run("Bmp[1].Bmp \"A\", 0, 0\nBmp[2].Bmp \"B\", 0, 0\nBmp[3].Bmp \"A\", 5, 5\n", 4);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Bytes f = FileBytes();
         // Record 3 is object 2, so object 1 is loaded before the failure and object 3 would come
         // after it.
         ChangeRecord(f, 3, [](Data& d) { scene::SetField(d.Bitmap, "BMP\\NONE.BMP"); });
         WriteFile(f);
         Fresh();
         EXPECT_FALSE(vte.LoadContext(kFile));
         EXPECT_NE(Obj(1), nullptr);
         ASSERT_NE(Obj(2), nullptr);
         // The object whose picture is missing stays in the table without an image, so code that
         // walks the objects must allow for a null Image.
         EXPECT_EQ(Obj(2)->Image, nullptr);
         EXPECT_EQ(Obj(3), nullptr);
         EXPECT_EQ(host.ends, 0);
       }},
      {"a file that cannot be opened: false, a trace line, the scene as it was",
       [&] {
         Run("Bmp[1].Bmp \"A\", 0, 0\n", 2);
         const std::vector<Bytes> before = Records();
         EXPECT_FALSE(vte.LoadContext("T:\\NONE.DAT"));
         EXPECT_EQ(Records(), before);
         EXPECT_EQ(Lines("vte11(T:\\NONE.DAT|").size(), 1u);
       }},
      {"a partial last record is not read",
       [&] {
         Run("Bmp[1].Bmp \"A\", 0, 0\n", 2);
         ASSERT_TRUE(vte.SaveContext(kFile));
         Bytes f = FileBytes();
         // One byte less leaves two whole records and 787 bytes. The load still succeeds:
         // Background and Panel come back and the cut object is dropped.
         f.resize(f.size() - 1);
         WriteFile(f);
         Fresh();
         ASSERT_TRUE(vte.LoadContext(kFile));
         EXPECT_EQ(Obj(1), nullptr);
         EXPECT_EQ(vte.Ids[1].Count, 1u);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh scene, so rows do not depend on their order. An ASSERT inside a
    // row leaves only that row's function, and the next one still runs.
    Fresh();
    row.run();
  }
}

// Files that are no context file: refused with a trace line before the
// scene is touched.
TEST_F(ContextTest, RefusesFilesThatAreNoContext) {
  Run("Bmp[1].Bmp \"A\", 0, 0\nBmp[2].Bmp \"B\", 0, 0\n", 3);
  ASSERT_TRUE(vte.SaveContext(kFile));
  // The model for all files below: record 0 is Background, 1 is Panel, 2 and 3 are the Bmp objects
  // 1 and 2. The record numbers in the rows refer to it.
  const Bytes real = FileBytes();
  ASSERT_EQ(real.size(), 4 * Data::kSize);
  // n Bmp records with ids 1 .. n.
  auto many = [&](int n) {
    // Keeps Background and Panel and then repeats one good record with a new id each time, so that
    // only the number of records can be the reason for refusing it.
    Bytes f(real.begin(), real.begin() + 2 * Data::kSize);
    Data d = RecordAt(real, 2);
    for (int k = 1; k <= n; ++k) {
      d.Id = k;
      AppendRecord(f, d);
    }
    return f;
  };
  using Change = std::function<void(Data&)>;
  struct Row {
    const char* name;
    size_t record;
    Change change;
  };
  // Each row spoils one record of a good file. The id 0x10001 would become 1 if cut to 16 bits,
  // the id of the other Bmp; the memset rows fill a field to its last byte and leave no room for
  // the NUL.
  const std::vector<Row> rows = {
      {"kind 5", 2, [](Data& d) { d.Kind = 5; }},
      {"kind -1", 3, [](Data& d) { d.Kind = -1; }},
      {"a second Background", 1, [](Data& d) { d.Kind = 0; }},
      {"a second Panel", 0, [](Data& d) { d.Kind = 1; d.Id = 77; }},
      {"an id listed twice", 3, [](Data& d) { d.Id = 1; }},
      {"the free-slot id", 3, [](Data& d) { d.Id = -1; }},
      {"an id beyond 16 bits", 3, [](Data& d) { d.Id = 0x10001; }},
      {"unterminated ident", 2, [](Data& d) { std::memset(d.Ident, 'x', sizeof d.Ident); }},
      {"unterminated tag", 2, [](Data& d) { std::memset(d.Tag, 'x', sizeof d.Tag); }},
      {"unterminated script", 2, [](Data& d) { std::memset(d.Script, 'x', sizeof d.Script); }},
      {"unterminated bitmap", 2, [](Data& d) { std::memset(d.Bitmap, 'x', sizeof d.Bitmap); }},
      {"unterminated zoom file", 2, [](Data& d) { std::memset(d.ZoomFile, 'x', sizeof d.ZoomFile); }},
      {"unterminated hint", 3, [](Data& d) { std::memset(d.Hint, 'x', sizeof d.Hint); }},
      {"a script with a directory", 2, [](Data& d) { scene::SetField(d.Script, "SUB\\MAIN"); }},
      {"a script going up", 2, [](Data& d) { scene::SetField(d.Script, "..MAIN"); }},
      {"a script with a drive", 2, [](Data& d) { scene::SetField(d.Script, "C:MAIN"); }},
      {"a tag with a directory", 3, [](Data& d) { scene::SetField(d.Tag, "..\\..\\X"); }},
      {"a tag with a slash", 3, [](Data& d) { scene::SetField(d.Tag, "A/B"); }},
  };
  Fresh();
  // Object 9 is in none of the files, so a load that changed anything before refusing would show
  // in the records or pixels.
  Run("Bmp[9].Bmp \"B\", 40, 40\n", 3);
  host.ends = 0;
  const std::vector<Bytes> before = Records();
  const std::vector<uint32_t> pixels = Pixels();
  // Checks the return value, the single trace line, and that records, pixels and end count are as
  // they were before the load.
  auto refused = [&](const Bytes& f, const char* name) {
    SCOPED_TRACE(name);
    WriteFile(f);
    trace.lines.clear();
    EXPECT_FALSE(vte.LoadContext(kFile));
    EXPECT_EQ(Lines("LDE# **error** context T:\\CTX.DAT refused").size(), 1u);
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(Pixels(), pixels);
    EXPECT_EQ(host.ends, 0);
  };
  for (const Row& row : rows) {
    Bytes f = real;
    ChangeRecord(f, row.record, row.change);
    refused(f, row.name);
  }
  // At the bounds: 100 records of a kind are taken, 101 refused.
  refused(many(101), "101 Bmp records");
  // A full context has Background, Panel and 100 records of each of three kinds, 302 in all; this
  // one has 303.
  Bytes huge(size_t(3 * TVTE::kMaxSlots + 3) * Data::kSize, 0);
  refused(huge, "longer than any context");
  WriteFile(many(100));
  // The first file to be accepted: from here on the scene is replaced, and the comparison with
  // before no longer applies.
  EXPECT_TRUE(vte.LoadContext(kFile));
  EXPECT_EQ(vte.Ids[2].Count, 100u);

  // The last values taken: the 16-bit ids at both ends, texts that fill
  // their field but for the NUL, a full table of every kind.
  for (int32_t id : {32767, -32768, 32768, -32769}) {
    Bytes f = real;
    Data d = RecordAt(f, 3);
    d.Id = id;
    // Fills the field up to its last byte, which then takes the NUL: 20 characters, the longest
    // hint that is accepted.
    std::memset(d.Hint, 'h', sizeof d.Hint - 1);
    d.Hint[sizeof d.Hint - 1] = 0;
    PutRecord(f, 3, d);
    WriteFile(f);
    // True only when the id survives the cut to 16 bits: 32767 does, while 32768 turns into -32768
    // and is refused.
    const bool taken = id == int16_t(id);
    EXPECT_EQ(vte.LoadContext(kFile), taken) << id;
    if (taken) {
      EXPECT_EQ(Obj(int16_t(id))->D.Hint, std::string(20, 'h')) << id;
    }
  }
  Bytes full(real.begin(), real.begin() + 2 * Data::kSize);
  Data pic = RecordAt(real, 2), video = pic;
  // Kind 3 needs a video file for its name; the other two kinds can share the picture record.
  video.Kind = 3;
  scene::SetField(video.Bitmap, "AVI\\CLIP.AVI");
  for (int kind = 2; kind <= 4; ++kind)
    for (int k = 1; k <= TVTE::kMaxSlots; ++k) {
      Data d = kind == 3 ? video : pic;
      d.Kind = kind;
      // Ids 1 to 100 are used again in every kind, so an id has to be unique within its kind only.
      d.Id = k;
      AppendRecord(full, d);
    }
  ASSERT_EQ(full.size(), size_t(3 * TVTE::kMaxSlots + 2) * Data::kSize);
  WriteFile(full);
  EXPECT_TRUE(vte.LoadContext(kFile));
  EXPECT_EQ(vte.Ids[3].Count, 100u);
  EXPECT_EQ(vte.Ids[4].Count, 100u);
}

TEST_F(ContextTest, AFailedSaveKeepsThePreviousFile) {
  Run("Bmp[1].Bmp \"A\", 0, 0\n", 2);
  ASSERT_TRUE(vte.SaveContext(kFile));
  const Bytes previous = FileBytes();
  // Cannot be opened: under a file.
  drive.write("PLAIN", "x");
  trace.lines.clear();
  EXPECT_FALSE(vte.SaveContext("T:\\PLAIN\\CTX.DAT"));
  EXPECT_EQ(Lines("vte10(T:\\PLAIN\\CTX.DAT|").size(), 1u);
  // Cannot be renamed into place: a directory of that name.
  drive.write("TAKEN/KEEP", "x");
  EXPECT_FALSE(vte.SaveContext("T:\\TAKEN"));
  struct stat st;
  // A stat that fails means that the name does not exist. The temporary file bears the target's
  // name with "~" added.
  EXPECT_NE(::stat(drive.host("TAKEN~").c_str(), &st), 0);   // no temporary file left
  // A good save replaces the file whole.
  Run("Bmp[2].Bmp \"B\", 0, 0\n", 2);
  ASSERT_TRUE(vte.SaveContext(kFile));
  // The scene has gained object 2 since the first save, so the new file is exactly one record
  // longer.
  EXPECT_EQ(FileBytes().size(), previous.size() + Data::kSize);
  EXPECT_NE(::stat(drive.host("CTX.DAT~").c_str(), &st), 0);
}

// Random files and mutations of real saves: the loader never crashes; the
// replay scan of hostile scripts always ends. Seeded, a few hundred files.
TEST_F(ContextTest, FuzzedFilesAndScripts) {
  Run("Bmp[1].Bmp \"V\", 10, 10\nBmp[1].Tag \"TAGA\"\n"
      "Bmp[2].Bmp \"A\", 60, 10\nBmp[2].Mask \"FR\", 1\nBmp[3].Bmp \"V\", 0, 90\n"
      "Bmp[3].Alea 1, 9, 0, 1\nBmp[4].Bmp \"B\", 0, 0\nBmp[4].MoveTo 90, 90, 1\n"
      "Bmp[1].MetrixLin 0, 80, 0, 40, 1\n",
      14);
  ASSERT_TRUE(vte.SaveContext(kFile));
  const Bytes real = FileBytes();
  ASSERT_EQ(real.size(), 6 * Data::kSize);
  // The output of mt19937 for a given seed is fixed by the C++ standard, so every run tries the
  // same files.
  std::mt19937 rng(20261219);
  auto byte = [&] { return uint8_t(rng() & 0xFF); };
  for (int round = 0; round < 300; ++round) {
    Bytes f;
    // A third of the rounds use pure noise, from an empty file to just under four records. The
    // others start from a real save, so that more of the file still looks right to the loader.
    if (round % 3 == 0) {
      f.resize(rng() % (4 * Data::kSize));
      for (auto& b : f) b = byte();
    } else {
      f = real;
      const int flips = 1 + int(rng() % 8);
      // Positions may repeat and a new byte may equal the old one, so up to eight bytes change,
      // and sometimes none.
      for (int k = 0; k < flips; ++k) f[rng() % f.size()] = byte();
      if (round % 5 == 0) f.resize(rng() % f.size());
    }
    WriteFile(f);
    // The result is ignored, as both outcomes are allowed. The ticks afterwards make the timer
    // work on whatever was accepted.
    vte.LoadContext(kFile);
    Ticks(2);
  }
  // Every number field of a value display's and of a moving object's
  // record at its extremes.
  for (size_t rec : {size_t(2), size_t(5)})
    for (size_t at = 592; at < Data::kSize; at += 2)
      for (uint16_t v : {uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0xFFFF)}) {
        // Starts from the good file each time, so only one 16-bit half is extreme. From offset 592
        // to the end there are 98 halves, which makes 588 files for two records and three values.
        Bytes f = real;
        f[rec * Data::kSize + at] = uint8_t(v & 0xFF);
        f[rec * Data::kSize + at + 1] = uint8_t(v >> 8);
        WriteFile(f);
        vte.LoadContext(kFile);
        Ticks(2);
      }
  // Hostile creating scripts: random bytes, and a jump back to the start.
  Data d = RecordAt(real, 2);
  scene::SetField(d.Script, "HOSTILE");
  for (int round = 0; round < 200; ++round) {
    Bytes s(rng() % 200);
    for (auto& b : s) b = byte();
    Raw("HOSTILE", s);
    // The scan writes into the record, so each round gets its own copy and no result carries over.
    Data copy = d;
    vte.ReplayObject(copy);
  }
  Script("HOSTILE", "top: Bmp[1].Bmp \"V\", 3, 4\nGoTo top\n");
  Data copy = d;
  // The script speaks of Bmp[1], so the record must have id 1 for the scan to take its values.
  copy.Id = 1;
  vte.ReplayObject(copy);
  // The position was read before the scan was stopped, and what has been read until then stays in
  // the record.
  EXPECT_EQ(copy.X, 3);
  EXPECT_EQ(Lines("LDE# **error** T:\\DATA\\LDE\\HOSTILE: scan stopped").size(), 1u);
}

}  // namespace
}  // namespace scene_test
