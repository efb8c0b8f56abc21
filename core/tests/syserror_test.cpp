/*
 * Shows three boxes and checks their text and caption: a code with a system description, -1 for
 * the last error, and a code captioned by its number.
 */
#include "core/syserror.h"

#include <gtest/gtest.h>

#include "platform/msgbox.h"
#include "platform/winerror.h"

namespace {

TEST(SystemErrorBox, ShowsTheTextWithTheSystemDescriptionAsCaption) {
  plat::MessageBoxRecorder boxes;
  SystemErrorBox(".\\PRODUCT.DAT", 2);
  // Must precede the call with -1, which takes its code from here: access denied is 5.
  plat::SetLastError(plat::ERROR_ACCESS_DENIED);
  SystemErrorBox("last", -1);
  SystemErrorBox("engine", 104);
  ASSERT_EQ(boxes.boxes().size(), 3u);
  EXPECT_EQ(boxes.boxes()[0].text, ".\\PRODUCT.DAT");
  EXPECT_EQ(boxes.boxes()[0].caption, plat::SystemMessageText(2));
  EXPECT_EQ(boxes.boxes()[0].type, plat::MB_ICONERROR | plat::MB_OK);
  EXPECT_EQ(boxes.boxes()[1].caption, plat::SystemMessageText(5));
  EXPECT_EQ(boxes.boxes()[2].caption, "Error 104");
}

}  // namespace
