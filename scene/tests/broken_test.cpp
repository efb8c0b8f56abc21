// Scripts are content: whatever bytes a script holds, the engine must run
// through them without reading outside its buffer or its tables.
#include "scene/tests/engine_fixture.h"

namespace scene_test {
namespace {

struct Broken {
  const char* what;
  const char* source;
  bool ends;   // the script reaches its end
};

// Puts every opener and closer on its own line around a single Refresh: depth 8 gives 8 openers,
// Refresh and 8 closers, 17 lines in all.
std::string Deep(const char* open, const char* close, int depth) {
  std::string s;
  for (int k = 0; k < depth; ++k) s += std::string(open) + "\n";
  s += "Refresh\n";
  for (int k = 0; k < depth; ++k) s += std::string(close) + "\n";
  return s;
}

TEST_F(EngineTest, BrokenScriptsRunThroughWithoutHarm) {
  const std::string loops = Deep("Loop 2", "EndLoop", 8);
  // The zero byte after .chars ends the text, so here the length is on trial, not a missing
  // terminator as in the rows that stop right after .chars.
  const std::string longText = ".i16 0, -1, 7\n.chars \"" + std::string(3000, 'x') +
                               "\"\n.bytes 0\n.i16 5, 1, 5, 2, 1, 2\n";
  // The rows hold bare pointers, two of them into longText and loops, so both strings must outlive
  // this table.
  const Broken cases[] = {
      {"cut-short opcode", ".bytes 0x49", true},
      {"cut-short result", ".i16 73\n.bytes 0xFF", true},
      {"cut-short parameter", ".i16 65, -1, 5\n.bytes 3", true},
      {"string without its NUL", ".i16 79, -1, 7\n.chars \"SUB\"", true},
      {"block string without its NUL", ".i16 1000, 401\n.chars \"abc\"", true},
      {"missing object id and type", ".i16 8, -1", true},
      {"object type beyond the table", ".i16 8, -1, 1, 9\n.i16 0, -1, 7\n.str \"A\"\n.i16 5, 0, 5, 0, 3, 77", true},
      {"negative object type", ".i16 8, -1, 1, -1\n.i16 2, -1, 3, -32768", true},
      {"unknown tags", ".i16 3, -1, 99, 1234, -7, 1, 2\n.i16 65, -1, 9", true},
      {"string too long for an operand", longText.c_str(), true},
      {"jumps outside the script", "GoTo @30000\nGoTo @-2\nIf $0, \"\", @-100\nEndLoop @9999\nRefresh", true},
      {"loop exit outside the script", "Loop 2, @-6\nEndLoop @0", false},
      {"loops nested beyond their counters", loops.c_str(), true},
      {"EndCase and Case outside a Switch", "EndCase @9000\nCase $40, \"\", @8000\nRefresh", true},
      {"result variable far beyond the list", "BmpExist 1 -> &32767\nBmpExist 1 -> &-32768", true},
      {"references far outside the list", "Call &32767\nCall &-32768\nSuspend &-5\nBmp[1].Zoom &32767", true},
      {"If on a huge variable operand", "If 32767, \"\", @0\nRefresh", true},
      {"Call with an empty name", "Call \"\"", true},
      {"Call of a directory", "Call \"..\"\nCall \"\\\\\"", true},
      {"Insert far outside the drawing order", "Bmp[1].Bmp \"A\", 0, 0\nBmp[1].Insert 30000\nBmp[1].Insert -5", true},
      {"Dialog kind outside its list", "DialogBox \"x\", 7 -> $0\nDialogBox \"y\", -1", true},
      {"endless jump", "top: GoTo top", false},
      {"reals beyond the integer range",
       "Bmp[1].Zoom 1e30\nBmp[1].Alea -1e38, 3e38, 1, 1\n.i16 83, -1, 6\n.f32 1e10\n"
       ".i16 40, -1, 7\n.str \"1e300\"\n.i16 1, 2\n.i16 65, -1, 7\n.str \"-5e9\"",
       true},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    // The end count and the boxes belong to the fixture and are shared by all rows; cleared here,
    // they speak of this row only.
    host.ends = 0;
    boxes.boxes.clear();
    scenec::CompileResult r = scenec::Compile(c.source, c.what);
    // Each row must compile: the damage lies in the bytes, and it is the engine that has to cope
    // with it, not the compiler.
    ASSERT_TRUE(r.ok()) << r.errors[0].Format();
    Raw("BROKEN", r.bytes);
    ASSERT_TRUE(vte.RunScript("BROKEN", -1));
    // The limit brings control back from rows such as the endless jump; the end count then tells
    // whether the script finished by itself.
    RunToEnd(400);
    EXPECT_EQ(host.ends, c.ends ? 1 : 0);
    EXPECT_EQ(vte.CallLevel(), 0);
    // Rows with ends false leave a script still running, which must be gone before the next one
    // starts.
    vte.Reset();
  }
}

}  // namespace
}  // namespace scene_test

namespace scene_test {
namespace {

// Scripts of random bytes, mostly opcodes, tags and small numbers, from a
// fixed seed: each runs to its end or to the step limit.
TEST_F(EngineTest, RandomBytesNeverLeadOutsideTheScript) {
  uint32_t seed = 12345;
  // A linear congruential generator whose unsigned product wraps by definition; it yields 15 bits,
  // 0 to 32767, so no value drawn here is negative.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  env.flags = 0;   // no trace: the point is the walk
  for (int n = 0; n < 200; ++n) {
    std::vector<uint8_t> bytes;
    // Length 0 is possible and gives an empty script. Words are added whole, so the result may
    // pass len by up to two bytes: 119 can become 121.
    const int len = int(next() % 120);
    while (int(bytes.size()) < len) {
      int16_t v;
      switch (next() % 6) {
        case 0: v = int16_t(next() % 88); break;                 // a command
        case 1: v = int16_t(1000 + next() % 20); break;          // a block word, or 1019
        case 2: v = int16_t(4 + next() % 4); break;              // a tag
        case 3: v = int16_t(next() % 5); break;                  // a type
        case 4: v = int16_t(next() % 200) ; break;               // an offset
        default: v = int16_t(next()); break;
      }
      // Words go low byte first.
      bytes.push_back(uint8_t(v & 0xFF));
      bytes.push_back(uint8_t(v >> 8));
      // The extra zero also moves all later words by one byte, so operands get read across word
      // borders.
      if (next() % 7 == 0) bytes.push_back(0);                   // a short string
    }
    Raw("RANDOM", bytes);
    host.ends = 0;
    boxes.boxes.clear();
    ASSERT_TRUE(vte.RunScript("RANDOM", -1));
    RunToEnd(300);
    // One end is a finished script and none is a script cut off by the limit; a second report
    // would be an error.
    EXPECT_LE(host.ends, 1);
    vte.Reset();
  }
}

}  // namespace
}  // namespace scene_test
