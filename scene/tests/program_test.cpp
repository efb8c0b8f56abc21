// The engine bound to the program's own configuration, trace file and VTE
// catalogue.
#include <fstream>
#include <iterator>

#include "core/appflags.h"
#include "core/config.h"
#include "core/logerr.h"
#include "core/product.h"
#include "messages/tests/catalogue_fixture.h"
#include "messages/tmessages.h"
#include "scene/vte.h"
#include "scene/vte_program.h"

namespace {

// Keeps each box as "caption: text", in the order shown, and answers 1 without opening a window.
struct Boxes : scene::SceneBoxes {
  int MessageBox(const std::string& text, const std::string& caption, int, int, int,
                 const std::string&) override {
    seen.push_back(caption + ": " + text);
    return 1;
  }
  std::vector<std::string> seen;
};

class ProgramPortsTest : public msg_test::CatalogueTest {
 protected:
  // AppFlags is a global, so the trace flag a test sets is cleared here before the next test
  // starts.
  void TearDown() override {
    AppFlags = 0;
    CatalogueTest::TearDown();
  }
};

TEST_F(ProgramPortsTest, ErrorsAreWordedByTheVteCatalogueAndTraced) {
  // The index is the message number; numbers left unset stay empty texts.
  std::vector<std::string> texts(12);
  texts[1] = "cannot read %1";
  texts[4] = "bad code %2 (%1) in %3 at %4";
  texts[8] = "Scene";
  // Catalogue paths are taken from the program's directory.
  Make("PROG/MSG/FR/VTE.MSG", msg_test::Image(texts));
  scene::CatalogueTexts cat("FR", 0x0205, msg_test::kKey, false);
  ASSERT_EQ(cat.Messages()->Status, kMsgOpen);
  EXPECT_STREQ(cat.Messages()->GetText(8), "Scene");
  Boxes boxes;
  TLogerr log("T:\\TRACE.TXT", 11, '\n');
  ASSERT_TRUE(log.IsOpen);
  scene::LogerrTrace trace(&log);
  scene::ProgramEnv env;
  AppFlags = kFlagTrace;

  scene::Ports ports;
  ports.texts = &cat;
  ports.boxes = &boxes;
  ports.env = &env;
  ports.trace = &trace;
  TVTE vte;
  vte.Bind(ports);
  // Worded by message 4: %2 takes the function, 1019, while %1 and %3 are empty here, which leaves
  // "()" and the two spaces after "in".
  vte.ReportError(1, 1019, -1, "");
  // Worded by message 1 with the path as %1; the number 3 shows up in the trace line but not in
  // the box.
  vte.ReportFileError(3, "T:\\DATA\\LDE\\X");
  EXPECT_EQ(boxes.seen, (std::vector<std::string>{"Scene: bad code 1019 () in  at 0",
                                                  "Scene: cannot read T:\\DATA\\LDE\\X"}));
  // Closed before the file is read back, so the search does not depend on text the log still
  // holds.
  log.Close();
  std::ifstream in(drive.host("TRACE.TXT"));
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("LDE# **error** bad code 1019 () in  at 0 (errno 1, function 1019) @ 0 (id -1/)"),
            std::string::npos) << all;
  EXPECT_NE(all.find("LDE# **error** cannot read T:\\DATA\\LDE\\X (errno 3)"), std::string::npos);
}

TEST_F(ProgramPortsTest, SystemVariablesAreTheConfigurationValues) {
  AppConfig.Set(0, "%s", "FR");
  AppConfig.Set(10, "%s", "CH\\");
  scene::ProgramEnv env;
  scene::Ports ports;
  ports.env = &env;
  TVTE vte;
  vte.Bind(ports);
  EXPECT_EQ(vte.GetSysVar(0), "FR");
  // %LANG% reads element 0 and %DIR% element 10; %GAZ% is replaced by nothing, which leaves the
  // trailing dash.
  std::string t = "%LANG%-%DIR%-%GAZ%";
  EXPECT_EQ(vte.ExpandSysVars(t), "FR-CH\\-");
  // AppConfig outlives the test, so both elements are emptied again.
  AppConfig.Set(0, "%s", "");
  AppConfig.Set(10, "%s", "");
}

}  // namespace
