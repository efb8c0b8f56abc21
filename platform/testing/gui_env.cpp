// The environment of every GUI test program: the application is created
// once, before the first test, on the offscreen platform with the pinned
// fonts and screen of platform/gui/app.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gui/app.h"
#include "platform/testing/scratchdir.h"

// Font caches of fontconfig and Qt live until exit and are not freed then;
// the sound server client keeps what a failed connection allocated.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libQt6Core\nleak:libpulse\n";
}

namespace {
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Run straight from a shell, a test program still gets no real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Without a runtime directory Qt makes /tmp/runtime-<user> and leaves
    // it there: the tests get one of their own, removed at the end.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
      runtime_ = std::make_unique<plat_test::ScratchDir>("tolmix-runtime");
      if (!runtime_->path.empty()) setenv("XDG_RUNTIME_DIR", runtime_->path.c_str(), 1);
    }
    gui::EnsureApplication();
  }
  void TearDown() override { runtime_.reset(); }

 private:
  std::unique_ptr<plat_test::ScratchDir> runtime_;
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace
