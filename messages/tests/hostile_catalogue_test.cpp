// Damaged catalogues and hostile message texts, drawn at random with a fixed
// seed: whatever the bytes, loading and every request must stay inside the
// file and the buffers (the sanitizers watch), and a failed load has no
// messages.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "messages/tests/catalogue_fixture.h"
#include "messages/tmessages.h"
#include "platform/msgbox.h"

using msg_test::CatalogueTest;
using msg_test::Image;
using msg_test::kKey;

namespace {

// Every request a caller can make, on every message and one past the end.
void Exercise(TMessages& m) {
  const uint32_t last = m.Count + 1;
  for (uint32_t n = 0; n <= last; ++n) {
    m.GetRaw(n);
    m.Length(n);
    m.CheckMessage(n);
    m.GetText(n, "text", 42, 2.5, 7u, std::string(100, 'w'), -1, 'c');
    m.GetText(n);
  }
  m.CheckAll();
  m.CheckVersion(2, 5);
  m.CacheAll();
  for (uint32_t n = 0; n <= last; ++n) m.GetText(n, 1, "x");
  m.UncacheAll();
  if (m.Status != kMsgOpen) {
    EXPECT_EQ(m.Count, 0u);
  }
}

// Marks, mark-up letters and digits in every combination.
std::string RandomText(std::mt19937& rng) {
  static const char kAlphabet[] = "%%%%@@[[]]]#$ -.?019AFGafgrgukywolsiRX\r\n\n";
  std::uniform_int_distribution<size_t> len(0, 40);
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string s;
  for (size_t i = len(rng); i > 0; --i) s += kAlphabet[pick(rng)];
  return s;
}

}  // namespace

TEST_F(CatalogueTest, MutatedCataloguesNeverReadOutsideTheFile) {
  plat::MessageBoxRecorder boxes;
  CatalogueImage im = Image({"plain", "%1 and %2", "see %@[0] and %@[SIB 1]", "%#[SIB 0] %#[1]",
                             "%r%[red%] %$xArial]%o%[bold%]", std::string(1500, 'L')});
  im.HasFormats = true;
  im.Formats = {"", "%s %d", "", "", "", "%5.2lf"};
  std::string good, error;
  ASSERT_TRUE(BuildCatalogue(im, &good, &error)) << error;
  Make("PROG/SIB.MSG", Image({"sibling 0", "sibling 1"}));
  Make("PROG/SIB.CNV", Image({"metric\r\nimperial\r\n"}));

  std::mt19937 rng(20261218);
  int opened = 0;
  std::uniform_int_distribution<int> action(0, 5);
  for (int iteration = 0; iteration < 600; ++iteration) {
    std::string bytes = good;
    std::uniform_int_distribution<int> edits(1, 6);
    for (int e = edits(rng); e > 0 && !bytes.empty(); --e) {
      std::uniform_int_distribution<size_t> at(0, bytes.size() - 1);
      // Damage is aimed at the header and the index half of the time.
      size_t where = (rng() & 1) ? at(rng) % 64 % bytes.size() : at(rng);
      switch (action(rng)) {
        case 0: bytes[where] = static_cast<char>(rng()); break;
        case 1: bytes[where] = '\xFF'; break;
        case 2: bytes[where] = 0; break;
        case 3: bytes.resize(where); break;
        case 4: bytes[where] ^= static_cast<char>(1u << (rng() % 8)); break;
        case 5: bytes.insert(where, 1, static_cast<char>(rng())); break;
      }
    }
    drive.write("PROG/MUT.MSG", bytes);
    TMessages m("T:\\PROG\\MUT.MSG", kKey);
    m.Verbose = 1;
    opened += m.Status == kMsgOpen;
    Exercise(m);
    m.Load("T:\\PROG\\MUT.MSG", 0);   // reloading the same object
    Exercise(m);
  }
  // Light damage (a message byte, a check value) still loads.
  EXPECT_GT(opened, 50);
}

TEST_F(CatalogueTest, RandomMessageTextsExpandSafely) {
  plat::MessageBoxRecorder boxes;
  Make("PROG/SIB.MSG", Image({"sibling %@[0] %1", "%[x%]"}));
  Make("PROG/SIB.CNV", Image({"a\r\nb", "\r\n\r\n"}));
  std::mt19937 rng(4001);
  for (int iteration = 0; iteration < 120; ++iteration) {
    std::vector<std::string> texts;
    std::vector<std::string> formats;
    for (int i = 0; i < 8; ++i) texts.push_back(RandomText(rng));
    // Inclusions the random texts cannot form on their own.
    texts[iteration % 8] += "%@[SIB 0]%@[? 1]%#[SIB 1]%@[7]%@[.. -1]";
    for (int i = 0; i < 8; ++i) formats.push_back(i % 2 ? "%s %d %c %lf %u" : "%ld %p %n %99.99s");
    CatalogueImage im = Image(texts);
    im.HasFormats = true;
    im.Formats = formats;
    std::string path = Make("PROG/RND.MSG", im);
    TMessages m(path.c_str(), kKey);
    ASSERT_EQ(m.Status, kMsgOpen);
    for (uint8_t flags : {0, 1, 2, 4}) {
      m.Flags = flags;
      m.UnitIndex = static_cast<int32_t>(iteration % 3) - 1;
      if (iteration % 5 == 0) m.Target = "SIB";
      Exercise(m);
    }
  }
}

TEST_F(CatalogueTest, OddPathsFailToLoadWithNoMessages) {
  plat::MessageBoxRecorder boxes;
  drive.write("PROG/DIR.MSG/keep", "");
  const std::string odd[] = {"", "\\", ".", "..\\..\\..", "T:", "T:\\", "?", "%s%n%@[0 -1]",
                             "T:\\PROG\\DIR.MSG", "T:\\PROG\\" + std::string(300, 'n') + ".MSG",
                             std::string(300, '\\'), "T:\\PROG\\NONE\\..\\..\\..\\X"};
  for (const std::string& path : odd) {
    TMessages m(path.c_str(), kKey);
    m.Verbose = 1;
    EXPECT_FALSE(m.Load(path.c_str(), kKey)) << path;
    EXPECT_EQ(m.Count, 0u) << path;
    EXPECT_STREQ(m.GetText(0, "x"), "") << path;
  }
}
