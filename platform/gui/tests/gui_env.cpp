// The environment of every GUI test program: the application is created
// once, before the first test.
#include "platform/gui/app.h"

#include <gtest/gtest.h>

// Font caches of fontconfig and Qt live until exit and are not freed then.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libQt6Core\n";
}

namespace {
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { gui::EnsureApplication(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace
