// The built demo course read the way the program reads it: catalogues
// through TMessages with the key and check modulus each role gets, the
// control lines and menu choices with the program's own scan formats, the
// arguments the program passes to its COMMON texts, the video's header.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "messages/tcrypt.h"
#include "messages/tmessages.h"
#include "platform/dospath.h"
#include "platform/media/avifile.h"

namespace {

// DEMO_COURSE_DIR has to come from the build, as the root of the built course; the paths in the
// tests are relative to it.
const std::string kCourse = DEMO_COURSE_DIR;
const char* const kLanguages[] = {"EN", "FR"};

bool Exists(const std::string& rel) {
  struct stat st;
  return stat((kCourse + "/" + rel).c_str(), &st) == 0;
}

// A catalogue of the course, opened as the program opens it: with check
// modulus 0, then the modulus its role gets; step and tag catalogues take
// the COMMON key word as key (and the step catalogues as modulus too).
std::unique_ptr<TMessages> Open(const std::string& rel, uint32_t key = 0, bool keyIsModulus = false) {
  auto m = std::make_unique<TMessages>(plat::DosPath(kCourse + "/" + rel).c_str(), 0);
  m->CheckModulus = uint32_t(ScramblerKey());
  // A key of 0 leaves the catalogue the key it has after opening.
  if (key) {
    m->Key = key;
    if (keyIsModulus) m->CheckModulus = key;
  }
  return m;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  // getline does not report the empty line after a final newline, so it is added: "A\n" gives two
  // lines. An empty text gives none.
  if (!text.empty() && text.back() == '\n') out.push_back("");
  return out;
}

// Gives one part more than there are separators, empty parts included. The separator must not be
// empty, or the search would not move on.
std::vector<std::string> SplitAt(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + sep.size())
    out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

// The highest argument mark %1..%F in a raw text, 0 for none.
int HighestArgument(const std::string& raw) {
  int high = 0;
  for (size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i] != '%') continue;
    const char c = raw[i + 1];
    // Stays 0 for a mark such as %#, so that one does not count. Letters go on from 9 as hex
    // digits do: %A is 10 and %F is 15. The letter alone decides, so %d counts as 13.
    int k = 0;
    if (c >= '1' && c <= '9') k = c - '0';
    if (c >= 'A' && c <= 'F') k = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') k = c - 'a' + 10;
    if (k > high) high = k;
  }
  return high;
}

TEST(DemoCourse, CatalogueOfEveryRoleOpensAndPassesItsChecks) {
  struct Want {
    std::string rel;
    // A lower bound, so that texts can be added. It covers the numbers the other tests read: 15
    // texts in ABOUT reach its text 14, and 12 in MSGBOX its texts 8 to 11.
    uint32_t atLeast;
  };
  std::vector<Want> wants = {{"MSG/SND.MSG", 24}};
  for (const char* l : kLanguages) {
    const std::string d = std::string("MSG/") + l + "/";
    wants.push_back({d + "COMMON.MSG", 116});
    wants.push_back({d + "MSGBOX.MSG", 12});
    wants.push_back({d + "VTE.MSG", 12});
    wants.push_back({d + "PASSWD.MSG", 4});
    wants.push_back({d + "ABOUT.MSG", 15});
  }
  for (const Want& w : wants) {
    SCOPED_TRACE(w.rel);
    auto m = Open(w.rel);
    ASSERT_EQ(m->Status, kMsgOpen);
    EXPECT_GE(m->Count, w.atLeast);
    EXPECT_EQ(m->CheckAll(), 0u);
  }
}

TEST(DemoCourse, CommonCataloguesShareKeyDateAndNameTheirLanguage) {
  auto en = Open("MSG/EN/COMMON.MSG");
  auto fr = Open("MSG/FR/COMMON.MSG");
  EXPECT_EQ(en->Key, uint32_t(ScramblerKey()));
  // The step and tag tests open both languages with the key of the English COMMON, so the two must
  // agree.
  EXPECT_EQ(fr->Key, en->Key);
  EXPECT_EQ(fr->Date, en->Date);
  // Mid-month in every time zone: the date test breaks it down in local time.
  const time_t date = time_t(en->Date);
  struct tm early, late;
  // Time zones run from UTC-12 to UTC+14. If the month is the same 14 hours before and after, it
  // is the same in each of them; a date at 00:00 on the first would fail.
  const time_t a = date - 14 * 3600, b = date + 14 * 3600;
  gmtime_r(&a, &early);
  gmtime_r(&b, &late);
  EXPECT_EQ(early.tm_mon, late.tm_mon);
  EXPECT_NE(std::string(en->GetText(0)).find("(EN)"), std::string::npos);
  EXPECT_NE(std::string(fr->GetText(0)).find("(FR)"), std::string::npos);
  // The unit codes of the options dialog and the unit of the first line of
  // conversion tables.
  for (auto* m : {en.get(), fr.get()}) {
    EXPECT_NE(std::string(m->GetText(49)).find(" (SI)"), std::string::npos);
    EXPECT_NE(std::string(m->GetText(50)).find(" (US)"), std::string::npos);
    EXPECT_STREQ(m->GetText(101), "SI");
  }
}

// The COMMON texts the program formats, with the arguments it passes.
TEST(DemoCourse, CommonTextsTakeTheArgumentsTheProgramPasses) {
  // A text without an entry here is formatted with no arguments, so an argument mark in it fails
  // the test.
  const std::map<int, std::vector<MsgArg>> args = {
      {2, {"DEMO"}}, {5, {"DEMO"}}, {7, {"Tolmix demo course", 4, 7}}, {12, {"Tolmix demo course"}},
      {44, {"2"}}, {45, {"ANNA BERG"}}, {46, {"Morning class"}}, {54, {"PURGE"}}, {55, {1, 2}},
      {57, {20, 66.6}}, {58, {3, 5}}, {59, {7, 19, "K[1100:0100] BR2"}}, {68, {10}}, {69, {3}},
      {75, {12}}, {78, {"wr", "C:\\DATA\\SCO001.001"}}, {79, {"VALVE"}}, {80, {"CTX\\CTX001.001"}},
      {81, {"10.0.0.9", 7420}}, {82, {"DATA\\DEMO\\EN\\GROUP.dat"}}, {83, {"DATA\\DEMO\\EN\\SCO001.001"}},
  };
  // What each formatted text must show of its arguments.
  const std::map<int, std::vector<std::string>> shows = {
      {2, {"DEMO"}}, {7, {"Tolmix demo course", "4", "7"}}, {44, {"2"}}, {45, {"ANNA BERG"}},
      {55, {"01", "2"}}, {57, {"20", "66.6"}}, {58, {"3", "5"}}, {59, {"7", "19", "BR2"}},
      {68, {"10"}}, {69, {"3"}}, {75, {"12"}}, {78, {"wr", "SCO001.001"}}, {81, {"10.0.0.9", "7420"}},
  };
  for (const char* l : kLanguages) {
    auto m = Open(std::string("MSG/") + l + "/COMMON.MSG");
    ASSERT_EQ(m->Status, kMsgOpen);
    for (uint32_t n = 0; n < m->Count; ++n) {
      SCOPED_TRACE(std::string(l) + " COMMON " + std::to_string(n));
      const std::string raw = m->GetRaw(n);
      ASSERT_FALSE(raw.empty());
      auto a = args.find(int(n));
      const size_t given = a == args.end() ? 0 : a->second.size();
      EXPECT_LE(size_t(HighestArgument(raw)), given) << raw;
      std::vector<MsgArg> list = a == args.end() ? std::vector<MsgArg>{} : a->second;
      // Ends the list and is not counted in given. It also keeps data() pointing at an element
      // when a text takes no arguments.
      list.push_back(MsgArg(nullptr));
      const std::string text = m->GetTextArgs(n, list.data(), uint32_t(given));
      // No mark may be left unreplaced. This also means that a COMMON text cannot show a percent
      // sign of its own.
      EXPECT_EQ(text.find('%'), std::string::npos) << text;
      auto s = shows.find(int(n));
      // The parts are looked for as substrings. Text 55 gets the number 1 and must show 01, so it
      // has to pad to two digits.
      if (s != shows.end()) {
        for (const std::string& part : s->second) EXPECT_NE(text.find(part), std::string::npos) << text;
      }
    }
    // Menu captions whose first character the program drops for a caption.
    for (uint32_t n : {18u, 19u, 29u}) EXPECT_EQ(m->GetRaw(n)[0], '&') << n;
  }
}

TEST(DemoCourse, EngineAndBoxTextsTakeTheirArguments) {
  for (const char* l : kLanguages) {
    const std::string d = std::string("MSG/") + l + "/";
    auto vte = Open(d + "VTE.MSG");
    // Indexed by text number and ended by a null. Entry 5 has to match, in order and type, the
    // five arguments passed to text 5 below.
    const char* formats[] = {"", "", "", "", "%s %d %s %d", "%s %d %s %s %d", "%d %s %s %d",
                             "%d %s %s %d", "", "", "", "", nullptr};
    vte->SetFormats(formats);
    const std::string e5 = vte->GetText(5, "VALVE", 20, "Bmp", "PRESSURE", 17);
    EXPECT_NE(e5.find("20"), std::string::npos) << e5;
    EXPECT_NE(e5.find("17"), std::string::npos) << e5;
    EXPECT_FALSE(std::string(vte->GetText(8)).empty());
    for (uint32_t n = 0; n < vte->Count; ++n) EXPECT_LE(HighestArgument(vte->GetRaw(n)), 5) << n;
    auto about = Open(d + "ABOUT.MSG");
    const std::string built = about->GetText(6, 18, "December", 2026, "12:00:00");
    EXPECT_NE(built.find("18"), std::string::npos) << built;
    EXPECT_EQ(Lines(about->GetText(14)).size(), 12u);
    auto box = Open(d + "MSGBOX.MSG");
    for (uint32_t n = 8; n <= 11; ++n) EXPECT_TRUE(Exists("BMP/" + std::string(box->GetText(n)) + ".BMP")) << n;
  }
  auto snd = Open("MSG/SND.MSG");
  // The first three texts are not checked as sound names; from 3 on each must name a WAV file.
  for (uint32_t n = 3; n < snd->Count; ++n)
    EXPECT_TRUE(Exists("SND/" + std::string(snd->GetText(n)) + ".WAV")) << "SND " << n;
}

struct Control {
  unsigned long hi = 0, lo = 0;
  int right = 0, points = 0, tag = 0, page = 0;
  // The dash stands for no scene, and is also what stays when the scan stops before this field.
  char scene[64] = "-";
  char topic[64] = "-";
  int fields = 0;
};

Control ParseControl(const std::string& line) {
  Control c;
  // From the first field that does not match, the defaults stay. K[1100:0100] BR2 PT5 LDE- F0
  // P1:[-] gives hi 0x1100, lo 0x100, right 2, points 5, scene and topic "-", tag 0, page 1 and
  // fields 8. The scene ends at white space, the topic at the bracket.
  c.fields = std::sscanf(line.c_str(), "K[%lX:%lX] BR%d PT%d LDE%63s F%d P%d:[%63[^]]", &c.hi, &c.lo,
                         &c.right, &c.points, c.scene, &c.tag, &c.page, c.topic);
  return c;
}

TEST(DemoCourse, StepCataloguesHoldCompleteQuestionsAtEveryLevel) {
  auto common = Open("MSG/EN/COMMON.MSG");
  const uint32_t key = common->Key;
  for (const char* l : kLanguages) {
    std::vector<std::string> controls;  // of level 1, which the others must repeat
    for (int level = 1; level <= 3; ++level) {
      const std::string rel = std::string("MSG/") + l + "/STEP01N" + std::to_string(level) + ".MSG";
      SCOPED_TRACE(rel);
      auto m = Open(rel, key, true);
      ASSERT_EQ(m->Status, kMsgOpen);
      ASSERT_EQ(m->CheckAll(), 0u);
      // A question takes four texts: 4q is the question, 4q + 1 the answers, 4q + 2 the bubble's
      // place with the explanations, and 4q + 3 the control line.
      ASSERT_EQ(m->Count % 4, 0u);
      ASSERT_GE(m->Count / 4, 2u);
      m->Flags = kMsgNoMarkup;
      int choice = 0, scenes = 0;
      for (uint32_t q = 0; q < m->Count / 4; ++q) {
        SCOPED_TRACE("question " + std::to_string(q + 1));
        const std::string line = m->GetRaw(4 * q + 3);
        const Control c = ParseControl(line);
        ASSERT_EQ(c.fields, 8) << line;
        EXPECT_EQ(c.hi, 0x1100u);
        EXPECT_EQ(c.lo, 0x100u);
        EXPECT_GT(c.points, 0);
        // Level 1 has to run first, as it fills the list the other levels are compared with. The
        // list starts afresh for each language.
        if (level == 1) {
          controls.push_back(line);
        } else {
          EXPECT_EQ(line, controls[q]);
        }
        if (std::string(c.scene) != "-") {
          EXPECT_TRUE(Exists("DATA/LDE/" + std::string(c.scene))) << c.scene;
        }
        if (std::string(c.topic) != "-") {
          for (const char* unit : {"SI", "US"})
            EXPECT_TRUE(Exists(std::string("MSG/") + l + "/COMMON/" + unit + "/" + c.topic + ".PDF"));
        }
        const std::vector<std::string> answers = Lines(m->GetRaw(4 * q + 1));
        ASSERT_FALSE(answers.empty());
        // An empty first line marks a question with choices: "\nA\nB" splits into three lines and
        // gives a count of 2. Without it the question counts as a scene question.
        if (answers[0].empty()) {
          ++choice;
          const int count = int(answers.size()) - 1;
          EXPECT_GE(count, 2);
          EXPECT_LE(count, 6);
          EXPECT_GE(c.right, 1);
          EXPECT_LE(c.right, count);
          // The bubble's place, then one explanation per answer.
          const std::vector<std::string> parts = SplitAt(m->GetRaw(4 * q + 2), "\n## ");
          // The text before the first separator is the bubble's place, hence one part more than
          // there are answers.
          EXPECT_EQ(int(parts.size()), count + 1);
          int x = 0, y = 0, w = 0;
          // Three forms pass: X10 Y20 W200, X10 Y20, or Y20 alone. The second gives 2 in the first
          // scan and so falls through to the next.
          EXPECT_GE(std::sscanf(parts[0].c_str(), "X%d Y%d W%d", &x, &y, &w) == 3 ||
                            std::sscanf(parts[0].c_str(), "X%d Y%d", &x, &y) == 2 ||
                            std::sscanf(parts[0].c_str(), "Y%d", &y) == 1,
                    true)
              << parts[0];
          for (size_t k = 1; k < parts.size(); ++k) EXPECT_FALSE(parts[k].empty());
        } else {
          ++scenes;
          EXPECT_NE(std::string(c.scene), "-") << "a scene question needs its scene";
        }
        // The question text's mark-up parses away completely.
        std::string text = m->GetText(4 * q);
        EXPECT_EQ(std::string(m->ParseMarkup(&text[0])).find('%'), std::string::npos) << text;
      }
      // Both kinds must occur twice, so a step needs four questions or more, although the check
      // above asks for just two.
      EXPECT_GE(choice, 2);
      EXPECT_GE(scenes, 2);
    }
  }
}

TEST(DemoCourse, PressuresFollowTheLearnersUnit) {
  auto common = Open("MSG/EN/COMMON.MSG");
  for (const char* l : kLanguages) {
    for (int level = 1; level <= 3; ++level) {
      auto m = Open(std::string("MSG/") + l + "/STEP01N" + std::to_string(level) + ".MSG", common->Key, true);
      m->Flags = kMsgNoMarkup;
      // Text 4 is the second question's text. The mark must be in the raw text, otherwise a fixed
      // "4 bar" would pass the check for unit 0.
      ASSERT_NE(std::string(m->GetRaw(4)).find("%#[PRESSURE 0]"), std::string::npos);
      m->UnitIndex = 0;  // Unit= is COMMON 101
      EXPECT_NE(std::string(m->GetText(4)).find("4 bar"), std::string::npos) << m->GetText(4);
      // The same open catalogue must follow the change of unit; 4 bar is about 58 psi.
      m->UnitIndex = 1;
      EXPECT_NE(std::string(m->GetText(4)).find("58 psi"), std::string::npos) << m->GetText(4);
    }
    // The text the valve's choices show, too.
    auto valve = Open(std::string("MSG/") + l + "/VALVE.MSG", common->Key);
    valve->UnitIndex = 1;
    EXPECT_NE(std::string(valve->GetText(3)).find("58 psi"), std::string::npos) << valve->GetText(3);
  }
}

TEST(DemoCourse, MenuChoicesAnswerOrRunAScene) {
  auto common = Open("MSG/EN/COMMON.MSG");
  for (const char* l : kLanguages) {
    for (const char* tag : {"VALVE", "TANK"}) {
      const std::string rel = std::string("MSG/") + l + "/" + tag + ".MSG";
      SCOPED_TRACE(rel);
      auto m = Open(rel, common->Key);
      ASSERT_EQ(m->Status, kMsgOpen);
      ASSERT_EQ(m->CheckAll(), 0u);
      ASSERT_GE(m->Count, 4u);
      // The first pop-up item is the tag name, then ":" and the rest of message 0.
      const std::string title = m->GetText(0);
      EXPECT_NE(title.find(':'), std::string::npos);
      const std::vector<std::string> items = Lines(m->GetText(1));
      const std::vector<std::string> choices = Lines(m->GetText(2));
      ASSERT_EQ(items.size(), choices.size());
      bool answers = false, scene = false;
      for (size_t k = 1; k < choices.size(); ++k) {
        char target[64] = "", word[64] = "";
        int points = -1;
        // LDE#2 TPS5 MTXOPEN gives target "#2", points 5 and word "OPEN". The branch below then
        // takes 2 as the number of an answer, while a target without # must be a scene file.
        ASSERT_EQ(std::sscanf(choices[k].c_str(), "LDE%63s TPS%d MTX%63s", target, &points, word), 3)
            << choices[k];
        EXPECT_LE(std::string(word).size(), 20u);
        int n = 0;
        if (std::sscanf(target, "#%d", &n) == 1) {
          answers = true;
          EXPECT_GE(n, 1);
          EXPECT_LE(n, 6);
        } else {
          scene = true;
          EXPECT_TRUE(Exists("DATA/LDE/" + std::string(target))) << target;
        }
        // An item may carry a picture's name after its first colon; without a colon there is
        // nothing to look up.
        const size_t colon = items[k].find(':');
        if (colon != std::string::npos) {
          EXPECT_TRUE(Exists("BMP/" + items[k].substr(colon + 1) + ".BMP")) << items[k];
        }
      }
      EXPECT_TRUE(answers);
      EXPECT_TRUE(scene);
      EXPECT_FALSE(std::string(m->GetText(3)).empty());
    }
  }
}

TEST(DemoCourse, VideoClipHasASizeAndFrames) {
  media::AviInfo info;
  std::string error;
  ASSERT_TRUE(media::ReadAviInfo(kCourse + "/AVI/FILL.AVI", &info, &error)) << error;
  EXPECT_EQ(info.Width, 64u);
  EXPECT_EQ(info.Height, 48u);
  EXPECT_EQ(info.TotalFrames, 20u);
}

TEST(DemoCourse, LearnersScoreFileFitsItsQuestionCount) {
  // CHLOE DUNN resumes with 5 questions: 16 + 24 x 5 bytes, step 1 of 5.
  for (const char* l : kLanguages) {
    std::ifstream in(kCourse + "/DATA/DEMO/" + l + "/SCO003.001", std::ios::binary);
    ASSERT_TRUE(in) << l;
    // The extra parentheses make this a variable; without them it would declare a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Four fixed values of four bytes make the 16, and six lists with one value per question make
    // the 24.
    ASSERT_EQ(bytes.size(), 16u + 24u * 5u);
    // The length 4 is passed because the zero bytes would otherwise end the string after 05. The
    // first value, 5, is stored low byte first.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x05\0\0\0", 4));
  }
}

}  // namespace
