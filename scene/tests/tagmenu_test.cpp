/*
 * Checks how a tag's hint and its menu items are built from catalogue texts. The menu cases turn
 * the item list into one string with Describe, so captions, flags, pictures and order are compared
 * together.
 */
#include "scene/tagmenu.h"

#include <gtest/gtest.h>

using scene::MenuItem;

namespace {

// Joins the items with "|", marking hidden and default ones and adding the picture in brackets;
// "Open[BMP\OPEN.BMP]" is a visible item with a picture.
std::string Describe(const std::vector<MenuItem>& items) {
  std::string s;
  for (const MenuItem& m : items)
    s += (s.empty() ? "" : "|") + m.caption + (m.visible ? "" : "(hidden)") +
         (m.isDefault ? "(default)" : "") + (m.picture.empty() ? "" : "[" + m.picture + "]");
  return s;
}

TEST(TagMenu, HintIsTheTextBeforeTheFirstColon) {
  EXPECT_EQ(scene::TagHint("Valve V1:main line:x"), "Valve V1");
  EXPECT_EQ(scene::TagHint("no colon"), "no colon");
  EXPECT_EQ(scene::TagHint(":title only"), "");
  EXPECT_EQ(scene::TagHint(""), "");
}

TEST(TagMenu, ItemsFromTheCatalogue) {
  auto exists = [](const std::string& p) { return p == "BMP\\OPEN.BMP"; };
  struct Case {
    const char* msg0;
    const char* msg1;
    bool designer;
    const char* expected;
  } cases[] = {
      {"Valve:main", "Heading\nOpen:OPEN\nClose:SHUT\nCheck", false,
       "V1:main(hidden)|hint(default)|-|Open[BMP\\OPEN.BMP]|Close|Check"},
      {"Valve", "Heading\nOpen:", true, "V1|hint(default)|-|Open"},
      {"Valve", "only a heading", false, "V1(hidden)|hint(default)|-"},
      {"Valve", "", false, "V1(hidden)|hint(default)|-"},
      {"Valve", "H\r\nA:OPEN\r\nB\r\n", false, "V1(hidden)|hint(default)|-|A[BMP\\OPEN.BMP]|B"},
      {"Valve", "H\n\nB", false, "V1(hidden)|hint(default)|-||B"},
  };
  // The first line of msg1 is a heading and gives no item. A blank line in the middle gives an
  // item without caption, but a final line end adds none.
  for (const Case& c : cases)
    EXPECT_EQ(Describe(scene::TagMenu("V1", c.msg0, c.msg1, "hint", c.designer, exists)), c.expected)
        << c.msg1;
}

TEST(TagMenu, NoExistenceTestMeansNoPictures) {
  // Three fixed items come first, so "A" is at index 3.
  auto items = scene::TagMenu("T", "", "H\nA:OPEN", "h", false, nullptr);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[3].picture.empty());
}

}  // namespace
