#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/codes.h"
#include "tools/scenec/compiler.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes MustCompile(const std::string& src) {
  scenec::CompileResult r = scenec::Compile(src, "t.scn");
  for (const auto& e : r.errors) ADD_FAILURE() << e.Format() << "\nin:\n" << src;
  return r.bytes;
}

// Snippets over every operand kind, object addressing, raw bytes and block
// word, structured and written with explicit jumps.
const char* const kSnippets[] = {
    "Suspend 20",
    "Bmp[12].Bmp \"LAMP\", 10, -20",
    "Background.Color RED\nPanel.Hide",
    "object Lamp = Bmp[7]\nLamp.MoveTo 1, 2, 3\nSwap Lamp, Bmp[9]",
    "Bmp[3].MetrixLin 0.5, 100, 1, 10, 2\nBmp[3].Zoom 2",
    "DialogBox \"Go?\", YESNO -> $answer\nIf $answer = \"YES\" Then\n  Exit\nEndIf",
    "DialogBox \"a\", OK -> $0\nDialogBox \"b\", YESNOCANCEL, 5, 6 -> $1\nBmp[1].Step $1\nCall $0",
    "Bmp[1].Zoom $2\nBmp[1].Step &0\nBmp[1].Hint &-3\nBmpExist 4 -> &-2",
    "If %LANG% = \"FR\"\n  Play \"BIP\", LOOP\nElse\n  Play \"X\", STOP\nEndIf",
    "If 150 = \"\"\nEndIf",
    "Switch\nCase $0 = \"A\"\n  Sync\nEndCase\nCase $0 = \"B\"\n  Exit\nEndCase\nDefault\n  Timer 100\nEndSwitch",
    "Switch\nCase $0 = \"A\"\nEndCase\nDefault\n  Switch\n  Case $1 = \"B\"\n  EndCase\n  Default\n"
    "    Sync\n  EndSwitch\nEndSwitch",
    "Loop 3\n  Suspend 1\n  SyncLoop 0\n    Refresh\n  EndSyncLoop\nEndLoop",
    "top: NOP\nGoTo top\nGoTo @-4\nIf $3, \"x\", top\nCase 205, \"y\", @7\nEndCase top\nLoop 2, top\nEndLoop top",
    "TagEntete\nTagEpitete\nSymbol\nInfo 1, 2, 3, 4\nNumline 77\nThen\n.i16 1003\n.i16 1001\nSwitch\nEndSwitch",
    "Avi[2].Avi \"CLIP\", -5, 6, ASYNC\nAvi[2].Avi \"X\", 1, 2\nVar[1].ReadMetrixValue 3, 4 -> $0",
    "Bmp[1].Mask 3\nBmp[1].Mask \"STRIP\", 2\nBmp[1].Load \"P\"\nBmp[1].Load \"P\", 1, 2\nClipCursor 0\nClipCursor 1, 2, 3, 4",
    "ReadMessage 4 -> $0\nReadMessage 5, \"CH1\" -> $1\nCursor \" ARROW \"\nDisplayZoom \"P\", 1.5",
    "Bmp[1].GaugeCreateH 1, 2, 3, 0\nBmp[1].Random\nBmp[1].Random 4",
    ".i16 1019\n.bytes 0x41 0\n.f32 1.25\n.str \"ab\"\n.chars \"cd\"",
    "Bmp[1].Hint \"say \"\"hi\"\"\"\nDisplay \"%DIR%\\PIC\"",
};

TEST(CompilerTest, RoundTripsThroughTheDisassembler) {
  for (const char* src : kSnippets) {
    Bytes first = MustCompile(src);
    ASSERT_FALSE(first.empty()) << src;
    std::string text = scenec::Disassemble(first);
    scenec::CompileResult again = scenec::Compile(text, "dis.scn");
    ASSERT_TRUE(again.ok()) << src << "\n--- disassembled:\n" << text
                            << (again.errors.empty() ? "" : again.errors[0].Format());
    EXPECT_EQ(first, again.bytes) << src << "\n--- disassembled:\n" << text;
  }
}

TEST(CompilerTest, DisassemblesBrokenScriptsFaithfully) {
  const Bytes broken[] = {
      {0x41},                                // cut-short opcode
      {0x41, 0x00, 0xFF, 0xFF, 0x05},        // cut-short parameter
      {0x00, 0x00, 0xFF, 0xFF, 0x07, 'A'},   // string without its NUL
      {0x00, 0x00, 0xFF, 0xFF, 0x09, 0x00, 0x05, 0, 1, 0, 2, 0, 3, 0},  // unknown tag
      {0x08, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00},                 // type 9
      {0xFB, 0x03, 0xE8, 0x03},              // opcode 1019, then NOP... 1000 (If) cut
      // The largest variable numbers each operand can name.
      {0xE8, 0x03, 0xFF, 0x7F, 0x00, 0x00, 0x00},                 // If on 32767
      {0x07, 0x00, 0xFF, 0xFF, 0x04, 0x00, 0xFF, 0x7F, 1, 0, 2, 0},   // Step reference 32767
      {0x4F, 0x00, 0xFF, 0xFF, 0x04, 0x00, 0xFF, 0x7F},           // Call reference 32767
      {0x57, 0x00, 0xFF, 0x7F, 0x05, 0x00, 0x01, 0x00},           // result 32767
      // Words the text form takes only in their blocks, alone.
      {0xEB, 0x03, 0xE9, 0x03, 0xED, 0x03},                       // Else EndIf EndSwitch
      {0x41, 0x00, 0x03, 0x00, 0x05, 0x00, 0x14, 0x00},           // Suspend with a result
      {0x28, 0x00, 0xFF, 0xFF, 0x06, 0x00, 0xFF, 0xFF, 0x7F, 0x7F, 1, 0, 2, 0},  // largest float
  };
  for (const Bytes& b : broken) {
    std::string text = scenec::Disassemble(b);
    scenec::CompileResult again = scenec::Compile(text, "dis.scn");
    ASSERT_TRUE(again.ok()) << text;
    EXPECT_EQ(b, again.bytes) << text;
  }
}

TEST(CompilerTest, EncodesTheInstructionFormat) {
  // Global command: opcode, result -1, tag 5 and the value.
  EXPECT_EQ(MustCompile("Suspend 20"), (Bytes{65, 0, 0xFF, 0xFF, 5, 0, 20, 0}));
  // Object command: tagged string and integers, then id and type.
  EXPECT_EQ(MustCompile("Bmp[12].Bmp \"A\", 1, -2"),
            (Bytes{0, 0, 0xFF, 0xFF, 7, 0, 'A', 0, 5, 0, 1, 0, 5, 0, 0xFE, 0xFF, 12, 0, 2, 0}));
  // Variables: numbers read element v, texts and reals element v - 1.
  EXPECT_EQ(MustCompile("Bmp[1].Step $2"), (Bytes{7, 0, 0xFF, 0xFF, 4, 0, 2, 0, 1, 0, 2, 0}));
  EXPECT_EQ(MustCompile("Call $2"), (Bytes{79, 0, 0xFF, 0xFF, 4, 0, 3, 0}));
  EXPECT_EQ(MustCompile("BmpExist 9 -> $4"), (Bytes{87, 0, 4, 0, 5, 0, 9, 0}));
  // Background and Panel default to the engine's own objects.
  EXPECT_EQ(MustCompile("Background.Color GREEN"),
            (Bytes{44, 0, 0xFF, 0xFF, 5, 0, 6, 0, 0xBE, 0x0D, 0, 0}));
  EXPECT_EQ(MustCompile("Numline 7"), (Bytes{0xFA, 0x03, 7, 0}));
}

TEST(CompilerTest, LaysOutStructuredBlocks) {
  // If $0 = "Y": If(401, "Y", else) Then GoTo(end) Else EndIf
  Bytes b = MustCompile("If $0 = \"Y\" Then\nElse\nEndIf");
  Bytes want = {0xE8, 3, 0x91, 1, 'Y', 0, 14, 0,   // If -> Else at 14
                0xEA, 3,                           // Then
                0xF4, 3, 16, 0,                    // GoTo end (16)
                0xEB, 3,                           // Else
                0xE9, 3};                          // EndIf
  EXPECT_EQ(b, want);
  // Loop 3: Loop(3, exit) ... EndLoop(start); the exit follows EndLoop.
  EXPECT_EQ(MustCompile("Loop 3\nEndLoop"),
            (Bytes{0xF0, 3, 3, 0, 10, 0, 0xF1, 3, 0, 0}));
  // A Switch ends on a GoTo that clears the matched case before EndSwitch.
  Bytes s = MustCompile("Switch\nCase $0 = \"A\"\nEndCase\nEndSwitch");
  Bytes ws = {0xEC, 3,                          // Switch
              0xEE, 3, 0x91, 1, 'A', 0, 14, 0,  // Case -> the GoTo at 14
              0xEF, 3, 14, 0,                   // EndCase -> 14
              0xF4, 3, 18, 0,                   // GoTo 18
              0xED, 3};                         // EndSwitch
  EXPECT_EQ(s, ws);
}

TEST(CompilerTest, SkipsAByteOrderMarkAtTheStart) {
  EXPECT_EQ(MustCompile("\xEF\xBB\xBFSuspend 20\nSync"), MustCompile("Suspend 20\nSync"));
  scenec::CompileResult r = scenec::Compile("Sync\n\xEF\xBB\xBFSync", "t");
  EXPECT_FALSE(r.ok());   // only at the start
}

TEST(CompilerTest, RealsUpToTheLargestFloatAndRawWordsStayWritable) {
  // The last real that still rounds to the largest float, not to infinity.
  EXPECT_EQ(MustCompile("Bmp[1].Zoom 3.4028235677973362e+38"),
            (Bytes{40, 0, 0xFF, 0xFF, 6, 0, 0xFF, 0xFF, 0x7F, 0x7F, 1, 0, 2, 0}));
  EXPECT_EQ(MustCompile("Bmp[1].Zoom -3.4028234663852886e+38"),
            (Bytes{40, 0, 0xFF, 0xFF, 6, 0, 0xFF, 0xFF, 0x7F, 0xFF, 1, 0, 2, 0}));
  // Bare block words and a result on a command that gives none, raw.
  EXPECT_EQ(MustCompile(".i16 1003, 1001, 1005\n.i16 65, 3, 5, 20"),
            (Bytes{0xEB, 3, 0xE9, 3, 0xED, 3, 65, 0, 3, 0, 5, 0, 20, 0}));
  // Results where the command gives one.
  EXPECT_EQ(MustCompile("ReadMessage 4 -> $0\nVar[1].ReadMetrixValue 3, 4 -> $1").size(), 24u);
}

TEST(CompilerTest, LineNumbersPrecedeCommands) {
  scenec::CompileOptions opt;
  opt.lineNumbers = true;
  scenec::CompileResult r = scenec::Compile("; note\nSync\n", "t", opt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.bytes, (Bytes{0xFA, 3, 2, 0, 73, 0, 0xFF, 0xFF}));
  r = scenec::Compile(".lines on\nSync\n.lines off\nSync", "t");
  EXPECT_EQ(r.bytes, (Bytes{0xFA, 3, 2, 0, 73, 0, 0xFF, 0xFF, 73, 0, 0xFF, 0xFF}));
}

struct ErrorCase {
  const char* source;
  int line;
  const char* text;
};

TEST(CompilerTest, ErrorsNameFileAndLine) {
  std::string far = "Loop 1\n";
  for (int k = 0; k < 8200; ++k) far += "Sync\n";   // 8200 * 4 bytes
  far += "EndLoop\n";
  std::string farGoTo = "GoTo far\n";
  for (int k = 0; k < 8200; ++k) farGoTo += "Sync\n";
  farGoTo += "far: NOP\n";
  const ErrorCase cases[] = {
      {"Sync\nFly 3", 2, "unknown command Fly"},
      {"Suspend", 1, "Suspend takes 1 operand(s), not 0"},
      {"Load \"A\"", 1, "acts on an object"},
      {"Bmp[1].Suspend 3", 1, "global command"},
      {"Bmp[1].Step \"x\"", 1, "expects an integer"},
      {"Bmp[1].Step 70000", 1, "does not fit in 16 bits"},
      {"Bmp[1].Color PURPLE", 1, "unknown keyword PURPLE"},
      {"Bmp[1].Step $0", 1, "element 0 cannot be read as a number"},
      {"Call $32767", 1, "variable number too large"},
      {"Sync\nBmp[1].Step $32768", 2, "variable number too large"},
      {"Call 3", 1, "string operand expected"},
      {"Bmp[1].Zoom \"a\"", 1, "real operand expected"},
      {"Swap Lamp, 1", 1, "unknown object Lamp"},
      {"Sync\n\nGoTo nowhere", 3, "unknown label nowhere"},
      {"a: Sync\na: Sync", 2, "label a defined twice"},
      {"\nIf $0 = \"x\"\nSync", 2, "If is not closed"},
      {"If $0 = \"x\"\nEndLoop\nEndIf", 2, "EndLoop does not close the If"},
      {"Case $0 = \"x\"", 1, "Case outside a Switch"},
      {"EndLoop", 1, "EndLoop without its loop"},
      {"Display \"unterminated", 1, "closing quote"},
      {"If %NOPE% = \"\"\nEndIf", 1, "unknown system variable"},
      {"GoTo @40000", 1, "beyond the 16-bit offset range"},
      {far.c_str(), 1, "beyond the 16-bit offset range"},
      {farGoTo.c_str(), 1, "beyond the 16-bit offset range"},
      {".bytes 300", 1, ".bytes takes bytes"},
      {".frob 1", 1, "unknown directive"},
      // Operands are named with what was written.
      {"Bmp[1].Step \"x\"", 1, "operand 1 of Step expects an integer, not \"x\""},
      {"Bmp[1].MoveTo 1, abc, 3", 1, "operand 2 of MoveTo expects an integer, not abc"},
      {"Info 1, 2, $x, 4", 1, "operand 3 of Info expects an integer, not $x"},
      {"Bmp[1].Color PURPLE", 1, "for Color: it takes WHITE, BLACK, GRAY, RED, BLUE, YELLOW, GREEN"},
      {"Play \"X\", FAST", 1, "for Play: it takes SYNC, ASYNC, LOOP, STOP"},
      {"Bmp[1].GaugeCreateH 1, 2, 3, WIDE", 1, "for GaugeCreateH: it takes a number only"},
      // Reals beyond the 32-bit float range.
      {"Bmp[1].Zoom 1e39", 1, "real 1e39 does not fit in a 32-bit float"},
      {"Bmp[1].ZoomBmp \"P\", -1e39", 1, "real -1e39 does not fit in a 32-bit float"},
      {"Bmp[1].Zoom 3.4028235677973366e+38", 1, "does not fit in a 32-bit float"},
      {".f32 1e39", 1, "does not fit in a 32-bit float"},
      // Block words outside their blocks, and the Switch's Default.
      {"Else", 1, "Else outside an If"},
      {"Sync\nEndIf", 2, "EndIf outside an If"},
      {"EndSwitch", 1, "EndSwitch outside a Switch"},
      {"Loop 2\nElse\nEndLoop", 2, "Else outside an If"},
      {"Switch\nCase $0 = \"A\"\nEndCase\nLoop 1\nEndSwitch", 5, "EndSwitch does not close the Loop"},
      {"Switch\nCase $0 = \"A\"\nEndCase\nDefault\nSync\nDefault\nEndSwitch", 6,
       "second Default in one Switch"},
      {"Switch\nCase $0 = \"A\"\nEndCase\nDefault\nCase $0 = \"B\"\nEndCase\nEndSwitch", 5,
       "Case after the Default of its Switch"},
      // A result only where the command gives one.
      {"Suspend 3 -> $x", 1, "Suspend gives no result: nothing to store in $x"},
      {"Bmp[1].Show -> &2", 1, "Show gives no result"},
  };
  for (const ErrorCase& c : cases) {
    scenec::CompileResult r = scenec::Compile(c.source, "ch1.scn");
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_TRUE(r.bytes.empty());
    const std::string want = "ch1.scn:" + std::to_string(c.line) + ": error: ";
    bool found = false;
    for (const auto& e : r.errors)
      if (e.Format().rfind(want, 0) == 0 && e.text.find(c.text) != std::string::npos) found = true;
    EXPECT_TRUE(found) << "wanted " << want << c.text << "\ngot " << r.errors[0].Format();
  }
}

}  // namespace

namespace {

TEST(CompilerTest, AnyBytesDisassembleAndCompileBackUnchanged) {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int n = 0; n < 300; ++n) {
    Bytes b;
    const int len = int(next() % 80);
    for (int k = 0; k < len; ++k) {
      uint32_t r = next();
      // Mostly small values so that real instructions come up.
      b.push_back(uint8_t(r % 4 == 0 ? r >> 3 : r % 4 == 1 ? 0 : r % 90));
    }
    std::string text = scenec::Disassemble(b);
    scenec::CompileResult again = scenec::Compile(text, "dis.scn");
    ASSERT_TRUE(again.ok()) << text << "\n" << again.errors[0].Format();
    ASSERT_EQ(b, again.bytes) << text;
  }
}

}  // namespace
