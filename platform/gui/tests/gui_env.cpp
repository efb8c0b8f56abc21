// The environment of every GUI test program: the application is created
// once, before the first test.
#include "platform/gui/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Font caches of fontconfig and Qt live until exit and are not freed then.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libQt6Core\n";
}

namespace {
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Without a runtime directory Qt makes /tmp/runtime-<user> and leaves
    // it there: the tests get one of their own, removed at the end.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
      std::string dir = (std::filesystem::temp_directory_path() / "tolmix-runtime-XXXXXX").string();
      if (::mkdtemp(dir.data())) {
        runtime_ = dir;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      }
    }
    gui::EnsureApplication();
  }
  void TearDown() override {
    if (runtime_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(runtime_, ec);
  }

 private:
  std::string runtime_;
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace
