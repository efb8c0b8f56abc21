// The saved record of a scene object, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "scene/sprite.h"

namespace {

// Every field: where it lies, how wide it is, and how to write a value
// into it. A value written is read back as little-endian bytes at its
// offset, and nowhere else.
TEST(DataRecord, EveryFieldLiesAtItsOffset) {
  // One row per field. The write function goes through the named member, while at and size
  // describe the byte record independently, so a member moved or resized in the record shows up as
  // a mismatch.
  struct Case {
    const char* name;
    size_t at, size;
    std::function<void(Data&)> write;
    uint64_t value;   // the bytes expected, little-endian
  };
  const Case cases[] = {
      {"Id", 0, 4, [](Data& d) { d.Id = -2; }, 0xFFFFFFFE},
      {"Kind", 4, 4, [](Data& d) { d.Kind = 0x01020304; }, 0x01020304},
      {"Anim", 592, 4, [](Data& d) { d.Anim = 0x0A0B0C0D; }, 0x0A0B0C0D},
      {"MaskPeriod", 598, 2, [](Data& d) { d.MaskPeriod = -3; }, 0xFFFD},
      {"MetrixPeriod", 604, 2, [](Data& d) { d.MetrixPeriod = 0x1234; }, 0x1234},
      {"MaskCount", 612, 2, [](Data& d) { d.MaskCount = 0x2345; }, 0x2345},
      {"MetrixCount", 618, 2, [](Data& d) { d.MetrixCount = 0x3456; }, 0x3456},
      {"ExpCount", 624, 4, [](Data& d) { d.ExpCount = 0x11223344; }, 0x11223344},
      {"TargetX", 628, 4, [](Data& d) { d.TargetX = 0x10000001; }, 0x10000001},
      {"TargetY", 632, 4, [](Data& d) { d.TargetY = 0x10000002; }, 0x10000002},
      {"X", 636, 4, [](Data& d) { d.X = 0x10000003; }, 0x10000003},
      {"Y", 640, 4, [](Data& d) { d.Y = 0x10000004; }, 0x10000004},
      {"StartX", 644, 4, [](Data& d) { d.StartX = 0x10000005; }, 0x10000005},
      {"StartY", 648, 4, [](Data& d) { d.StartY = 0x10000006; }, 0x10000006},
      {"PrevX", 652, 4, [](Data& d) { d.PrevX = 0x10000007; }, 0x10000007},
      {"PrevY", 656, 4, [](Data& d) { d.PrevY = 0x10000008; }, 0x10000008},
      {"StepX", 660, 4, [](Data& d) { d.StepX = 0x10000009; }, 0x10000009},
      {"StepY", 664, 4, [](Data& d) { d.StepY = 0x1000000A; }, 0x1000000A},
      {"TargetH", 668, 4, [](Data& d) { d.TargetH = 0x1000000B; }, 0x1000000B},
      {"TargetW", 672, 4, [](Data& d) { d.TargetW = 0x1000000C; }, 0x1000000C},
      {"H", 676, 4, [](Data& d) { d.H = 0x1000000D; }, 0x1000000D},
      {"W", 680, 4, [](Data& d) { d.W = 0x1000000E; }, 0x1000000E},
      {"PrevH", 684, 4, [](Data& d) { d.PrevH = 0x1000000F; }, 0x1000000F},
      {"PrevW", 688, 4, [](Data& d) { d.PrevW = 0x10000010; }, 0x10000010},
      {"DrawnH", 692, 4, [](Data& d) { d.DrawnH = 0x10000011; }, 0x10000011},
      {"DrawnW", 696, 4, [](Data& d) { d.DrawnW = 0x10000012; }, 0x10000012},
      {"StepH", 700, 4, [](Data& d) { d.StepH = 0x10000013; }, 0x10000013},
      {"StepW", 704, 4, [](Data& d) { d.StepW = 0x10000014; }, 0x10000014},
      {"ZoomH", 708, 4, [](Data& d) { d.ZoomH = 0x10000015; }, 0x10000015},
      {"ZoomW", 712, 4, [](Data& d) { d.ZoomW = 0x10000016; }, 0x10000016},
      {"Sleeping", 716, 1, [](Data& d) { d.Sleeping = 1; }, 1},
      {"Visible", 717, 1, [](Data& d) { d.Visible = 2; }, 2},
      {"Transparent", 718, 1, [](Data& d) { d.Transparent = 3; }, 3},
      {"Cursor", 720, 4, [](Data& d) { d.Cursor = -13; }, 0xFFFFFFF3},
      {"ShowHint", 724, 1, [](Data& d) { d.ShowHint = 1; }, 1},
      {"Value", 748, 4, [](Data& d) { d.Value = 1.0f; }, 0x3F800000},
      {"TargetValue", 752, 4, [](Data& d) { d.TargetValue = -2.0f; }, 0xC0000000},
      {"MinValue", 756, 4, [](Data& d) { d.MinValue = 0.5f; }, 0x3F000000},
      {"MaxValue", 760, 4, [](Data& d) { d.MaxValue = 2.0f; }, 0x40000000},
      {"TimeConstant", 764, 4, [](Data& d) { d.TimeConstant = 4.0f; }, 0x40800000},
      {"ValueStep", 768, 4, [](Data& d) { d.ValueStep = 8.0f; }, 0x41000000},
      {"Digits", 772, 4, [](Data& d) { d.Digits = 7; }, 7},
      {"Decimals", 776, 4, [](Data& d) { d.Decimals = 0x0102; }, 0x0102},
      {"Complete", 780, 1, [](Data& d) { d.Complete = 1; }, 1},
      {"Daemon", 781, 1, [](Data& d) { d.Daemon = 1; }, 1},
      {"Colour", 784, 4, [](Data& d) { d.Colour = 0x8000000F; }, 0x8000000F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data d;
    // Zeroes the whole struct, whatever its constructor set, so that the field written next is the
    // sole source of nonzero bytes.
    std::memset(&d, 0, sizeof d);
    c.write(d);
    // Left uninitialised on purpose of the check below: ToBytes has to fill all kSize bytes, the
    // gaps between fields included, for the comparison to hold.
    uint8_t bytes[Data::kSize];
    d.ToBytes(bytes);
    for (size_t k = 0; k < Data::kSize; ++k) {
      const bool inside = k >= c.at && k < c.at + c.size;
      // Takes the lowest byte first. MaskPeriod = -3 is 0xFFFD at offset 598, so byte 598 must be
      // 0xFD and byte 599 must be 0xFF. The float 1.0f is 0x3F800000, giving 00 00 80 3F from
      // offset 748. The shift is evaluated just for bytes inside the field, so k - c.at cannot
      // wrap below zero.
      const uint8_t want = inside ? uint8_t(c.value >> (8 * (k - c.at))) : 0;
      // A mismatch ends the test at the first wrong byte, and the trace names the field that was
      // being written.
      ASSERT_EQ(bytes[k], want) << "byte " << k;
    }
  }
}

TEST(DataRecord, TextFieldsKeepTheirWidthAndEndInAZero) {
  struct Case {
    const char* name;
    // The size counts the closing zero, so a field of 21 bytes holds at most 20 characters.
    size_t at, size;
    std::function<void(Data&, const std::string&)> write;
  };
  // The first five fields lie back to back: 8 + 21 = 29, 29 + 21 = 50, then 71, 331 and an end at
  // 591. Text that ran over its field would land in the next one.
  const Case cases[] = {
      {"Ident", 8, 21, [](Data& d, const std::string& s) { scene::SetField(d.Ident, s); }},
      {"Tag", 29, 21, [](Data& d, const std::string& s) { scene::SetField(d.Tag, s); }},
      {"Script", 50, 21, [](Data& d, const std::string& s) { scene::SetField(d.Script, s); }},
      {"Bitmap", 71, 260, [](Data& d, const std::string& s) { scene::SetField(d.Bitmap, s); }},
      {"ZoomFile", 331, 260, [](Data& d, const std::string& s) { scene::SetField(d.ZoomFile, s); }},
      {"Hint", 725, 21, [](Data& d, const std::string& s) { scene::SetField(d.Hint, s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data d;
    std::memset(&d, 0, sizeof d);
    // One character more than the field holds: the last byte stays zero.
    c.write(d, std::string(c.size, 'x'));
    uint8_t bytes[Data::kSize];
    d.ToBytes(bytes);
    for (size_t k = 0; k < Data::kSize; ++k) {
      // Overlong text is cut, not refused. For Ident, 21 characters are offered, bytes 8 to 27
      // hold x, and byte 28 stays zero along with the rest of the record.
      const uint8_t want = k >= c.at && k + 1 < c.at + c.size ? 'x' : 0;
      ASSERT_EQ(bytes[k], want) << "byte " << k;
    }
  }
}

TEST(DataRecord, ConstructionValuesAndReservedBytesZero) {
  Sprite s(-7);
  uint8_t bytes[Data::kSize];
  s.D.ToBytes(bytes);
  Data expected;
  // Starting from zero means that a field not set below is expected to be zero in a new Sprite. A
  // new default in the constructor has to be added here too.
  std::memset(&expected, 0, sizeof expected);
  expected.Id = -7;
  expected.Anim = -1;
  expected.StepX = expected.StepY = expected.StepH = expected.StepW = 5;
  expected.Visible = expected.Transparent = expected.Complete = 1;
  uint8_t want[Data::kSize];
  expected.ToBytes(want);
  // Compares the two serialised records rather than the structs, so padding that the compiler puts
  // between members plays no part.
  EXPECT_EQ(std::memcmp(bytes, want, Data::kSize), 0);
  // These bytes belong to no field. Both records came from ToBytes, so a stray value it wrote into
  // a gap would match in the comparison above and has to be looked for directly. The OR is zero
  // only when all six bytes are.
  EXPECT_EQ(bytes[591] | bytes[596] | bytes[597] | bytes[719] | bytes[746] | bytes[782], 0);

  // A record read back is the same record.
  Data back;
  back.FromBytes(bytes);
  // Two fields stand for the round trip: a negative Id at offset 0, which needs its sign restored,
  // and StepW far into the record at offset 704.
  EXPECT_EQ(back.Id, -7);
  EXPECT_EQ(back.StepW, 5);
  // The pointers are members of the Sprite and not of its record, so the byte comparison says
  // nothing about them. A new object starts with none of them set.
  EXPECT_EQ(s.Picture, nullptr);
  EXPECT_EQ(s.Image, nullptr);
  EXPECT_EQ(s.PanelControl, nullptr);
  for (const auto& strip : s.Strips) EXPECT_EQ(strip, nullptr);
}

}  // namespace
